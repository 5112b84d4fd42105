// The energy check of a band file fed record by record: the limit above
// which a record's energies do not fit, and what it compares of a large
// file.
#include "rules/energy_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "rules/air_vacuum.h"

namespace kestrel::rules {
namespace {

// What `energies` tells of a file, as text.
std::string told(EnergyCheck& energies) {
    std::FILE* out = std::tmpfile();
    {
        Findings findings(out, false);
        energies.tell("fort.16", findings);
        findings.summary("kestrel-check");
    }
    std::fflush(out);
    std::rewind(out);
    std::string result;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, out))
        result.append(buffer, got);
    std::fclose(out);
    return result;
}

// A record of line `line` in vacuum at about 550 nm whose energies are off
// by `off` cm-1.
void add(EnergyCheck& energies, std::uint64_t line, double off) {
    const double wavelength = 500.0 + static_cast<double>(line % 100000) * 0.001;
    const double e = 1000.0 + static_cast<double>(line % 977);
    energies.add(line, 26, wavelength, e, e + 1e7 / wavelength + off);
}

// The limit is 1 cm-1, or five times the file's median residual where
// that is more (taken up to the next of the histogram's bin edges): a
// record off by 2 cm-1 fits a file whose median residual is 0.5 cm-1.
TEST(EnergyCheck, TheLimitIsFiveTimesTheMedianResidualAtLeast1) {
    EnergyCheck tight;
    EnergyCheck loose;
    for (std::uint64_t line = 1; line <= 1000; ++line) {
        const double off = line == 500 ? 2.0 : line == 700 ? 3.0 : 0.0;
        add(tight, line, off);
        add(loose, line, off + (line % 2 == 0 ? 0.5 : -0.5));
    }
    const std::string of_tight = told(tight);
    EXPECT_NE(of_tight.find("fort.16:500: warning: 2 records whose level energies differ from "
                            "the wavenumber of WL (in vacuum) by 1.000 cm-1 or more, the first "
                            "by 2.000 cm-1"),
              std::string::npos)
        << of_tight;
    const std::string of_loose = told(loose);
    EXPECT_NE(of_loose.find("fort.16:700: warning: 1 record whose level energies differ from the "
                            "wavenumber of WL (in vacuum) by 2.5"),
              std::string::npos)
        << of_loose;
}

// In a large file every record of the first 2^17 is compared, then the
// first 2^11 of every 2^16; the finding says so. A record off in a run
// compared is found, one between runs is not.
TEST(EnergyCheck, ALargeFileIsComparedInRuns) {
    EnergyCheck energies;
    const std::uint64_t compared_off = 3 * EnergyCheck::run_every + 7;
    const std::uint64_t passed_over_off = 3 * EnergyCheck::run_every + EnergyCheck::run + 7;
    ASSERT_TRUE(EnergyCheck::takes(compared_off));
    ASSERT_FALSE(EnergyCheck::takes(passed_over_off));
    ASSERT_TRUE(EnergyCheck::takes(EnergyCheck::every_record));
    for (std::uint64_t line = 1; line <= 4 * EnergyCheck::run_every; ++line) {
        if (!EnergyCheck::takes(line)) continue;
        add(energies, line, line == compared_off || line == passed_over_off ? 40.0 : 0.0);
    }
    const std::string text = told(energies);
    EXPECT_NE(text.find("fort.16:" + std::to_string(compared_off) +
                        ": warning: among the records compared (every one of the first 131,072, "
                        "then the first 2,048 of every 65,536), 1 record whose level energies "
                        "differ"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace kestrel::rules
