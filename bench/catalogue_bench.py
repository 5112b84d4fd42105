"""What kestrel's whole-program benchmarks share: a deterministic band file
of realistic catalogue records, the run directory each program meets, and
timing with peak resident memory."""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RECORD_WIDTH = 166
TIME = "/usr/bin/time"  # GNU time, from the Debian package time
BAND_UNIT = 16  # 500 to 600 nm
ALL_UNITS = range(10, 19)


def catalogue_record(rng, wavelength):
    """One 166-column record in the catalogue's columns."""
    code = rng.choice([26.00, 26.01, 22.00, 22.01, 24.00, 28.00, 20.00, 8.00, 11.00, 12.00, 14.00])
    lower = rng.uniform(0, 60000)
    j_lower = rng.randrange(0, 19) / 2
    upper = lower + 1e7 / wavelength
    j_upper = max(0.0, j_lower + rng.choice([-1, 0, 1]))
    record = (
        f"{wavelength:11.4f}"              # 1-11    WL
        f"{rng.uniform(-6, 1):7.3f}"       # 12-18   GFLOG
        f"{code:6.2f}"                     # 19-24   CODE
        f"{lower:12.3f}"                   # 25-36   E
        f"{j_lower:5.1f}"                  # 37-41   XJ
        " "                                # 42
        f"{'a5D':<10}"                     # 43-52   LABEL
        f"{upper:12.3f}"                   # 53-64   EP
        f"{j_upper:5.1f}"                  # 65-69   XJP
        " "                                # 70
        f"{'z5F':<10}"                     # 71-80   LABELP
        f"{rng.uniform(6, 9):6.2f}"        # 81-86   GAMMAR
        f"{rng.uniform(-7, -4):6.2f}"      # 87-92   GAMMAS
        f"{rng.uniform(-8, -6):6.2f}"      # 93-98   GAMMAW
        f"{'K09':<4}"                      # 99-102  REF
        f"{0:2d}{0:2d}"                    # 103-106 NBLO NBUP
        f"{0:3d}{0.0:6.3f}"                # 107-115 ISO1 X1
        f"{0:3d}{0.0:6.3f}"                # 116-124 ISO2 X2
        f"{'':10}{'':10}"                  # 125-144 OTHER1 OTHER2
        f"{rng.randrange(0, 3000):5d}"     # 145-149 LANDE
        f"{rng.randrange(0, 3000):5d}"     # 150-154 LANDEG
        f"{rng.randrange(-500, 500):6d}"   # 155-160 ISOSHIFT
        f"{rng.uniform(0, 0.4):6.3f}"      # 161-166 ALPHA
    )
    assert len(record) == RECORD_WIDTH, len(record)
    return record


def generate(path, count, width=RECORD_WIDTH, sorted_pool=False):
    """Writes `count` records of `width` columns (a whole record cut, as
    public line lists cut theirs at 160): a pool of distinct records over
    500 to 600 nm, repeated; with `sorted_pool` the whole file is one pass
    over the band in wavelength order."""
    rng = random.Random(16)
    pool_size = count if sorted_pool else min(count, 20000)
    with open(path, "wb") as out:
        chunk = []
        if sorted_pool:
            for i in range(count):
                chunk.append(catalogue_record(rng, 500.0 + 99.99 * i / count)[:width] + "\n")
                if len(chunk) == 100000:
                    out.write("".join(chunk).encode())
                    chunk = []
            out.write("".join(chunk).encode())
            return
        pool = "".join(
            catalogue_record(rng, 500.0 + 100.0 * i / pool_size)[:width] + "\n"
            for i in range(pool_size)
        ).encode()
        written = 0
        while written < count:
            take = min(pool_size, count - written)
            out.write(pool[: take * (width + 1)])
            written += take


def timed(argv, stdin=None, env=None, expect=(0,)):
    """Runs argv; returns its wall-clock seconds and standard error."""
    start = time.perf_counter()
    result = subprocess.run(
        argv, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env
    )
    seconds = time.perf_counter() - start
    if result.returncode not in expect:
        sys.exit(f"{argv[0]} failed: {result.stderr.decode(errors='replace')}")
    return seconds, result.stderr.decode()


def band_environment(band_file, run_dir):
    """FORT16 names the band file; the other band files are empty."""
    env = {"PATH": "/usr/bin:/bin", "HOME": run_dir}
    for unit in ALL_UNITS:
        if unit == BAND_UNIT:
            env[f"FORT{unit}"] = band_file
        else:
            empty = os.path.join(run_dir, f"band{unit}")
            open(empty, "w").close()
            env[f"FORT{unit}"] = empty
    return env


class Run:
    """One timed run: wall-clock and processor seconds, peak resident kB."""

    def __init__(self, seconds, cpu, kilobytes):
        self.seconds, self.cpu, self.kilobytes = seconds, cpu, kilobytes


def measured(argv, run_dir, env=None, stdin=None, expect=(0,)):
    """Runs argv in run_dir, measured.

    GNU time, a small process of its own, reports the peak resident memory
    (a child of this interpreter would inherit its peak) and the processor
    time, user and system, which a machine shared with other work leaves
    nearly as it is where the wall-clock time is not; a shell changes to
    the run's directory first."""
    command = [TIME, "-f", "%M %U %S", "/bin/sh", "-c", 'cd "$0" && shift && exec "$@"',
               run_dir, "-"]
    seconds, report = timed(command + list(argv), stdin=stdin, env=env, expect=expect)
    kilobytes, user, system = report.strip().splitlines()[-1].split()
    return Run(seconds, float(user) + float(system), int(kilobytes))


def in_fresh_directory(workdir, band_file, run):
    """Calls run(run_dir, env) in a new directory, removed afterwards."""
    run_dir = tempfile.mkdtemp(dir=workdir)
    try:
        return run(run_dir, band_environment(band_file, run_dir))
    finally:
        shutil.rmtree(run_dir)


def binary(path, what):
    """The absolute path of a built program, or the run ends saying why."""
    path = os.path.abspath(path)
    if not os.access(path, os.X_OK):
        sys.exit(f"no {what} binary at {path}: build it first (cmake --workflow --preset test)")
    return path


def need_gnu_time():
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} is missing: install the Debian package time")


class Figures:
    """The runs of each of several programs, told by their medians."""

    def __init__(self):
        self.runs = {}

    def add(self, name, run):
        self.runs.setdefault(name, []).append(run)

    def seconds(self, name):
        return statistics.median(run.seconds for run in self.runs[name])

    def cpu(self, name):
        return statistics.median(run.cpu for run in self.runs[name])

    def peak_mb(self, name):
        return max(run.kilobytes for run in self.runs[name]) / 1024

    def ratio(self, name, other):
        """Of the wall-clock medians and of the processor-time medians."""
        return (f"{self.seconds(name) / self.seconds(other):.2f} wall-clock, "
                f"{self.cpu(name) / max(self.cpu(other), 0.005):.2f} processor time")

    def line(self, name, size, records):
        seconds = self.seconds(name)
        return (f"{seconds:7.3f} s ({self.cpu(name):6.3f} s processor) "
                f"{size / seconds / 1e6:6,.0f} MB/s {records / seconds / 1e6:6.2f} M records/s")
