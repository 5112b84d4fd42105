// Small fixtures that the end-to-end tests of units, reports, signals and
// the fault walk share: one catalogue line, the cards and saved records it
// gives, the answers of the dialogues that use it, and the lines reports
// are made of.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "kestrel_process.h"

namespace kestrel::testing::units {

// A card of the deck: the text blank-padded to 80 columns, then a line feed.
inline std::string card(std::string_view text) {
    std::string line(text);
    line.resize(80, ' ');
    return line + "\n";
}

// A 166-column catalogue record of an iron line (code 26.00) at `wavelength`.
inline std::string catalogue_record(double wavelength, double code = 26.00) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%11.4f%7.3f%6.2f%12.3f%5.1f %-10s%12.3f%5.1f %-10s%6.2f%6.2f%6.2f%-4s%2d%2d%3d"
                  "%6.3f%3d%6.3f%-10s%-10s%5d%5d%6d%6.3f\n",
                  wavelength, -1.234, code, 12345.678, 2.0, "a5D", 32345.678, 3.0, "z5F", 8.0, -5.0,
                  -7.5, "K88", 1, 2, 56, -0.1, 57, -0.2, "o1", "o2", 100, 200, 300, 0.25);
    return text;
}

// The catalogue of the dialogues below: empty files but for fort.16, where
// the line at 500.1234 nm comes after two lines that do not match it.
inline void write_catalogue_with_found_line(const Workspace& ws) {
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue_record(500.2) + catalogue_record(500.1234, 26.01) +
                            catalogue_record(500.1234));
}

// LINE answered yes, then that line's wavelength, width and code.
inline const std::string found_line_answers = "1\n500.1234\n12.5\n26.00\n";

// The three deck cards of that line, for the star "Sun".
inline const std::string found_line_cards =
    "LINE     12.50  500.1234 Sun                                                     \n"
    "  500.1234 -1.234  2.0   12345.678  3.0   32345.678    26.00a5D       z5F       \n"
    "  500.1234 151  8.00 -5.00 -7.50K88  1 2 56 -0.100 57 -0.200o1        o2         0.250\n";

// The 15 records that the line leaves in the saved line file.
inline const std::string saved_entry =
    "LINE\n   500.1234\n    12.5000\n    -1.2340\nK88 \n     2.0000\n    12345.678\n"
    "     3.0000\n    32345.678\n    26.0000\n   151\n     8.0000\n    -5.0000\n    -7.5000\n"
    " 0.250\n";

// The cards a replay of that saved entry gives at the start of a run: the
// fields that are not saved are still blank or zero.
inline const std::string replayed_cards =
    "LINE     12.50  500.1234 Sun                                                     \n"
    "  500.1234 -1.234  2.0   12345.678  3.0   32345.678    26.00                    \n"
    "  500.1234 151  8.00 -5.00 -7.50K88  0 0  0  0.000  0  0.000                     0.250\n";

// The star name, VTUR yes with one velocity, and the saved-line-file
// question answered `old` (0: no replay); the LINE question comes next.
inline std::string vtur_block(std::string_view old = "0") {
    return "Sun\n1\n1\n1.5\n" + std::string(old) + "\n";
}
inline const std::string vtur_cards = card("VTUR") + "    1 1.50\n";

// From a LINE question in section state 1, PROF, AVER and CURV all no:
// the normal end, with the model file prompt next ...
inline const std::string to_normal_end = "0\n0\n0\n0\n1\n";
// ... or the stop question answered yes: the short end.
inline const std::string to_short_end = "0\n0\n0\n0\n0\n1\n";

// A model file of three records, one of them a BEGIN record that is
// dropped, and the cards that it and the trailer give after the first END.
inline const std::string model_text =
    "TEFF   5777.  GRAVITY 4.44\nBEGIN ITERATION\nREAD DECK6 72\n";
inline const std::string model_and_trailer_cards =
    card("TEFF   5777.  GRAVITY 4.44") + card("READ DECK6 72") + card("MOLECULES ON") +
    card("READ MOLECULES") + card("OPACITY ON HLINES") + card("BEGIN") + card("END") + card("STOP");

// The prompts the signal tests wait for.
namespace prompt {
inline constexpr std::string_view star = "   star name  ";
inline constexpr std::string_view vtur_block =
    "   VTUR(bulence)? (yes=1/no=0)     Number N of the microturb. velocities (NMAX=3):  "
    "   Type the values of the N microturb. velocities "
    "   Is some line file already existing?(yes=1/no=0) ";
inline constexpr std::string_view line = "   LINE ? (yes=1/no=0)   ";
inline constexpr std::string_view line_entry =
    "   wavelength (in Nm: es. 4000A=400.0 Nm):     equivalent width (in Pm: es. 200 mA=20.0 "
    "Pm):     code   ";
}  // namespace prompt

// The full path of `name` in the workspace, as kestrel records it.
inline std::string full_path(const Workspace& ws, std::string_view name) {
    return (std::filesystem::canonical(ws.dir()) / name).string();
}

// What the file `name` of the workspace holds, "(none)" when there is no
// such file and "(directory)" when it is one.
inline std::string file_or_none(const Workspace& ws, std::string_view name) {
    if (std::filesystem::is_directory(ws.path(name))) return "(directory)";
    return ws.exists(name) ? ws.read(name) : "(none)";
}

// Makes the working directory of the next runs read-only to kestrel, which
// runs as another user when the test runs as root: nothing can be created
// or renamed in it. The deck goes to decks/fort.1 (FORT1), and an
// inplines.dat already written stays writable.
inline void write_protect_working_directory(Workspace& ws) {
    namespace fs = std::filesystem;
    fs::create_directory(ws.path("decks"));
    fs::permissions(ws.path("decks"), fs::perms::all);
    ws.set_env("FORT1", ws.path("decks/fort.1").string());
    if (ws.exists("inplines.dat")) fs::permissions(ws.path("inplines.dat"), fs::perms::all);
    ws.run_as(65534, 65534);
    fs::permissions(ws.dir(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
}

// The first line of a report with an error code: the system's text for it.
inline std::string system_line(int error) {
    return "forrtl: " + std::string(std::strerror(error)) + "\n";
}

// The report line of report `number` (severe), its text with "%d" and "%s"
// already filled in.
inline std::string report_line(int number, std::string_view text) {
    return "forrtl: severe (" + std::to_string(number) + "): " + std::string(text) + "\n";
}

// The longest run of whole records at the head of `text` that holds at
// most `limit` characters.
inline std::string whole_records_within(std::string_view text, std::size_t limit) {
    const std::size_t last_feed = text.substr(0, limit).rfind('\n');
    return last_feed == std::string_view::npos ? std::string()
                                               : std::string(text.substr(0, last_feed + 1));
}

// Names the rows of a table of cases by their `name` member.
struct RowName {
    template <class Row>
    std::string operator()(const Row& row) const {
        return row.param.name;
    }
};

}  // namespace kestrel::testing::units
