// kestrel-check's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rules/lines_table.h"

namespace kestrel::check {

enum class ColourChoice { automatic, always, never };

struct Options {
    bool help = false;
    bool version = false;
    std::optional<std::string> model;    // --model FILE
    std::optional<std::string> lines;    // --lines FILE, "-" for standard input
    std::optional<std::string> answers;  // --answers FILE, "-" for standard input
    std::optional<std::string> plot;     // --plot FILE.svg
    std::vector<std::pair<std::string, std::string>> typed;  // WAVELENGTH CODE pairs
    bool cards = false;                                      // --cards: a found line's deck cards
    ColourChoice colour = ColourChoice::automatic;
    bool json = false;  // --format=json
    // How the table of --lines is read: the table options kestrel --lines
    // takes, and --velocities (lines before the first section header then
    // belong to the VTUR block).
    rules::TableOptions table;
    std::optional<std::string> velocities;
};

// The options, or the one-line message of a usage error.
struct Parsed {
    Options options;
    std::string error;
};
Parsed parse_options(int argc, char** argv);

// The usage lines and the --help text.
extern const char* const usage_text;
extern const char* const help_text;

}  // namespace kestrel::check
