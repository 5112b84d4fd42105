#!/usr/bin/env python3
"""Writes kestrel's sample line catalogue and the sample saved line file.

    python3 examples/make_catalogue.py

writes examples/catalogue/fort.<unit> (one file per wavelength band)
and examples/inplines.dat. The lines are invented: wavelengths spread over
each band, plausible energies, J values, level labels and damping constants,
from a fixed seed, so that every run writes the same files byte for byte.
Only the standard library is used.

Wavelengths are in air from 200 nm up and in vacuum below, as public line
lists give them: a record's upper level lies 10^7 / lambda(vacuum, nm)
cm-1 above its lower one, the vacuum wavelength found from the air one
with the refractive index kestrel's rules use (src/rules/air_vacuum.cpp).

A catalogue record is 166 columns. The decimals of a real field are those
kestrel assumes when the field is written without a decimal point; these
samples always write one.

    cols   1- 11  wavelength, nm          real, 4 decimals
    cols  12- 18  log gf                  real, 3 decimals
    cols  19- 24  species code            real, 2 decimals (26.01: Fe II)
    cols  25- 36  lower energy, cm-1      real, 3 decimals
    cols  37- 41  lower J                 real, 1 decimal
    col   42      blank
    cols  43- 52  lower level label       text
    cols  53- 64  upper energy, cm-1      real, 3 decimals
    cols  65- 69  upper J                 real, 1 decimal
    col   70      blank
    cols  71- 80  upper level label       text
    cols  81- 86  radiative damping       real, 2 decimals
    cols  87- 92  Stark damping           real, 2 decimals
    cols  93- 98  van der Waals damping   real, 2 decimals
    cols  99-102  reference code          text
    cols 103-104  NBLO                    integer
    cols 105-106  NBUP                    integer
    cols 107-109  ISO1                    integer
    cols 110-115  X1                      real, 3 decimals
    cols 116-118  ISO2                    integer
    cols 119-124  X2                      real, 3 decimals
    cols 125-134  OTHER1                  text
    cols 135-144  OTHER2                  text
    cols 145-149  LANDE (g x 1000)        integer
    cols 150-154  LANDEG (g x 1000)       integer
    cols 155-160  ISOSHIFT                integer
    cols 161-166  ALPHA                   real, 3 decimals
"""

import random
import struct
from collections import namedtuple
from decimal import ROUND_HALF_EVEN, Decimal
from fractions import Fraction
from pathlib import Path

HERE = Path(__file__).resolve().parent
SEED = 20240611

# Wavelength bands (nm): catalogue unit, lowest and highest wavelength in its
# file, each inside its band of kestrel's band table (src/rules/bands.h, which
# the tests hold this list to).
BANDS = [
    (10, 50.0, 99.99),
    (11, 100.0, 149.99),
    (12, 150.0, 199.99),
    (13, 200.0, 299.99),
    (14, 300.0, 399.99),
    (15, 400.0, 499.99),
    (16, 500.0, 599.99),
    (17, 600.0, 799.99),
    (18, 800.0, 1000.0),
]

# Species: code -> ionisation energy (cm-1); whole or half J values (whole
# for an even number of electrons); the largest J (its whole part); the term
# multiplicities; lower and upper configurations; mass numbers of the main
# and of a second isotope (0: none); weight in the draw.
Species = namedtuple("Species", "ionisation j_kind j_max multiplicities lower upper isotopes weight")
SPECIES = {
    "2.00": Species(198311.0, "whole", 2, [1, 3], ["1s2s", "1s2p"], ["1s3p", "1s3d", "1s4p"], (4, 3), 0.3),
    "6.00": Species(90820.0, "whole", 3, [1, 3, 5], ["2p2", "2p3s"], ["2p3s", "2p3p", "2p4s"], (12, 13), 0.6),
    "6.01": Species(196665.0, "half", 2, [2, 4], ["2p", "2s2p2"], ["3s", "3p", "3d"], (12, 13), 0.4),
    "8.00": Species(109837.0, "whole", 3, [1, 3, 5], ["2p4", "2p33s"], ["2p33s", "2p33p"], (16, 18), 0.6),
    "8.01": Species(283270.0, "half", 3, [2, 4, 6], ["2p3", "2p23s"], ["2p23s", "2p23p"], (16, 18), 0.5),
    "11.00": Species(41449.0, "half", 2, [2], ["3s", "3p"], ["3p", "4d", "5s"], (23, 0), 0.4),
    "12.00": Species(61671.0, "whole", 3, [1, 3], ["3s2", "3s3p"], ["3s3p", "3s4d", "3s5s"], (24, 25), 0.6),
    "12.01": Species(121268.0, "half", 2, [2], ["3s", "3p"], ["3p", "4s", "3d"], (24, 25), 0.4),
    "14.00": Species(65748.0, "whole", 3, [1, 3, 5], ["3p2", "3p4s"], ["3p4s", "3p4p"], (28, 29), 0.6),
    "14.01": Species(131838.0, "half", 2, [2, 4], ["3p", "3s3p2"], ["4s", "4p"], (28, 29), 0.4),
    "20.00": Species(49306.0, "whole", 4, [1, 3], ["4s2", "4s4p", "3d4s"], ["4s4p", "4s5s", "4p2"], (40, 44), 0.8),
    "20.01": Species(95752.0, "half", 2, [2], ["4s", "3d"], ["4p", "5s"], (40, 44), 0.4),
    "22.00": Species(55072.0, "whole", 5, [1, 3, 5], ["3d24s2", "3d34s"], ["4s4p", "3d34p"], (48, 46), 2.0),
    "22.01": Species(109494.0, "half", 4, [2, 4], ["3d24s", "3d3"], ["3d24p"], (48, 46), 1.2),
    "26.00": Species(63737.0, "whole", 5, [3, 5, 7], ["3d64s2", "3d74s", "3d8"], ["4s4p", "3d74p", "4s5s"], (56, 54), 5.0),
    "26.01": Species(130563.0, "half", 4, [4, 6], ["3d64s", "3d7", "3d54s2"], ["3d64p"], (56, 54), 2.0),
    "26.02": Species(247220.0, "whole", 4, [3, 5], ["3d6"], ["3d54p"], (56, 54), 0.6),
    "28.00": Species(61619.0, "whole", 4, [1, 3], ["3d84s2", "3d94s"], ["3d94p", "4s4p"], (58, 60), 1.0),
}

REFERENCES = ["KS01", "KS02", "KS07", "LB93", "EST "]

# The entries of the sample saved line file, examples/inplines.dat:
# catalogue wavelength, species code, observed wavelength, equivalent width.
SAVED = [
    ("445.2617", "26.00", "445.2610", "7.85"),
    ("498.7083", "22.00", "498.7090", "4.12"),
    ("523.4581", "26.01", "523.4575", "8.63"),
]
# The lines typed in the sample dialogue, examples/answers.txt, a little off
# their catalogue wavelength: catalogue wavelength, species code.
TYPED = [
    ("382.0473", "26.00"),
    ("568.8172", "11.00"),
    ("649.4987", "26.00"),
    ("336.1238", "22.01"),
    ("616.2145", "20.00"),
    ("258.5876", "26.01"),
    ("926.6012", "8.00"),
    ("165.7379", "6.00"),
    ("133.5662", "6.01"),
    ("83.4467", "8.01"),
]
PLANTED = [(wl, code) for wl, code, _, _ in SAVED] + TYPED

L_LETTERS = "SPDFGH"


def band_of(wavelength):
    for unit, low, high in BANDS:
        if low <= wavelength <= high:
            return unit
    raise ValueError(wavelength)


def j_value(rng, species):
    whole = rng.randint(0, species.j_max)
    return float(whole) if species.j_kind == "whole" else whole + 0.5


def level_label(rng, species, configurations, letters):
    """A level label: configuration, then the term (a5D, z7P, ...)."""
    term = f"{rng.choice(letters)}{rng.choice(species.multiplicities)}{rng.choice(L_LETTERS)}"
    return f"{rng.choice(configurations):<6.6}{term:>4}"


def allowed_species(sigma):
    """Species whose upper level can lie below the ionisation limit."""
    return [code for code, s in SPECIES.items() if s.ionisation - sigma > 5000.0]


# The lowest wavelength (nm) given in air, as in src/rules/air_vacuum.h.
LOWEST_AIR_WAVELENGTH = 200.0


def air_refractive_index(vacuum_nm):
    """The refractive index of standard air at a vacuum wavelength (nm): Birch
    and Downs (1994) in the form Morton (2000) gives, the constants of
    air_refractive_index in src/rules/air_vacuum.cpp; s in inverse micrometres."""
    s2 = (1000.0 / vacuum_nm) ** 2
    return 1.0 + 1e-8 * (8342.13 + 2406030.0 / (130.0 - s2) + 15997.0 / (38.9 - s2))


def vacuum_wavelength(wavelength):
    """The vacuum wavelength (nm) of a catalogue wavelength: an air one from
    200 nm up, found by the steps air_to_vacuum takes; itself below."""
    if wavelength < LOWEST_AIR_WAVELENGTH:
        return wavelength
    vacuum = wavelength
    for _ in range(8):
        following = wavelength * air_refractive_index(vacuum)
        if following == vacuum:
            break
        vacuum = following
    return vacuum


def wavenumber(wavelength):
    """The transition's wavenumber (cm-1) for a catalogue wavelength (nm)."""
    return 1.0e7 / vacuum_wavelength(wavelength)


def make_line(rng, wavelength, code):
    """One catalogue line at `wavelength` (a string, nm) of species `code`."""
    species = SPECIES[code]
    sigma = wavenumber(float(wavelength))
    top = min(species.ionisation - sigma - 3000.0, 0.75 * species.ionisation)
    e_low = round(rng.uniform(0.0, max(top, 0.0)) if rng.random() > 0.15 else 0.0, 3)
    e_up = round(e_low + sigma, 3)
    xj = j_value(rng, species)
    xjp = max(xj + rng.choice([-1.0, 0.0, 1.0]), 0.5 if species.j_kind == "half" else 1.0)
    label = level_label(rng, species, species.lower, "abc")
    labelp = level_label(rng, species, species.upper, "zyx")
    gflog = round(rng.uniform(-4.6, 0.7), 3)
    known = rng.random() > 0.1
    gammar = round(rng.uniform(6.5, 9.0), 2) if known else 0.0
    gammas = round(rng.uniform(-6.8, -4.0), 2) if known else 0.0
    gammaw = round(rng.uniform(-8.0, -7.0), 2) if known else 0.0
    ref = rng.choice(REFERENCES)
    nblo, nbup = (rng.randint(1, 20), rng.randint(21, 60)) if rng.random() < 0.2 else (0, 0)
    iso1, x1, iso2, x2 = 0, 0.0, 0, 0.0
    if rng.random() < 0.25:  # isotopes: mass numbers and log fractions
        iso1, x1 = species.isotopes[0], -round(rng.uniform(0.01, 0.2), 3)
        if species.isotopes[1] and rng.random() < 0.5:
            iso2, x2 = species.isotopes[1], -round(rng.uniform(1.0, 2.5), 3)
    hfs = (rng.randint(-40, 40), rng.randint(-40, 40)) if rng.random() < 0.15 else (0, 0)
    other1 = f"{hfs[0]:5d}{hfs[1]:5d}"
    other2 = f"{rng.choice(['', '', '', 'BLEND', 'PRED', 'AUTOION']):>10}"
    lande = rng.randint(0, 3000)
    landeg = rng.randint(0, 3000)
    isoshift = rng.choice([0, 0, 0, rng.randint(-500, 500)])
    alpha = round(rng.uniform(0.2, 0.35), 3) if rng.random() < 0.6 else 0.0

    record = (
        f"{float(wavelength):11.4f}{gflog:7.3f}{float(code):6.2f}{e_low:12.3f}{xj:5.1f} "
        f"{label:10}{e_up:12.3f}{xjp:5.1f} {labelp:10}"
        f"{gammar:6.2f}{gammas:6.2f}{gammaw:6.2f}{ref:4}"
        f"{nblo:2d}{nbup:2d}{iso1:3d}{x1:6.3f}{iso2:3d}{x2:6.3f}"
        f"{other1:10}{other2:10}{lande:5d}{landeg:5d}{isoshift:6d}{alpha:6.3f}"
    )
    assert len(record) == 166, record
    return record


def filler_wavelength(rng, low, high):
    """A wavelength in the band that keeps clear of the planted lines."""
    while True:
        wavelength = round(rng.uniform(low, high), 4)
        if all(abs(wavelength - float(wl)) > 0.01 for wl, _ in PLANTED):
            return f"{wavelength:.4f}"


def filler_species(rng, wavelength):
    codes = allowed_species(wavenumber(float(wavelength)))
    weights = [SPECIES[code].weight for code in codes]
    return rng.choices(codes, weights)[0]


# ---- the saved line file --------------------------------------------------


def single(text):
    """The single-precision value nearest the decimal `text`, ties to even,
    as kestrel reads a field; returned as a Python float (exact)."""
    exact = Fraction(Decimal(text.strip() or "0"))
    near = struct.unpack("<f", struct.pack("<f", float(exact)))[0]
    bits = struct.unpack("<I", struct.pack("<f", near))[0]
    candidates = []
    for step in (-1, 0, 1):
        neighbour = struct.unpack("<f", struct.pack("<I", (bits + step) & 0xFFFFFFFF))[0]
        if neighbour == neighbour and abs(neighbour) != float("inf"):
            candidates.append((abs(Fraction(neighbour) - exact), (bits + step) & 1, neighbour))
    return min(candidates)[2]


def as_single(value):
    """A Python float (exactly representable) rounded to single precision."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def fixed(value, width, decimals):
    """A single-precision value written in `width` columns with `decimals`
    decimals: rounded from its exact value, ties to even; a minus sign for a
    negative value, also one that rounds to zero; a leading zero only when
    there is room; asterisks when it does not fit."""
    exact = Decimal(value)
    rounded = abs(exact).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_EVEN)
    whole, fraction = f"{rounded:f}".split(".")
    sign = "-" if exact < 0 else ""
    text = sign + ("" if whole == "0" else whole) + "." + fraction
    if whole == "0" and len(text) < width:
        text = sign + "0." + fraction
    return "*" * width if len(text) > width else text.rjust(width)


def species_index(code):
    """The species index kestrel computes from a code, in single precision."""
    value = single(code)
    z = int(value)
    fraction = as_single(value - z)
    hundredths = as_single(as_single(100.0 * fraction) + single("0.1"))
    return 6 * (z - 1) + int(hundredths) + 1


def catalogue_fields(record):
    return {
        "GFLOG": record[11:18], "CODE": record[18:24], "E": record[24:36], "XJ": record[36:41],
        "EP": record[52:64], "XJP": record[64:69], "GAMMAR": record[80:86],
        "GAMMAS": record[86:92], "GAMMAW": record[92:98], "REF": record[98:102],
        "ALPHA": record[160:166],
    }


def saved_entry(record, observed, width):
    """The 15 records kestrel saves for a line found at `record`."""
    f = catalogue_fields(record)
    return [
        "LINE",
        " " + fixed(single(observed), 10, 4),
        " " + fixed(single(width), 10, 4),
        " " + fixed(single(f["GFLOG"]), 10, 4),
        f["REF"],
        " " + fixed(single(f["XJ"]), 10, 4),
        " " + fixed(single(f["E"]), 12, 3),
        " " + fixed(single(f["XJP"]), 10, 4),
        " " + fixed(single(f["EP"]), 12, 3),
        " " + fixed(single(f["CODE"]), 10, 4),
        f" {species_index(f['CODE']):5d}",
        " " + fixed(single(f["GAMMAR"]), 10, 4),
        " " + fixed(single(f["GAMMAS"]), 10, 4),
        " " + fixed(single(f["GAMMAW"]), 10, 4),
        fixed(single(f["ALPHA"]), 6, 3),
    ]


def main():
    rng = random.Random(SEED)
    out = HERE / "catalogue"
    out.mkdir(exist_ok=True)
    planted = {}
    for unit, low, high in BANDS:
        lines = [(wl, make_line(rng, wl, code)) for wl, code in PLANTED if band_of(float(wl)) == unit]
        planted.update({(wl, record[18:24].strip()): record for wl, record in lines})
        for _ in range(rng.randint(34, 44)):
            wavelength = filler_wavelength(rng, low, high)
            lines.append((wavelength, make_line(rng, wavelength, filler_species(rng, wavelength))))
        lines.sort(key=lambda line: float(line[0]))
        (out / f"fort.{unit}").write_text("".join(record + "\n" for _, record in lines))

    saved = []
    for number, (wl, code, observed, width) in enumerate(SAVED):
        if number == 2:
            saved.append("AVER".ljust(80))  # an AVER section card between entries
        saved += saved_entry(planted[(wl, code)], observed, width)
    (HERE / "inplines.dat").write_text("".join(record + "\n" for record in saved))


if __name__ == "__main__":
    main()
