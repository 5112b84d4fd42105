#!/usr/bin/env python3
"""Writes kestrel's sample model atmosphere, examples/model/sun.dat.

    python3 examples/make_model.py

The model is invented: a solar-like grey atmosphere of 48 depths, written as
a title, the TEFF/GRAVITY record, a few control records, a READ DECK block of
depth records (mass column, temperature, gas pressure, electron density,
Rosseland opacity, radiative acceleration, microturbulence) and the closing
records, each at most 80 columns. The file ends with a BEGIN record, which
kestrel leaves out of the deck. Only the standard library is used; the file
is the same on every run.
"""

import math
from pathlib import Path

HERE = Path(__file__).resolve().parent

TEFF = 5777.0
LOG_G = 4.44
DEPTHS = 48


def depth_record(number):
    """One depth of the grey model, tau from 10**-6.5 to 10**2."""
    log_tau = -6.5 + 8.5 * number / (DEPTHS - 1)
    tau = 10.0**log_tau
    hopf = 0.7104 - 0.1331 * math.exp(-3.4488 * tau)
    temperature = TEFF * (0.75 * (tau + hopf)) ** 0.25
    rhox = 10.0 ** (-3.1 + 0.62 * (log_tau + 6.5) - 0.3 * max(0.0, log_tau))
    pressure = rhox * 10.0**LOG_G
    electrons = 10.0 ** (9.6 + 0.62 * (log_tau + 6.5) + 2.6 * max(0.0, log_tau + 0.3))
    opacity = tau / rhox
    acceleration = 0.18 + 0.9 * math.exp(-tau)
    return (
        f" {rhox:14.8E}{temperature:9.1f}{pressure:10.3E}{electrons:10.3E}"
        f"{opacity:10.3E}{acceleration:10.3E}{1.5e5:10.3E}"
    )


def main():
    records = [
        f"TEFF   {TEFF:.0f}.  GRAVITY {LOG_G:.5f} LTE",
        "TITLE  KESTREL SAMPLE: INVENTED SOLAR-LIKE GREY ATMOSPHERE",
        " OPACITY IFOP 1 1 1 1 1 1 1 1 1 1 1 1 1 0 1 0 0 0 0 0",
        " CONVECTION ON   1.25 TURBULENCE OFF  0.00  0.00  0.00  0.00",
        "ABUNDANCE SCALE   1.00000 ABUNDANCE CHANGE 1 0.92040 2 0.07834",
        " ABUNDANCE CHANGE  3 -10.99  4 -10.66  5  -9.34  6  -3.61  7  -4.21",
        " ABUNDANCE CHANGE  8  -3.35  9  -7.48 10  -3.96 11  -5.71 12  -4.46",
        " ABUNDANCE CHANGE 26  -4.54",
        f"READ DECK6 {DEPTHS} RHOX,T,P,XNE,ABROSS,ACCRAD,VTURB",
    ]
    records += [depth_record(number) for number in range(DEPTHS)]
    records += [
        "PRADK 1.4321E+00",
        "BEGIN                    ITERATION  15 COMPLETED",
    ]
    assert all(len(record) <= 80 for record in records)
    out = HERE / "model"
    out.mkdir(exist_ok=True)
    (out / "sun.dat").write_text("".join(record + "\n" for record in records))


if __name__ == "__main__":
    main()
