"""What kestrel's whole-program benchmarks share: a deterministic band file
of realistic catalogue records, the run directory each program meets, and
timing with peak resident memory."""

import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
from make_catalogue import wavenumber  # noqa: E402  the rules' air formula, held to them by a test

TIME = "/usr/bin/time"  # GNU time, from the Debian package time
SKIPPED = 77  # the exit status when a tool the run needs is missing
BAND_WAVELENGTH = 550.0  # nm: the generated records lie in this one's band, 500 to 600 nm
RULES = None  # the rules' tables (rules.json, written by the build): load_rules()
RECORD_WIDTH = None
BAND_UNIT = None
ALL_UNITS = ()


def default_rules_path():
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(here, "..", "build", "rules", "rules.json")


def load_rules(path):
    """Reads the record and band tables the build writes; the band files,
    the record's columns and the band of the generated records come from
    them."""
    global RULES, RECORD_WIDTH, BAND_UNIT, ALL_UNITS
    try:
        with open(path) as rules:
            RULES = json.load(rules)
    except OSError as error:
        sys.exit(f"cannot read the rules' tables at {path}: build first ({error.strerror})")
    RECORD_WIDTH = RULES["record_width"]
    ALL_UNITS = [band["unit"] for band in RULES["bands"]]
    BAND_UNIT = [band["unit"] for band in RULES["bands"]
                 if band["lowest"] is None or band["lowest"] <= BAND_WAVELENGTH][-1]


def field_values(rng, wavelength):
    """A value for every named field of a record, by field name."""
    code = rng.choice([26.00, 26.01, 22.00, 22.01, 24.00, 28.00, 20.00, 8.00, 11.00, 12.00, 14.00])
    lower = rng.uniform(0, 60000)
    j_lower = rng.randrange(0, 19) / 2
    j_upper = max(0.0, j_lower + rng.choice([-1, 0, 1]))
    return {
        "WL": wavelength,
        "GFLOG": rng.uniform(-6, 1),
        "CODE": code,
        "E": lower,
        "XJ": j_lower,
        "LABEL": "a5D",
        "EP": lower + wavenumber(wavelength),  # in air, as public lists are from 200 nm up
        "XJP": j_upper,
        "LABELP": "z5F",
        "GAMMAR": rng.uniform(6, 9),
        "GAMMAS": rng.uniform(-7, -4),
        "GAMMAW": rng.uniform(-8, -6),
        "REF": "K09",
        "NBLO": 0, "NBUP": 0, "ISO1": 0, "X1": 0.0, "ISO2": 0, "X2": 0.0,
        "OTHER1": "", "OTHER2": "",
        "LANDE": rng.randrange(0, 3000),
        "LANDEG": rng.randrange(0, 3000),
        "ISOSHIFT": rng.randrange(-500, 500),
        "ALPHA": rng.uniform(0, 0.4),
    }


def catalogue_record(rng, wavelength):
    """One whole record in the catalogue's columns, field by field as the
    rules lay them out."""
    values = field_values(rng, wavelength)
    record = ""
    for field in RULES["fields"]:
        width = field["last"] - field["first"] + 1
        if field["kind"] == "blank":
            record += " " * width
            continue
        if field["name"] not in values:
            sys.exit(f"the benchmarks have no value for the catalogue field {field['name']}")
        value = values[field["name"]]
        if field["kind"] == "real":
            text = f"{value:{width}.{field['decimals']}f}"
        elif field["kind"] == "integer":
            text = f"{value:{width}d}"
        else:
            text = f"{value:<{width}}"
        assert len(text) == width, (field["name"], text)
        record += text
    assert len(record) == RECORD_WIDTH, len(record)
    return record


def generate(path, count, width=None, sorted_pool=False):
    """Writes `count` records of `width` columns (a whole record cut, as
    public line lists cut theirs at 160): a pool of distinct records over
    500 to 600 nm, repeated; with `sorted_pool` the whole file is one pass
    over the band in wavelength order."""
    width = width or RECORD_WIDTH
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
        print(f"{TIME} is missing: install the Debian package time", file=sys.stderr)
        sys.exit(SKIPPED)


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
