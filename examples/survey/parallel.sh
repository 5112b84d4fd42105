#!/bin/sh
# A survey in eight parts on one machine (or, with --sshlogin, on many),
# by GNU parallel: part K/8 of the manifest in each job, each part's report
# in survey-part-K.jsonl. Run it again to resume: the stars done are skipped.
#
#   sh parallel.sh manifest.tsv
manifest=${1:?usage: sh parallel.sh MANIFEST}
parallel --jobs 8 kestrel --survey "$manifest" --part {}/8 --report survey-part-{}.jsonl ::: 1 2 3 4 5 6 7 8
