// kestrel-catalogue's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/source_line.h"

namespace kestrel::catalogue {

// The formats kestrel-catalogue reads.
enum class Format { vald, moog, turbospectrum, table, records };
const char* format_word(Format format);
std::optional<Format> format_named(std::string_view word);

enum class ColourChoice { automatic, always, never };

// The threads that convert lines: the processors, at most 8.
unsigned default_jobs();

struct Options {
    bool help = false;
    bool version = false;
    std::vector<std::string> inputs;
    std::string output_dir;                                    // -o DIR
    std::optional<Format> from;                                // --from
    std::optional<Medium> medium;                              // --medium
    std::optional<WavelengthUnit> wavelength_unit;             // --wavelength-unit
    std::optional<EnergyUnit> energy_unit;                     // --energy-unit
    std::vector<std::pair<std::string, std::string>> columns;  // --column ROLE=NAME
    bool keep_medium = false;
    bool replace = false;
    bool drop_repeats = false;
    std::uint64_t memory = 256ull << 20;  // --memory
    unsigned jobs = default_jobs();       // -j, --jobs
    std::optional<std::string> report;    // --report FILE
    ColourChoice colour = ColourChoice::automatic;
};

struct Parsed {
    Options options;
    std::string error;  // a usage error's message
};
Parsed parse_options(int argc, char** argv);

// A size as --memory takes it: bytes, or a number with K, M or G.
std::optional<std::uint64_t> size_of(std::string_view text);

extern const char* const usage_text;
extern const char* const help_text;

}  // namespace kestrel::catalogue
