#!/usr/bin/env python3
"""The copies of the catalogue's record and band tables outside the C++ code
agree with the tables kestrel's rules hold (rules.json, written by the build):
the sample generator examples/make_catalogue.py (its bands, its column table,
the fields it reads back, its air formula, its sample files) and the manuals' tables (the bands
of README.md, kestrel(1) and kestrel(5), the column table of kestrel(1)) and the
tolerance they name.

    rules_copies_test.py RULES_JSON SOURCE_DIR

Prints each disagreement and exits 1; 0 when every copy agrees.
"""

import importlib.machinery
import json
import re
import sys
import types
from pathlib import Path

failures = []


def fail(where, text):
    failures.append(f"{where}: {text}")


def number(value):
    """A band bound as the manuals write it: 100, 150, 0.5."""
    return f"{value:g}"


def load_generator(source):
    path = source / "examples" / "make_catalogue.py"
    loader = importlib.machinery.SourceFileLoader("make_catalogue", str(path))
    module = types.ModuleType(loader.name)
    module.__file__ = str(path)
    loader.exec_module(module)
    return module, path


def check_generator_bands(rules, generator, where):
    bands = rules["bands"]
    units = [band["unit"] for band in bands]
    if [unit for unit, _, _ in generator.BANDS] != units:
        fail(where, f"BANDS has units {[u for u, _, _ in generator.BANDS]}, the rules {units}")
        return
    for i, (unit, low, high) in enumerate(generator.BANDS):
        lowest = bands[i]["lowest"]
        if lowest is not None and low < lowest:
            fail(where, f"band {unit} starts at {low}, below its bound {lowest}")
        if i + 1 < len(bands) and not high < bands[i + 1]["lowest"]:
            fail(where, f"band {unit} ends at {high}, not below the next bound {bands[i + 1]['lowest']}")
        if low > high:
            fail(where, f"band {unit} runs from {low} down to {high}")


def check_generator_columns(rules, generator, where):
    """The column table of the generator's opening text."""
    rows = re.findall(r"^\s*cols?\s+(\d+)(?:-\s*(\d+))?\s+(.*?)\s*$", generator.__doc__, re.M)
    listed = [(int(first), int(last or first), text) for first, last, text in rows]
    if len(listed) != len(rules["fields"]):
        fail(where, f"the column table has {len(listed)} rows, the record {len(rules['fields'])} items")
    for (first, last, text), field in zip(listed, rules["fields"]):
        name = field["name"] or "blank"
        if (first, last) != (field["first"], field["last"]):
            fail(where, f"{name} is in columns {first}-{last}, the rules say {field['first']}-{field['last']}")
        kind = field["kind"]
        if kind == "real":
            decimals = field["decimals"]
            wanted = f"real, {decimals} decimal" + ("" if decimals == 1 else "s")
            if wanted not in text:
                fail(where, f"{name} ({text!r}) should say {wanted!r}")
        elif kind not in text:
            fail(where, f"{name} ({text!r}) should say {kind!r}")
    if f"A catalogue record is {rules['record_width']} columns" not in generator.__doc__:
        fail(where, f"the opening text should say the record is {rules['record_width']} columns")


def check_generator_fields(rules, generator, where):
    """The fields the generator reads back from a record it wrote."""
    record = "".join(chr(33 + i % 90) for i in range(rules["record_width"]))
    by_name = {field["name"]: field for field in rules["fields"]}
    for name, text in generator.catalogue_fields(record).items():
        field = by_name.get(name)
        if field is None:
            fail(where, f"catalogue_fields reads {name}, which the record does not have")
        elif text != record[field["first"] - 1 : field["last"]]:
            fail(where, f"catalogue_fields reads {name} from other columns than {field['first']}-{field['last']}")


def check_generator_air(rules, generator, where):
    """The generator's air formula gives the vacuum wavelengths the rules do,
    to rounding: a constant changed in its last digit moves them a
    thousand times further."""
    if generator.LOWEST_AIR_WAVELENGTH != rules["lowest_air_wavelength"]:
        fail(where, f"air from {generator.LOWEST_AIR_WAVELENGTH} nm up, the rules from {rules['lowest_air_wavelength']} nm")
    for sample in rules["air_to_vacuum"]:
        vacuum = generator.vacuum_wavelength(sample["air"])
        if abs(vacuum - sample["vacuum"]) > 1e-11:
            fail(where, f"{sample['air']} nm in air is {vacuum!r} nm in vacuum, the rules {sample['vacuum']!r} nm")


def check_sample_files(rules, source):
    for band in rules["bands"]:
        path = source / "examples" / "catalogue" / f"fort.{band['unit']}"
        if not path.exists():
            fail(path, "missing: make_catalogue.py writes one sample file per band")
            continue
        for number_, line in enumerate(path.read_text().splitlines(), 1):
            if len(line) != rules["record_width"]:
                fail(f"{path}:{number_}", f"{len(line)} columns, not {rules['record_width']}")
                break


def band_words(rules, i, below, between, above):
    bands = rules["bands"]
    if i == 0:
        return below.format(number(bands[1]["lowest"]))
    if i + 1 == len(bands):
        return above.format(number(bands[i]["lowest"]))
    return between.format(number(bands[i]["lowest"]), number(bands[i + 1]["lowest"]))


def check_band_rows(rules, path, rows, formats, whole=True):
    """A copy of the band table, as (unit, words) rows, against the rules;
    `formats` are band_words' three, and the words of a row are the band's
    whole, or (not `whole`) begin with them."""
    units = [band["unit"] for band in rules["bands"]]
    if [int(unit) for unit, _ in rows] != units:
        fail(path, f"the bands table has units {[int(u) for u, _ in rows]}, the rules {units}")
        return
    for i, (unit, words) in enumerate(rows):
        wanted = band_words(rules, i, *formats)
        if (words != wanted) if whole else not words.startswith(wanted):
            fail(path, f"the row of unit {unit} says {words!r}, the rules {wanted!r}")


def check_readme_bands(rules, source):
    path = source / "README.md"
    rows = re.findall(r"^\| `fort\.(\d+)` \| `FORT(\d+)` \| (.*?) \|$", path.read_text(), re.M)
    for unit, variable, _ in rows:
        if unit != variable:
            fail(path, f"the row of fort.{unit} names FORT{variable}")
    check_band_rows(rules, path, [(unit, words) for unit, _, words in rows],
                    ("below {}", "{} to below {}", "{} and above"))


def check_manual_bands(rules, source):
    path = source / "man" / "kestrel.1"
    text = path.read_text()
    start = text.find("The line catalogue, one file per wavelength band")
    rows = re.findall(r"^\.I fort\.(\d+)\n(.*)$", text[start : text.find(".RE", start)], re.M)
    check_band_rows(rules, path, rows, ("below {} nm", "{} to {} nm", "{} nm and above"),
                    whole=False)


def check_file_formats_bands(rules, source):
    path = source / "man" / "kestrel.5"
    text = path.read_text()
    start = text.find("Unit|Observed wavelengths (nm)")
    rows = re.findall(r"^(\d+)\|(.*)$", text[start : text.find(".TE", start)], re.M) if start >= 0 else []
    check_band_rows(rules, path, rows, ("below {}", "{} to below {}", "{} and above"))


def check_manual_columns(rules, source):
    path = source / "man" / "kestrel.1"
    text = path.read_text()
    start = text.find("Each record is one line, in these columns")
    table = text[text.find(".EX", start) : text.find(".EE", start)]
    entries = re.findall(r"(\d+)\\-\s*(\d+)\s+(.*?)(?=\s+\d+\\-|\s*$)", table, re.M)
    listed = {(int(first), int(last)): words for first, last, words in entries}
    named = [field for field in rules["fields"] if field["kind"] != "blank"]
    if len(listed) != len(named):
        fail(path, f"the column table has {len(listed)} fields, the record {len(named)}")
    for field in named:
        words = listed.get((field["first"], field["last"]))
        if words is None:
            fail(path, f"no entry for {field['name']} in columns {field['first']}-{field['last']}")
            continue
        label = field["meaning"] or field["name"]
        if not words.startswith(label):
            fail(path, f"columns {field['first']}-{field['last']} say {words!r}, the rules {label!r}")
        decimals = re.search(r"\[(\d)\]$", words)
        wanted = field["decimals"] if field["kind"] == "real" else None
        if (int(decimals.group(1)) if decimals else None) != wanted:
            fail(path, f"{field['name']}: decimals {decimals.group(0) if decimals else 'none'}, the rules {wanted}")


def check_tolerance(rules, source):
    """Every few thousandths of a nanometre the manuals name is the tolerance."""
    wanted = f"{rules['tolerance']:g}"
    manuals = ["kestrel.1", "kestrel-check.1", "kestrel.5"]
    for path in [source / "README.md"] + [source / "man" / name for name in manuals]:
        for number_, line in enumerate(path.read_text().splitlines(), 1):
            for said in re.findall(r"\b(0\.00\d+) nm", line):
                if said != wanted:
                    fail(f"{path}:{number_}", f"names {said} nm, the tolerance is {wanted} nm")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rules = json.loads(Path(sys.argv[1]).read_text())
    source = Path(sys.argv[2])
    generator, where = load_generator(source)
    check_generator_bands(rules, generator, where)
    check_generator_columns(rules, generator, where)
    check_generator_fields(rules, generator, where)
    check_generator_air(rules, generator, where)
    check_sample_files(rules, source)
    check_readme_bands(rules, source)
    check_manual_bands(rules, source)
    check_file_formats_bands(rules, source)
    check_manual_columns(rules, source)
    check_tolerance(rules, source)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
