#!/bin/sh
# A survey as a Slurm job array: task K of N runs part K/N of the manifest
# (its rows i, from 0, with i mod N = K - 1), one read of each band file for
# its stars, each star's deck, inplines.dat and report.jsonl in the star's
# directory. Submit it from the directory the survey's names are taken
# from, with kestrel on PATH and KESTREL_CATALOGUE set (sbatch passes the
# environment on):
#
#   sbatch --array=1-8 survey.sbatch manifest.tsv
#
# Submitting it again resumes the survey: the stars already done are
# skipped, the failed ones named again (each part's report says which).
#SBATCH --job-name=kestrel-survey
#SBATCH --output=kestrel-survey-%a.out
#SBATCH --time=02:00:00
#SBATCH --mem=400M
set -u
manifest=${1:?usage: sbatch --array=1-N survey.sbatch MANIFEST}
part=${SLURM_ARRAY_TASK_ID:?run it as a job array: sbatch --array=1-N}
parts=${SLURM_ARRAY_TASK_COUNT:?run it as a job array: sbatch --array=1-N}
kestrel --survey "$manifest" --part "$part/$parts" --report "survey-part-$part.jsonl"
status=$?
# Lines left out (3) are told in the reports: the task itself succeeded.
if [ "$status" -eq 3 ]; then exit 0; fi
exit "$status"
