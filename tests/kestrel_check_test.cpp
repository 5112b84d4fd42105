// kestrel-check end to end: run in a fresh directory of real files, as a
// user runs it before a session, with each kind of finding, each exit
// status and the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "rules/air_vacuum.h"
#include "rules/catalogue.h"
#include "rules/finding_runs.h"
#include "rules/progress.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

// A wavelength inside each band, lowest band first.
const double band_wavelengths[] = {50, 120, 170, 250, 350, 450, 550, 650, 850};
// The two arrays are read with one index, so a band added to catalogue_units without a wavelength
// here fails to compile instead of reading past the end.
static_assert(std::size(band_wavelengths) == catalogue_units.size());

// A directory kestrel would start in without a word: a file for every band.
void write_clean_directory(const Workspace& ws) {
    // Each file gets two records, one nanometre apart and of different codes, so a lookup in any
    // band has something to find and no record repeats another. Tests then spoil one file and
    // leave the rest as they are.
    for (std::size_t band = 0; band < catalogue_units.size(); ++band) {
        const double wl = band_wavelengths[band];
        ws.write(catalogue_file_name(catalogue_units[band]),
                 catalogue({iron_line(wl), iron_line(wl + 1.0, 22.0)}));
    }
}

// The outcome of one run. The tests look at the findings line by line through has() and lines(),
// so that two pieces of text count only when they stand in the same finding.
struct Checked {
    std::string out;
    std::string err;
    int status;

    // True when a line of the output starts with `start` and holds `text`.
    bool has(std::string_view start, std::string_view text = {}) const {
        return lines(start, text) > 0;
    }
    // The lines of the output that start with `start` and hold `text`.
    int lines(std::string_view start, std::string_view text = {}) const {
        // Walks the output one line at a time without copying it: `at` is the start of the current
        // line, and the view is good only while `out` is unchanged.
        int found = 0;
        std::size_t at = 0;
        while (at < out.size()) {
            const std::size_t end = out.find('\n', at);
            const std::string_view line(out.data() + at,
                                        (end == std::string::npos ? out.size() : end) - at);
            // With the default empty text, find() gives 0 for every line, so the start alone
            // decides.
            if (line.starts_with(start) && line.find(text) != std::string_view::npos) ++found;
            // A last line with no line feed has been counted by now. Going on would set `at` to
            // npos + 1, which is 0, and the walk would begin again without end.
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return found;
    }
};

// Runs kestrel-check in the workspace and waits for its result. The directory stays as it is
// between calls, so a test can change a file or a variable and check again; each call hands over
// its own arguments, and none means a check of the directory alone.
Checked check(Workspace& ws, std::vector<std::string> arguments = {}, std::string_view input = "") {
    ws.use_binary(KESTREL_CHECK_BINARY);
    ws.use_arguments(std::move(arguments));
    const RunResult run = ws.run(input);
    return {run.out, run.err, run.exit_status};
}

// ---- The working directory --------------------------------------------------

TEST(CheckDirectory, ACleanDirectoryIsExitZeroWithASummaryOfEachFile) {
    Workspace ws;
    write_clean_directory(ws);
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(c.err, "");
    // Two records of a line each.
    const std::string bytes = std::to_string(2 * (catalogue_record_width + 1));
    EXPECT_TRUE(c.has("fort.16: note: 2 records, " + bytes +
                      " bytes, 550.0000 to 551.0000 nm, 2 species codes; 0 errors, 0 warnings"))
        << c.out;
    // A note for each band file.
    EXPECT_TRUE(c.out.ends_with("kestrel-check: 0 errors, 0 warnings, " +
                                std::to_string(catalogue_units.size()) + " notes\n"))
        << c.out;
    // Nothing was created or changed.
    EXPECT_FALSE(ws.exists("fort.1"));
    EXPECT_FALSE(ws.exists("inplines.dat"));
}

// Every start-up failure, all in one run, each with kestrel's report.
TEST(CheckDirectory, EveryStartUpFailureWithItsReport) {
    Workspace ws;
    write_clean_directory(ws);
    std::filesystem::remove(ws.path("fort.15"));
    std::filesystem::remove(ws.path("fort.13"));
    std::filesystem::create_directory(ws.path("fort.13"));
    ws.set_env("FORT12", " ");
    ws.write("fort.1", "");
    const int fd = ::open(ws.path("fort.17").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(set_lock(fd, F_WRLCK, 0, 0), 0);
    const Checked c = check(ws);
    ::close(fd);
    EXPECT_EQ(c.status, 1);
    EXPECT_TRUE(c.has("fort.1: error: ", "report 10")) << c.out;
    EXPECT_TRUE(c.has("FORT12: error: FORT12 is set but names no file", "report 43")) << c.out;
    EXPECT_TRUE(c.has("fort.13: error: a directory", "report 39")) << c.out;
    EXPECT_TRUE(c.has("fort.15: error: ", "report 29 (file not found)")) << c.out;
    EXPECT_TRUE(c.has("fort.17: error: another process holds a lock", "report 269")) << c.out;
    EXPECT_TRUE(c.has("fort.1: note: the deck is empty")) << c.out;
    // kestrel opens the saved line file, the deck file, then the catalogue.
    EXPECT_TRUE(c.has("fort.1: note: of the failures at start-up, a session meets this one first"))
        << c.out;
    // Three notes for the deck, and one for each band file but the four at fault.
    EXPECT_TRUE(c.out.ends_with("kestrel-check: 5 errors, 0 warnings, " +
                                std::to_string(3 + catalogue_units.size() - 4) + " notes\n"))
        << c.out;
}

// Another session in this directory holds the saved line file; a saved line
// file that is a catalogue file under another name; a model file that is
// the saved line file.
TEST(CheckDirectory, FilesThatOneSessionAtATimeOrOneUnitMayHave) {
    Workspace ws;
    write_clean_directory(ws);
    ws.write("inplines.dat", "");
    const int fd = ::open(ws.path("inplines.dat").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // This lock, with 1 and 1 where the test above passes 0 and 0, is the one told as another
    // kestrel session and not merely as another process; the report is 269 for both.
    ASSERT_EQ(set_lock(fd, F_WRLCK, 1, 1), 0);
    const Checked locked = check(ws);
    ::close(fd);
    EXPECT_EQ(locked.status, 1);
    EXPECT_TRUE(locked.has("inplines.dat: error: another kestrel session", "report 269"))
        << locked.out;

    // The locked file makes way for a link. Its target is relative, so it leads to fort.15 in the
    // same directory, and the two names can be told to be one file only by looking past the names.
    std::filesystem::remove(ws.path("inplines.dat"));
    std::filesystem::create_symlink("fort.15", ws.path("inplines.dat"));
    // The model is given the same name as the saved line file, so one run meets both clashes: the
    // saved line file with fort.15, and the model file with the saved line file.
    const Checked linked = check(ws, {"--model", "inplines.dat"});
    EXPECT_EQ(linked.status, 1);
    EXPECT_TRUE(linked.has("inplines.dat: error: the saved line file is the same file as fort.15",
                           "report 30"))
        << linked.out;
    EXPECT_TRUE(linked.has("inplines.dat: error: the model file is the same file as inplines.dat",
                           "report 30"))
        << linked.out;
}

TEST(CheckDirectory, CatalogueFilesNamedByTheEnvironment) {
    Workspace ws;
    write_clean_directory(ws);
    // The file leaves its usual name altogether, so the run can be clean only if FORT16 is
    // followed; the summary then goes by the name in the variable.
    std::filesystem::rename(ws.path("fort.16"), ws.path("band6.lst"));
    ws.set_env("FORT16", "band6.lst");
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(c.has("band6.lst: note: 2 records")) << c.out;
}

// KESTREL_CATALOGUE names the directory of the band files; a FORT<unit>
// that is set still wins, and a missing file is named by the path used.
TEST(CheckDirectory, CatalogueDirectoryNamedByTheEnvironment) {
    Workspace ws;
    write_clean_directory(ws);
    std::filesystem::create_directories(ws.path("catalogue"));
    for (const int unit : catalogue_units) {
        const std::string name = catalogue_file_name(unit);
        std::filesystem::rename(ws.path(name), ws.path("catalogue/" + name));
    }
    std::filesystem::rename(ws.path("catalogue/fort.16"), ws.path("band6.lst"));
    ws.set_env("KESTREL_CATALOGUE", "catalogue");
    ws.set_env("FORT16", "band6.lst");
    Checked c = check(ws);
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(c.has("catalogue/fort.10: note: 2 records")) << c.out;
    EXPECT_TRUE(c.has("band6.lst: note: 2 records")) << c.out;
    ws.unset_env("FORT16");
    c = check(ws, {"550.0", "26"});
    EXPECT_EQ(c.status, 1) << c.out;
    EXPECT_TRUE(c.has("catalogue/fort.16: error: ", "report 29")) << c.out;
}

// ---- Catalogue records --------------------------------------------------------

TEST(CheckCatalogue, EveryUnreadableRecordWithItsFieldAndColumn) {
    Workspace ws;
    write_clean_directory(ws);
    std::string bad = iron_line(450.5).record();
    // Index 30 is column 31. The finding still points to column 25, where the field begins,
    // because the field is converted as a whole.
    bad[30] = 'x';  // inside E, columns 25-36
    std::string short_of_a_column = iron_line(451.5).record();
    // Taking out column 6 moves all that follows one column to the left. The K that stood in
    // column 99 is now in column 98, the last of GAMMAW, which reads "-7.50K" and does not
    // convert.
    short_of_a_column.erase(5, 1);  // the fields after it shift: REF's K lands in GAMMAW
    ws.write("fort.15", catalogue({iron_line(450)}) + bad + "\n" + short_of_a_column + "\n" +
                            catalogue({iron_line(452)}));
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 1);
    EXPECT_TRUE(
        c.has("fort.15:2:25: error: field E (lower-level energy, columns 25-36) \"", "report 64"))
        << c.out;
    EXPECT_TRUE(
        c.has("fort.15:3:93: error: field GAMMAW (van der Waals damping, columns 93-98) \"-7.50K\"",
              "report 64"))
        << c.out;
    EXPECT_TRUE(c.has("fort.15: note: 4 records", "2 errors, 0 warnings")) << c.out;
}

// A band of more records than a lookup examines: the records past the scan
// limit are never read by any lookup, a warning of its own kind.
TEST(CheckCatalogue, ABandBeyondTheScanLimit) {
    Workspace ws;
    write_clean_directory(ws);
    const auto limit = static_cast<std::size_t>(rules::line_catalogue::scan_limit);
    // The limit's records and two more, all but the first blank.
    ws.write("fort.16", catalogue({iron_line(550.0)}) + std::string(limit + 1, '\n'));
    const Checked c = check(ws, {"--format=json"});
    EXPECT_TRUE(c.has("{\"file\":\"fort.16\",\"line\":" + std::to_string(limit + 1) + ",",
                      "\"kind\":\"beyond-scan-limit\""))
        << c.out;
    EXPECT_TRUE(c.has("{\"file\":\"fort.16\"",
                      "\"data\":{\"records\":2,\"scan_limit\":" + std::to_string(limit) + "}"))
        << c.out;
}

TEST(CheckCatalogue, RecordsNoTypedLineCanFindAndRepeats) {
    Workspace ws;
    write_clean_directory(ws);
    // Three quarters of the tolerance below the band and above it: within;
    // one and a half: beyond.
    ws.write("fort.16", catalogue({iron_line(rounded(500 - tolerance * 3 / 4, 4)),
                                   iron_line(rounded(500 - tolerance * 3 / 2, 4)),
                                   iron_line(550.1234), iron_line(550.1234, 22.0),
                                   iron_line(550.1234),  // never the first match
                                   iron_line(rounded(600 + tolerance * 3 / 4, 4))}));
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_FALSE(c.has("fort.16:1:1:")) << c.out;
    EXPECT_TRUE(c.has("fort.16:2:1: warning: wavelength " +
                      decimal(rounded(500 - tolerance * 3 / 2, 4), 1, 4) +
                      " nm lies outside this file's band"))
        << c.out;
    EXPECT_TRUE(
        c.has("fort.16:5:1: note: 1 record repeats the wavelength and species code of an "
              "earlier record (the first: this one, of line 3)"))
        << c.out;
    EXPECT_FALSE(c.has("fort.16:6:")) << c.out;
    EXPECT_TRUE(c.has("fort.16: note: 6 records", "0 errors, 1 warning")) << c.out;
}

// A record is checked as the blank-padded record kestrel reads, whatever
// its length: repeats among records of 160 columns and shorter are found
// as among whole ones, and told once for the file.
TEST(CheckCatalogue, RepeatsAtAnyRecordLengthOneNoteAFile) {
    Workspace ws;
    write_clean_directory(ws);
    const std::string whole = iron_line(550.1234).record();
    const std::string other = iron_line(551.5).record();
    ws.write("fort.16", whole.substr(0, 160) + "\n" + whole.substr(0, 160) + "\n" +
                            whole.substr(0, 150) + "\n" + other.substr(0, 160) + "\n" +
                            other.substr(0, 160) + "\n");
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(
        c.has("fort.16:2:1: note: 3 records repeat the wavelength and species code of an "
              "earlier record (the first: this one, of line 1)"))
        << c.out;
    EXPECT_TRUE(
        c.has("fort.16:3:151: warning: the record ends at column 150, much shorter than "
              "this file's usual 160 columns"))
        << c.out;
}

// Values the deck's cards cannot write (a GAMMAW of 1234.5 in the card's
// six columns with two decimals): the directory check groups their records
// by field; a lookup names the field of the record taken, in its finding
// and its data.
TEST(CheckCatalogue, ValuesTheDeckCannotWriteGroupedByField) {
    Workspace ws;
    write_clean_directory(ws);
    std::string wide = iron_line(550.1234).record();
    wide.replace(92, 6, "1234.5");  // GAMMAW, columns 93-98
    std::string wider = iron_line(552.0).record();
    wider.replace(92, 6, "-999.9");
    ws.write("fort.16", iron_line(549.0).record() + "\n" + wide + "\n" + wider + "\n" +
                            iron_line(553.0).record() + "\n");
    const Checked c = check(ws, {"--format=json"});
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(
        c.has("{\"file\":\"fort.16\",\"line\":2,\"column\":93,\"severity\":\"warning\","
              "\"kind\":\"field-overflow\",\"message\":\"2 records hold a GAMMAW too wide "
              "for the deck's card (6 columns, 2 decimals): the deck writes it as asterisks; "
              "the first \\\"1234.5\\\", lines 2, 3\"",
              "\"data\":{\"field\":\"GAMMAW\",\"records\":2,\"first_lines\":[2,3],"
              "\"value\":\"1234.5\",\"width\":6,\"decimals\":2}"))
        << c.out;
    const Checked l = check(ws, {"--format=json", "550.1234", "26.00"});
    EXPECT_TRUE(
        l.has("{\"file\":\"fort.16\",\"line\":2,\"column\":93,\"severity\":\"warning\","
              "\"kind\":\"field-overflow\"",
              "\"data\":{\"field\":\"GAMMAW\",\"records\":1,\"first_lines\":[2],"
              "\"value\":\"1234.50\""))
        << l.out;
    EXPECT_TRUE(l.has("{\"file\":\"(command line)\"", "\"field_overflow\":[\"GAMMAW\"]}")) << l.out;
}

// Records of one code that one typed wavelength reaches together: the
// lookup takes the first; one note a file, with the largest group.
// The records' energies against their wavelengths: each band file's
// medium, air or vacuum, its energy unit, and the records that fit
// neither; hyperfine components, which share their energies, exempt.
TEST(CheckCatalogue, AirOrVacuumAndEnergyUnitsFromTheRecords) {
    Workspace ws;
    write_clean_directory(ws);
    // `count` records from `from` nm, their upper level set from the
    // wavelength read in air (by the index at 200 nm below it, as the
    // check reads air there) or in vacuum; in cm-1, or in eV.
    enum class Medium { air, vacuum };
    const auto records = [](double from, int count, Medium medium, bool ev = false) {
        std::vector<CatalogueLine> lines;
        for (int k = 0; k < count; ++k) {
            CatalogueLine l = iron_line(from + 1.37 * k);
            l.e = 1000.0 + 731.0 * k;
            const double vacuum = medium == Medium::vacuum ? l.wl
                                  : l.wl >= 200            ? rules::air_to_vacuum(l.wl)
                                                : l.wl * rules::air_refractive_index(200);
            l.ep = l.e + 1e7 / vacuum;
            if (k % 3 == 1) std::swap(l.e, l.ep);  // either level may come first
            if (ev) {
                l.e /= rules::wavenumbers_per_ev;
                l.ep /= rules::wavenumbers_per_ev;
            }
            lines.push_back(l);
        }
        return lines;
    };
    std::vector<CatalogueLine> air = records(610.0, 20, Medium::air);
    // Three records whose energies do not fit, by 50, 3 and 20 cm-1.
    air[3].ep += 50.0;
    air[7].e -= 3.0;
    air[15].ep += 20.0;
    // Three hyperfine components of one transition right after its record,
    // shifted by 0.05 nm, and one of another transition further on.
    const CatalogueLine centre = air[12];
    CatalogueLine far = air[5];
    far.wl += 0.05;
    air.insert(air.begin() + 10, far);
    for (int k = 3; k > 0; --k) {
        CatalogueLine hyperfine = centre;
        hyperfine.wl += 0.05 * k;
        air.insert(air.begin() + 14, hyperfine);
    }
    ws.write("fort.17", catalogue(air));
    ws.write("fort.16", catalogue(records(510.0, 20, Medium::vacuum)));
    ws.write("fort.15", catalogue(records(410.0, 20, Medium::air, true)));
    std::vector<CatalogueLine> neither = records(250.0, 20, Medium::air);
    for (std::size_t k = 0; k < neither.size(); ++k)
        neither[k].ep += 40.0 + 13.0 * static_cast<double>(k);
    ws.write("fort.13", catalogue(neither));
    ws.write("fort.12", catalogue(records(150.0, 20, Medium::air)));
    ws.write("fort.11", catalogue(records(110.0, 20, Medium::vacuum)));
    const Checked c = check(ws);
    EXPECT_TRUE(
        c.has("fort.17: note: WL is in air, as typed wavelengths usually are: the median "
              "residual of |EP - E| against the wavenumber of WL: "))
        << c.out;
    EXPECT_TRUE(
        c.has("fort.17:4: warning: 3 records whose level energies differ from the "
              "wavenumber of WL (in air) by 1.000 cm-1 or more, the first by 50.000 "
              "cm-1 (hyperfine components, which share their energies, exempt)"))
        << c.out;
    EXPECT_TRUE(c.has("fort.16: warning: WL is in vacuum, not air: ",
                      "; here vacuum wavelengths lie 0.1455 nm above air, so a line typed in "
                      "air lies beyond the lookup's tolerance"))
        << c.out;
    EXPECT_TRUE(
        c.has("fort.15: warning: the level energies E and EP read as eV, not cm-1: the "
              "wavenumber of WL is about 80"))
        << c.out;
    EXPECT_FALSE(c.has("fort.15: ", "WL is in")) << c.out;
    EXPECT_TRUE(c.has("fort.13: note: WL reads as neither air nor vacuum: ")) << c.out;
    EXPECT_TRUE(
        c.has("fort.12: warning: WL is in air below 200 nm, where wavelengths are given "
              "in vacuum"))
        << c.out;
    EXPECT_TRUE(c.has("fort.11: note: WL is in vacuum, as wavelengths below 200 nm are")) << c.out;
    EXPECT_FALSE(c.has("fort.16:", "energy")) << c.out;
    // Each file's summary counts its own medium and energy warnings.
    EXPECT_TRUE(c.has("fort.16: note: 20 records, ", "; 0 errors, 1 warning")) << c.out;
    EXPECT_TRUE(c.has("fort.17: note: 24 records, ", "; 0 errors, 1 warning")) << c.out;
    EXPECT_TRUE(c.has("fort.11: note: 20 records, ", "; 0 errors, 0 warnings")) << c.out;
    const Checked json = check(ws, {"--format=json"});
    // 24 records: 4 hyperfine components and the two records whose
    // energies they share exempt.
    EXPECT_TRUE(json.has("{\"file\":\"fort.17\"", "\"kind\":\"wavelength-medium\""));
    EXPECT_TRUE(json.has("{\"file\":\"fort.17\"",
                         "\"data\":{\"medium\":\"air\",\"records\":18,"
                         "\"air_records\":15,\"vacuum_records\":0,"
                         "\"exempt_records\":6,"))
        << json.out;
    EXPECT_TRUE(json.has("{\"file\":\"fort.16\"", "\"data\":{\"medium\":\"vacuum\","));
    EXPECT_TRUE(json.has("{\"file\":\"fort.13\"", "\"data\":{\"medium\":\"unknown\","));
    EXPECT_TRUE(json.has("{\"file\":\"fort.15\"", "\"data\":{\"unit\":\"eV\","));
    EXPECT_TRUE(json.has("{\"file\":\"fort.17\",\"line\":4,",
                         "\"data\":{\"records\":3,\"first_line\":4,\"limit\":1.000}"))
        << json.out;
}

TEST(CheckCatalogue, GroupsOfComponentsOneNoteAFile) {
    Workspace ws;
    write_clean_directory(ws);
    const double apart =
        rules::line_catalogue::tolerance * 0.9;  // two of them lie within twice the tolerance
    ws.write("fort.16",
             catalogue({iron_line(540.0), iron_line(540.0 + apart), iron_line(540.0 + apart, 22.0),
                        iron_line(540.0 + 2 * apart), iron_line(545.0), iron_line(545.0 + apart),
                        iron_line(545.0 + 3 * apart)}));
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(
        c.has("fort.16:1: note: 2 groups of records of one species code that one typed "
              "wavelength reaches together",
              "the largest: 3 records between lines 1 and 4"))
        << c.out;
}

// A list whose wavelengths run up the band twice, as lists joined one after
// the other do: the groups of both runs are found, those of the second
// after the first run's groups have been left behind.
TEST(CheckCatalogue, GroupsFoundInEachRunOfAListThatStartsAgainFromBelow) {
    Workspace ws;
    write_clean_directory(ws);
    const double apart = rules::line_catalogue::tolerance * 0.9;
    const double step = rules::line_catalogue::tolerance * 5;  // beyond the reach of the one before
    std::vector<CatalogueLine> lines;
    for (int run = 0; run < 2; ++run) {
        for (int i = 0; i < 600; ++i) {
            lines.push_back(iron_line(540.0 + step * i));
            if (i == 100 + 300 * run) lines.push_back(iron_line(540.0 + step * i + apart));
        }
    }
    ws.write("fort.16", catalogue(lines));
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(
        c.has("fort.16:101: note: 2 groups of records of one species code that one typed "
              "wavelength reaches together"))
        << c.out;
}

// A sorted list of one code whose records lie closer than the reach but
// not two steps within it: each pair is one group, the pairs across the
// checker's sweeps of its window included.
TEST(CheckCatalogue, GroupsOfPairsAcrossTheSweepsOfTheWindow) {
    Workspace ws;
    write_clean_directory(ws);
    const double step =
        rules::line_catalogue::tolerance * 1.5;  // three quarters of twice the tolerance
    std::vector<CatalogueLine> lines;
    for (int i = 0; i < 600; ++i)
        lines.push_back(iron_line(500.0 + step * i));
    ws.write("fort.16", catalogue(lines));
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(c.has("fort.16:1: note: 300 groups of records of one species code")) << c.out;
}

// One spoiled fort.16 and one finding expected of it. Several rows may use the same file, each to
// look for a different finding in the same output.
struct Damage {
    const char* name;
    std::string file;
    std::string finding;  // the start of the finding's line
    std::string words{};  // and words in it
};

class DamagedFile : public ::testing::TestWithParam<Damage> {};

// The count must be exactly 1, so a fault told again for each record fails as surely as one not
// told. The exit status is not compared, since some rows end in errors and others only in
// warnings.
TEST_P(DamagedFile, IsToldOnceForEachRunOfRecords) {
    const Damage& d = GetParam();
    Workspace ws;
    write_clean_directory(ws);
    ws.write("fort.16", d.file);
    const Checked c = check(ws);
    // One finding a fact, said once.
    EXPECT_EQ(c.lines(d.finding, d.words), 1) << c.out;
}

// Records of the sixteenth band, each with the column of `at` (from 0)
// taken out, or a blank put in.
std::string shifted(int records, std::size_t at, bool missing) {
    std::string file = catalogue({iron_line(510.0)});
    for (int r = 1; r <= records; ++r) {
        const std::string whole = iron_line(510.0 + r).record();
        // `at` counts from 0, so 60 is column 61. Leaving that character out moves the rest of the
        // record to the left; a blank put before it moves the rest to the right. `at` must lie
        // inside the record, or substr() throws.
        file += missing ? whole.substr(0, at) + whole.substr(at + 1)
                        : whole.substr(0, at) + " " + whole.substr(at);
        file += "\n";
    }
    return file + catalogue({iron_line(599.0)});
}

// Empty lines and lines of four blanks take turns, beginning with an empty one, since both kinds
// must count as blank and join in one run.
std::string blanks(int count) {
    std::string lines;
    for (int k = 0; k < count; ++k)
        lines += (k % 2 == 0 ? "" : "    ") + std::string("\n");
    return lines;
}

// Records in the band and beyond it by turns: `beyond` runs of one record.
std::string in_and_out(int beyond) {
    // Records at 650 nm and up belong to another band. One in the band stands before each of them,
    // so they fall on the even lines and each is a run of its own.
    std::string file;
    for (int r = 0; r < beyond; ++r)
        file += catalogue({iron_line(510.0 + r), iron_line(650.0 + r)});
    return file;
}

// Each call begins again at 520 nm, so pieces joined together repeat one another's records and
// bring notes of their own; the rows that use this look only for the shortness. A count of 166
// columns leaves a record whole.
std::string cut(int records, std::size_t columns) {
    std::string file;
    for (int r = 0; r < records; ++r)
        file += iron_line(520.0 + r).record().substr(0, columns) + "\n";
    return file;
}

// Whole records, two cut to 98 columns, a whole one and one cut to 106.
const std::string cut_short =
    cut(5, catalogue_record_width) + cut(2, 98) + cut(1, catalogue_record_width) + cut(1, 106);

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        // REF's K lands in GAMMAW in every record.
        Damage{"AColumnMissingInManyRecords", shifted(40, 60, true),
               "fort.16:2:93: error: lines 2-41 (40 records): field GAMMAW (van der Waals damping, "
               "columns 93-98) does not convert in any of them",
               "report 64"},
        Damage{"TheColumnThatSeemsMissing", shifted(40, 60, true),
               "fort.16:2:", "note: a column seems missing "},
        Damage{"TheColumnThatSeemsExtra", shifted(3, 60, false), "fort.16:2:",
               "note: a column seems extra at column 61: with one column taken out there"},
        Damage{"BlankLinesNamedAsSuch",
               catalogue({iron_line(510.0)}) + blanks(3) + catalogue({iron_line(511.0)}),
               "fort.16:2: warning: lines 2-4 (3 records): blank lines: kestrel reads each as a "
               "record with every field blank, of wavelength 0.0000 nm"},
        Damage{"RecordsCutShort", cut_short,
               "fort.16:6:99: warning: lines 6-7 (2 records): records much shorter than this "
               "file's usual " +
                   std::to_string(catalogue_record_width) +
                   " columns, the first ending at column 98"},
        Damage{"RunsBeyondTheFirstFewOfAKindAreCounted",
               in_and_out(static_cast<int>(rules::FindingRuns::told_per_kind) + 2),
               "fort.16:" + std::to_string(2 * rules::FindingRuns::told_per_kind + 2) +
                   ": warning: 2 more records in 2 more runs from here on have faults of this "
                   "kind (outside-band)"},
        Damage{"ARecordCutShortAlone", cut_short,
               "fort.16:9:107: warning: the record ends at column 106"}),
    RowName());

// ---- The saved line file --------------------------------------------------

const CatalogueLine saved_line = iron_line(550.0);
const std::string entry = saved_entry(550, 12.5, saved_line, 151);

TEST(CheckSavedLines, WhatAReplayPutsIntoTheDeckAndWhereItStops) {
    Workspace ws;
    write_clean_directory(ws);
    ws.write("inplines.dat", entry + "AVER\n" + entry + card("PROF") + entry);
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(c.has("inplines.dat:32: note: replay 1 puts 2 saved entries and 1 AVER card",
                      "stops at this record (\"PROF\")"))
        << c.out;
    EXPECT_TRUE(c.has("inplines.dat: note: replay 2 puts 1 saved entry and 0 AVER cards",
                      "reads to the end of the file"))
        << c.out;
}

// The status is part of the row because the same kind of damage is an error where the first replay
// meets it and only a warning, with status 0, where a later one would.
struct SavedFault {
    const char* name;
    std::string file;
    std::string finding;  // the start of the finding's line
    std::string words;    // and words in it
    int status;
};

class SavedLinesFault : public ::testing::TestWithParam<SavedFault> {};

TEST_P(SavedLinesFault, IsTheEntryAndItsReport) {
    const SavedFault& f = GetParam();
    Workspace ws;
    write_clean_directory(ws);
    ws.write("inplines.dat", f.file);
    const Checked c = check(ws);
    EXPECT_EQ(c.status, f.status) << c.out;
    EXPECT_TRUE(c.has(f.finding, f.words)) << c.out;
}

// Replaces one record, counted from 1, and leaves its line feed, so the records after it keep
// their numbers. The new text may be of another length.
std::string with_value(std::string file, std::size_t record, std::string_view text) {
    std::size_t at = 0;
    // Each turn steps past one line feed: for record 3, two of them. The record must exist,
    // because a search that fails gives npos, and npos + 1 is 0, the start of the file.
    for (std::size_t r = 1; r < record; ++r)
        at = file.find('\n', at) + 1;
    file.replace(at, file.find('\n', at) - at, text);
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedLinesFault,
    ::testing::Values(
        // A line that was not found saves LINE, WLOBS and EW only.
        SavedFault{"NotFoundLineAtTheEnd", entry + "LINE\n   600.0000\n    10.0000\n",
                   "inplines.dat:16: error: the entry at lines 16-18 has 3 of its 15 records",
                   "report 24; remove lines 16-18 to keep the rest", 1},
        SavedFault{"NotFoundLineBeforeAnother", "LINE\n   600.0000\n    10.0000\n" + entry,
                   "inplines.dat:1: error: the entry at lines 1-3 has 3 of its 15 records",
                   "report 64; remove lines 1-3", 1},
        SavedFault{"Asterisks", with_value(entry, 3, " **********"),
                   "inplines.dat:3:1: error: EW \" **********\" does not convert (asterisks",
                   "report 64", 1},
        SavedFault{"AfterTheFirstStopOnlyAWarning", entry + card("PROF") + "LINE\n   600.0000\n",
                   "inplines.dat:17: warning: the entry at lines 17-18 has 2 of its 15 records",
                   "later replay", 0}),
    RowName());

// ---- An existing deck ------------------------------------------------------

TEST(CheckDeck, ASessionThatEndedEarlyAndHowToRunItAgain) {
    Workspace ws;
    write_clean_directory(ws);
    // Velocities typed in m/s overflow their columns; the last line was
    // not found; the deck ends without its closing cards.
    ws.write("fort.1", card("VTUR") + "    1*****\n" + card("PROF") +
                           header_card(12.5, 614.341, "Sun") + card("END"));
    // What an earlier session leaves beside its deck: the backup of the saved lines and the typed
    // answers. The advice below about putting lines back and answering again depends on these two
    // files.
    ws.write("inplines.dat~", "");
    ws.write("kestrel-answers.txt", "Sun\n");
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 1);
    EXPECT_TRUE(c.has("fort.1: error: the deck file exists already", "report 10")) << c.out;
    EXPECT_TRUE(c.has("fort.1:2:6: warning: asterisks in the velocity card")) << c.out;
    EXPECT_TRUE(c.has("fort.1:4: warning: this LINE card has no line data")) << c.out;
    EXPECT_TRUE(c.has("fort.1:5: warning: the deck ends here without its END and STOP cards"))
        << c.out;
    EXPECT_TRUE(c.has("fort.1: note: to run the session again: remove fort.1")) << c.out;
    // Which session made the backup and the transcript cannot be known: the
    // advice shows how to tell before anything is put back.
    EXPECT_TRUE(c.has("fort.1: note: inplines.dat~ holds the saved lines",
                      "need not be the one that left this deck"))
        << c.out;
    // The comparison is advised as well as the move, so that the user can look at the difference
    // before the backup replaces the file.
    EXPECT_TRUE(c.has("fort.1: note: inplines.dat~", "diff inplines.dat~ inplines.dat")) << c.out;
    EXPECT_TRUE(c.has("fort.1: note: inplines.dat~", "mv inplines.dat~ inplines.dat")) << c.out;
    EXPECT_TRUE(c.has("fort.1: note: kestrel-answers.txt is the last terminal session's",
                      "kestrel < kestrel-answers.txt"))
        << c.out;
}

// While a session holds the directory, its deck is not one that ended
// early: nothing is advised.
TEST(CheckDeck, WhileASessionRunsNothingIsAdvised) {
    // The same leftovers as in the test above are here, a deck, a backup and a transcript, so it
    // is the lock that silences the advice and not the lack of something to advise on.
    Workspace ws;
    write_clean_directory(ws);
    ws.write("fort.1", card("VTUR"));
    ws.write("inplines.dat", "");
    ws.write("inplines.dat~", "AVER\n");
    ws.write("kestrel-answers.txt", "Sun\n");
    const int fd = ::open(ws.path("inplines.dat").c_str(), O_RDWR | O_CLOEXEC);
    // The lock that a session holds on its saved line file. It has to last until check() returns,
    // so the descriptor is closed after that.
    ASSERT_EQ(set_lock(fd, F_WRLCK, 1, 1), 0);
    const Checked c = check(ws);
    ::close(fd);
    EXPECT_TRUE(c.has("fort.1: note: a kestrel session is running in this directory")) << c.out;
    EXPECT_FALSE(c.has("fort.1", "ended early")) << c.out;
    EXPECT_FALSE(c.has("fort.1", "remove fort.1")) << c.out;
    EXPECT_FALSE(c.has("fort.1", "mv ")) << c.out;
    EXPECT_FALSE(c.has("fort.1", "kestrel <")) << c.out;
}

TEST(CheckDeck, ACompleteDeckStillStopsTheNextSession) {
    Workspace ws;
    write_clean_directory(ws);
    // PROF and MODEL each have their closing cards, so nothing was cut off. The status is 1 all
    // the same, because a deck that exists stops the next session whether it is complete or not.
    ws.write("fort.1", card("PROF") + card("END") + card("MODEL") + trailer());
    const Checked c = check(ws);
    EXPECT_EQ(c.status, 1);
    EXPECT_TRUE(c.has("fort.1: note: the deck is complete")) << c.out;
    EXPECT_FALSE(c.has("fort.1: note: to run the session again")) << c.out;
}

// ---- The model file ---------------------------------------------------------

TEST(CheckModel, WhatTheCopyWillDo) {
    Workspace ws;
    write_clean_directory(ws);
    std::string model = "TEFF   5777.\nBEGIN ITERATION\n" + std::string(80, 'x') + "12345\n";
    for (int record = 4; record <= 503; ++record)
        model += "R\n";
    ws.write("sun.dat", model);
    const Checked c = check(ws, {"--model", "sun.dat"});
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(c.has("sun.dat:2:1: note: a BEGIN record: left out of the deck")) << c.out;
    // Not in the deck's layout (no GRAVITY), and one record cut: said once.
    EXPECT_TRUE(c.has("sun.dat:3:81: warning: not in the deck's model layout",
                      "it starts \"TEFF   5777.\"; the copy takes it as it stands, and lines "
                      "are compared at theta 1.008; 1 record longer than 80 columns: the copy "
                      "keeps columns 1-80, and a value cut there silently changes: line 3"))
        << c.out;
    const Checked json = check(ws, {"--format=json", "--model", "sun.dat"});
    EXPECT_TRUE(
        json.has("{\"file\":\"sun.dat\",\"line\":3,\"column\":81,", "\"kind\":\"model-layout\""))
        << json.out;
    EXPECT_TRUE(json.has("{\"file\":\"sun.dat\",\"line\":3,",
                         "\"data\":{\"layout\":\"other\",\"long_records\":1}}"))
        << json.out;
    std::string cut = "TEFF   5777.  GRAVITY 4.44000 LTE\n";
    for (int record = 2; record <= 60; ++record)
        cut += std::string(80, ' ') + (record % 2 == 0 ? "1.5\n" : "\n");
    ws.write("cut.dat", cut);
    const Checked grouped = check(ws, {"--model", "cut.dat"});
    EXPECT_EQ(grouped.lines("cut.dat:"), 2) << grouped.out;
    EXPECT_TRUE(
        grouped.has("cut.dat:2:81: warning: in the deck's model layout: TEFF 5777, "
                    "GRAVITY 4.44 (theta 0.872 ",
                    "30 records longer than 80 columns: the copy keeps columns 1-80, and "
                    "a value cut there silently changes: lines 2, 4, 6, 8, 10 and 25 more"))
        << grouped.out;
    EXPECT_TRUE(c.has("sun.dat:501: warning: 3 records from here on are not copied")) << c.out;

    ws.write("empty.dat", "");
    EXPECT_TRUE(
        check(ws, {"--model=empty.dat"}).has("empty.dat: warning: the model file is empty"));
    const Checked missing = check(ws, {"-m", "nowhere.dat"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.has("nowhere.dat: error: the model file cannot be opened", "report 29"))
        << missing.out;
}

// ---- Lookups ---------------------------------------------------------------

TEST(CheckLookup, AFoundLineIsOneLineItsCardsOnlyWhenAskedFor) {
    Workspace ws;
    write_clean_directory(ws);
    const CatalogueLine wanted = iron_line(614.341);
    ws.write("fort.17", catalogue({iron_line(614.341, 22.0), wanted}));
    const std::string found =
        "(command line): note: 614.3415 26.00 is found: fort.17 line 2 (614.3410 nm, code 26.00, "
        "log gf -1.234), after 2 records examined\n";
    const Checked c = check(ws, {"614.3415", "26.00"});
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_EQ(c.out, found + "kestrel-check: 0 errors, 0 warnings, 1 note\n");

    const Checked cards = check(ws, {"--cards", "614.3415", "26.00"});
    // Each card as its own layout has it, without its line feed.
    const FieldValues values = line_data_values(wanted, 151);
    std::string first = card_of(rules::cards::first_line_data_fields, values);
    std::string second = card_of(rules::cards::second_line_data_fields, values);
    first.pop_back();
    second.pop_back();
    EXPECT_EQ(cards.out, found + "fort.17:2: note: \"" + first + "\"\nfort.17:2: note: \"" +
                             second + "\"\nkestrel-check: 0 errors, 0 warnings, 3 notes\n");
}

// The records of the typed code within the tolerance that the lookup does
// not take, from the whole band file, and what their summed gf adds.
TEST(CheckLookup, TheComponentsALookupLeaves) {
    Workspace ws;
    write_clean_directory(ws);
    const double step = rules::line_catalogue::tolerance / 4;
    // One line from four sources (no fractions: duplicates, not summed).
    CatalogueLine lines[] = {iron_line(723.6901), iron_line(723.6901 + step),
                             iron_line(723.6901 + 2 * step), iron_line(723.6901 - step),
                             iron_line(723.6901, 22.0)};
    const double gflogs[] = {-4.238, -3.605, -3.750, -3.143, 0.5};
    for (std::size_t k = 0; k < std::size(lines); ++k) {
        lines[k].gflog = gflogs[k];
        lines[k].x1 = lines[k].x2 = 0;
    }
    // Three hyperfine components of one Ba II line that repeat its log gf
    // with their log fractions in X1 (0.5, 0.3, 0.25: 1.05 in all).
    CatalogueLine barium[] = {iron_line(614.1713, 56.01), iron_line(614.1713 + step, 56.01),
                              iron_line(614.1713 - step, 56.01)};
    const double fractions[] = {-0.301, -0.523, -0.602};
    for (std::size_t k = 0; k < std::size(barium); ++k) {
        barium[k].gflog = -0.030;
        barium[k].x1 = fractions[k];
        barium[k].x2 = 0;
    }
    ws.write("fort.17", catalogue({iron_line(650.0)}) + catalogue({lines[0], lines[1], lines[2]}) +
                            catalogue({iron_line(700.0), lines[3], lines[4]}) + catalogue(barium));
    const Checked c = check(ws, {"723.6901", "26.00"});
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(
        c.has("(command line): note: 723.6901 26.00 is found: fort.17 line 2", "log gf -4.238"))
        << c.out;
    EXPECT_TRUE(
        c.has("(command line): note: 3 more records of code 26.00 within the tolerance "
              "of 723.6901 nm are not taken: fort.17 lines 3 (",
              "; the record taken carries GFLOG -4.238, X1 0.000, X2 0.000; its "
              "transition's log gf is -4.238; 3 records list the same line again "
              "(duplicates, not summed), log gf spread 1.095 dex"))
        << c.out;
    EXPECT_FALSE(c.has("(command line): ", "transitions of code")) << c.out;
    const Checked ba = check(ws, {"614.1713", "56.01"});
    EXPECT_TRUE(ba.has("(command line): warning: 2 more records of code 56.01",
                       "; the record taken carries GFLOG -0.030, X1 -0.301, X2 0.000; its "
                       "transition's 3 components give log gf -0.009 (10^(GFLOG+X1+X2) summed); "
                       "its fractions add up to 1.050, more than 1"))
        << ba.out;
    // A line with no other component is one line.
    EXPECT_EQ(check(ws, {"650", "26"}).lines("(command line)"), 1);
}

// Distinct transitions of the code in the window (level energies that
// differ, or J): ambiguous unless the one taken is stronger than every
// other by a dex; the strength is log gf - theta chi, theta 1.008 without
// a model, else 5040/TEFF of a model in the deck's layout.
TEST(CheckLookup, DistinctTransitionsInTheWindow) {
    struct Case {
        const char* name;
        double other_e;
        double other_xj;
        double other_gflog;
        std::vector<std::string> arguments;
        std::string kind;  // empty: one transition
    };
    // The record taken: log gf -1.234, lower level 12345.678 cm-1 (1.531
    // eV): strength -2.777 at theta 1.008, -2.311 at theta 0.7 (7200 K).
    const Case cases[] = {
        {"EnergiesInEitherOrder", 32345.678, 2.0, -1.234, {}, ""},
        {"AnotherLevelAsStrong", 20000.0, 2.0, -1.234, {}, "warning: 643.2680 26.01 reaches 2 "},
        {"AnotherJ", 12345.678, 1.0, -1.234, {}, "warning: 643.2680 26.01 reaches 2 "},
        {"WeakerByADex", 20000.0, 2.0, -1.534, {}, "note: 643.2680 26.01 reaches 2 "},
        {"WeakerByLessThanADexAtTheModelsTeff",
         20000.0,
         2.0,
         -1.534,
         {"--model", "hot.dat"},
         "warning: 643.2680 26.01 reaches 2 "},
    };
    for (const Case& k : cases) {
        Workspace ws;
        write_clean_directory(ws);
        ws.write("hot.dat", "TEFF   7200.  GRAVITY 4.00000 LTE\nTITLE hot\n");
        CatalogueLine taken = iron_line(643.2680, 26.01);
        CatalogueLine other = iron_line(643.2690, 26.01);
        taken.x1 = taken.x2 = other.x1 = other.x2 = 0;
        other.gflog = k.other_gflog;
        other.xj = k.other_xj;
        if (k.other_e == 32345.678) {
            std::swap(other.e, other.ep);
            std::swap(other.xj, other.xjp);
            other.e += 0.4;
        } else {
            other.e = k.other_e;
        }
        ws.write("fort.17", catalogue({taken, other}));
        std::vector<std::string> arguments = k.arguments;
        arguments.insert(arguments.end(), {"643.2680", "26.01"});
        const Checked c = check(ws, arguments);
        EXPECT_EQ(c.status, 0) << k.name << c.out;
        if (k.kind.empty()) {
            EXPECT_FALSE(c.has("(command line): ", "distinct transitions")) << k.name << c.out;
            continue;
        }
        EXPECT_EQ(c.lines("(command line): " + k.kind,
                          "distinct transitions of code 26.01 within the tolerance: the deck takes "
                          "line 1 (643.2680 nm, lower level 1.531 eV, log gf -1.234, strength "),
                  1)
            << k.name << c.out;
        arguments.insert(arguments.begin(), "--format=json");
        const Checked json = check(ws, arguments);
        const std::string kind =
            k.kind.starts_with("warning") ? "ambiguous-transition" : "several-transitions";
        EXPECT_TRUE(json.has("{\"file\":\"(command line)\"",
                             "\"kind\":\"" + kind +
                                 "\",\"message\":\"643.2680 26.01 reaches 2 distinct transitions"))
            << k.name << json.out;
        EXPECT_TRUE(json.has("{\"file\":\"(command line)\"",
                             "\"data\":{\"transitions\":[{\"file\":\"fort.17\",\"line\":1,"
                             "\"wavelength\":643.2680,\"e_low_ev\":1.531,\"summed_gflog\":-1.234,"
                             "\"strength\":"))
            << k.name << json.out;
        EXPECT_TRUE(json.has("{\"file\":\"(command line)\"",
                             "\"taken\":true},{\"file\":\"fort.17\","
                             "\"line\":2,\"wavelength\":643.2690"))
            << k.name << json.out;
    }
}

// The words typed on the command line and one finding expected of them. Rows may share the same
// words, since one lookup that fails can bring several findings, each tested by itself.
struct Slip {
    const char* name;
    std::vector<std::string> typed;
    std::string finding;
    std::string words{};
};

class NotFound : public ::testing::TestWithParam<Slip> {};

TEST_P(NotFound, TellsTheLikelySlipOrWhatLiesNear) {
    const Slip& s = GetParam();
    Workspace ws;
    write_clean_directory(ws);
    // An iron line in vacuum at 614.5110 nm (614.3410 nm in air), and a
    // titanium line at 614.3410 nm; a barium line, Ba II, at 614.1713 nm
    // in air; CH at 430.0 nm.
    ws.write("fort.17", catalogue({iron_line(614.3410, 22.0), iron_line(614.5110),
                                   iron_line(614.1713, 56.01)}));
    ws.write("fort.16", catalogue({iron_line(520.0), iron_line(521.0)}));
    ws.write("fort.15", catalogue({iron_line(430.0, 106.0), iron_line(431.0, 822.0)}));
    const Checked c = check(ws, s.typed);
    EXPECT_EQ(c.status, 1) << c.out;
    EXPECT_EQ(c.lines(s.finding, s.words), 1) << c.out;
}

// The corrected values can be followed by hand. 5200 angstrom is 520.0 nm, and 6143.410 angstrom
// is 614.3410 nm, which in vacuum is 614.5110 nm, so that row needs two corrections at once. The
// nearest record to 618.0 is 614.5110, 3.4890 nm away. The hundredths of a code give the ion
// stage, 56.01 for Ba II, which is why 56.1 is taken for a slip. The row of counts has two notes,
// the other species and the air wavelength: with a slip found, no nearest record is told.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotFound,
    ::testing::Values(
        Slip{"NotFound",
             {"614.3410", "26.00"},
             "(command line): error: 614.3410 26.00 is not found: the lookup read fort.17",
             "3 records, to its end"},
        Slip{"NearestOfTheTypedCodeWhenNoSlipExplains",
             {"618.0", "26.00"},
             "fort.17:2:1: note: the nearest records of code 26.00: line 2 at 614.5110 nm, 3.4890 "
             "nm away"},
        Slip{"AnotherCodeWithinTheTolerance",
             {"614.3410", "26.00"},
             "fort.17:1:19: note: within the tolerance of 614.3410 nm, but of other species "
             "codes: line 1 (22.00, Ti I); not 26.00"},
        Slip{"AirInAVacuumCatalogue",
             {"614.3410", "26.00"},
             "(command line): note: likely an air wavelength looked up in a catalogue of vacuum "
             "wavelengths: 614.5110 26.00 is found: fort.17 line 2"},
        Slip{"Angstrom",
             {"5200", "26"},
             "(command line): note: likely a wavelength typed in angstrom rather than nm: "
             "520.0000 26 is found: fort.16 line 1"},
        Slip{"AngstromAndAirTogether",
             {"6143.410", "26.00"},
             "(command line): note: likely a wavelength typed in angstrom rather than nm and an "
             "air wavelength looked up in a catalogue of vacuum wavelengths: 614.5110 26.00 is "
             "found: fort.17 line 2"},
        Slip{"SwappedWavelengthAndCode",
             {"26.00", "614.5110"},
             "(command line): note: likely the wavelength and the code typed in each other's "
             "place: 614.5110 26.00 is found"},
        Slip{"DecimalCommaInTheWavelength",
             {"614,5110", "26"},
             "(command line): warning: \"614,5110\" at the wavelength prompt is read as 614 and "
             "\",5110\" is ignored: a decimal point is written 614.5110"},
        Slip{"DecimalCommaLookedUpCorrected",
             {"614,5110", "26"},
             "(command line): note: likely a decimal comma: 614.5110 26 is found"},
        Slip{"SpeciesAsAName",
             {"614.1713", "Ba II"},
             "(command line): note: likely a species written as a name: 614.1713 56.01 is found"},
        Slip{"SpeciesAsANameInTwoWords",
             {"614.1713", "Ba", "II"},
             "(command line): note: likely a species written as a name: 614.1713 56.01 is found"},
        Slip{"SpeciesWithACharge",
             {"614.1713", "Ba+"},
             "(command line): note: likely a species written as a name: 614.1713 56.01 is found"},
        Slip{"StageInTenths",
             {"614.1713", "56.1"},
             "(command line): note: likely a code with the ion stage in tenths"},
        Slip{"AMoleculeByName",
             {"430.0", "CH"},
             "(command line): note: likely a species written as a name: 430.0 106.00 is found"},
        Slip{"NoSlipNoNearestWhenASlipExplains",
             {"614.3410", "26.00"},
             "kestrel-check: 1 error, 0 warnings, 2 notes"},
        Slip{"NotANumber",
             {"614.3x", "26"},
             "(command line): error: \"614.3x\" at the wavelength prompt: kestrel refuses it with "
             "report 59"}),
    RowName());

TEST(CheckLookup, AFileOfMeasuredLinesFromStandardInput) {
    Workspace ws;
    write_clean_directory(ws);
    const Checked c = check(ws, {"--lines", "-"},
                            "# wavelength width code\nPROF\n550.0 12.5 26\n\n551 22\n552 1 26\n"
                            "550.0 0,62 26.00\n551 1.5  22   # a remark\n550.0 3.5 Fe I\n");
    EXPECT_EQ(c.status, 1) << c.out;
    EXPECT_TRUE(c.has("(standard input):3: note: 550.0 26 is found: fort.16 line 1")) << c.out;
    // A row without a width is refused, as kestrel --lines refuses it.
    EXPECT_TRUE(
        c.has("(standard input):5:1: error: expected \"wavelength width code\", found 2 "
              "fields: the width is needed"))
        << c.out;
    EXPECT_TRUE(c.has("(standard input):6: error: 552 26 is not found")) << c.out;
    // A decimal comma is an error naming its column and the value meant.
    EXPECT_TRUE(
        c.has("(standard input):7:7: error: \"0,62\" has a decimal comma (kestrel would "
              "read 0): write 0.62, or give --decimal-comma"))
        << c.out;
    EXPECT_EQ(c.lines("(standard input):8:"), 1) << c.out;
    // A species name is the species.
    EXPECT_TRUE(c.has("(standard input):9: note: 550.0 26.00 is found")) << c.out;
    // Lines before any section header need --velocities, as in kestrel.
    const Checked bare = check(ws, {"--lines", "-"}, "550.0 12.5 26\n");
    EXPECT_TRUE(bare.has("(standard input):1:1: error: a line before any section header"))
        << bare.out;
    const Checked vtur = check(ws, {"--velocities", "1.5", "--lines", "-"}, "550.0 12.5 26\n");
    EXPECT_EQ(vtur.status, 0) << vtur.out;
}

// An answer that holds more than the question reads, and a remark that is
// not a value.
TEST(CheckLookup, TextKestrelIgnoresInAnAnswer) {
    Workspace ws;
    write_clean_directory(ws);
    const Checked c = check(ws, {"550.0 551.0", "26  Fe I: yes"});
    EXPECT_TRUE(
        c.has("(command line): warning: \"550.0 551.0\" at the wavelength prompt is read "
              "as 550.0 and \"551.0\" is ignored: the question reads one value"))
        << c.out;
    EXPECT_EQ(c.lines("(command line): warning:"), 1) << c.out;
}

// A batch table's section headers are read: in an order one pass of the
// dialogue can give, CURV with parameters kestrel reads.
TEST(CheckLookup, ATableWithSectionHeaders) {
    Workspace ws;
    write_clean_directory(ws);
    const Checked good =
        check(ws, {"--lines", "-"}, "PROF\n550.0 12.5 26\nAVER\nAVER\n551 3 22\nCURV 3 -7.5 0.5\n");
    EXPECT_EQ(good.status, 0) << good.out;
    EXPECT_TRUE(good.has("kestrel-check: 0 errors")) << good.out;
    const Checked bad =
        check(ws, {"--lines", "-"}, "CURV 3 -7.5 0.5\n550.0 12.5 26\nPROF\nCURV 3 x 0.5\nAVER 2\n");
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_TRUE(bad.has("(standard input):3:1: error: PROF after CURV")) << bad.out;
    EXPECT_TRUE(bad.has("(standard input):4:1: error: ", "report 59")) << bad.out;
    EXPECT_TRUE(bad.has("(standard input):5:1: error: expected \"AVER\" alone")) << bad.out;
}

// --format=json: one object a finding, with its kind and data, and a last
// object with the counts that tells a line not found from a broken file.
TEST(CheckLookup, FindingsAsJsonLines) {
    Workspace ws;
    write_clean_directory(ws);
    const Checked c = check(ws, {"--format=json", "550.0", "26", "552", "26"});
    EXPECT_EQ(c.status, 1) << c.out;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < c.out.size(); at = end + 1) {
        end = c.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << c.out;
        lines.push_back(c.out.substr(at, end - at));
    }
    ASSERT_GE(lines.size(), 3u) << c.out;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("{") && line.ends_with("}")) << line;
    }
    EXPECT_TRUE(
        c.has("{\"file\":\"(command line)\",\"line\":null,\"column\":null,"
              "\"severity\":\"note\",\"kind\":\"line-found\",\"message\":\"550.0 26 is "
              "found: fort.16 line 1",
              "\"data\":{\"version\":2,\"table\":\"(command line)\",\"line\":null,"
              "\"section\":null,\"wavelength\":\"550.0\",\"width\":null,\"code\":\"26\","
              "\"found\":true,\"record\":{\"file\":\"fort.16\",\"line\":1,"
              "\"wavelength\":550.0000,\"code\":26.00,\"gflog\":-1.234},"
              "\"candidates\":1,\"slip\":null,\"why\":null,\"codes_there\":null,"
              "\"as_typed\":{\"wavelength\":\"550.0\",\"width\":null,\"code\":\"26\"},"
              "\"ep\":null,\"loggf\":null,\"ambiguous\":false,\"transitions\":"
              "[{\"file\":\"fort.16\",\"line\":1,\"wavelength\":550.0000,\"e_low_ev\":1.531,"
              "\"summed_gflog\":-1.534,\"strength\":-3.077,\"taken\":true}],"
              "\"chosen_by\":\"first\",\"field_overflow\":[]}}"))
        << c.out;
    EXPECT_TRUE(c.has("{\"file\":\"(command line)\"", "\"kind\":\"line-not-found\"")) << c.out;
    EXPECT_EQ(lines.back(),
              "{\"summary\":\"kestrel-check\",\"errors\":1,\"warnings\":0,\"notes\":" +
                  std::to_string(lines.size() - 2) +
                  ",\"lines_looked_up\":2,\"lines_not_found\":1}");

    // A catalogue file with an unreadable record is an error with no line
    // not found.
    ws.write("fort.13", std::string(10, ' ') + "x\n");
    const Checked broken = check(ws, {"--format=json"});
    EXPECT_EQ(broken.status, 1) << broken.out;
    EXPECT_TRUE(broken.has("{\"file\":\"fort.13\",\"line\":1,", "\"severity\":\"error\""))
        << broken.out;
    EXPECT_TRUE(broken.has("{\"summary\":\"kestrel-check\",\"errors\":1,",
                           "\"lines_looked_up\":0,\"lines_not_found\":0}"))
        << broken.out;
}

TEST(CheckLookup, TheSameFindingIsToldOnce) {
    Workspace ws;
    write_clean_directory(ws);
    // The same line is asked for twice. Its error and the note that goes with it are each written
    // once, and the counts at the end agree with what was written, not with how often it arose.
    const Checked c = check(ws, {"552", "26", "552", "26"});
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.lines("(command line): error: 552 26 is not found"), 1) << c.out;
    EXPECT_TRUE(c.out.ends_with("kestrel-check: 1 error, 0 warnings, 1 note\n")) << c.out;
}

// Lines looked up together take one read of each band file; each line is
// told exactly as when it is looked up alone, in the order of the list:
// found before and after an unreadable record, stopped by it, not found,
// in another band, in a missing band, and lines that are not looked up.
TEST(CheckLookup, LinesLookedUpTogetherAreToldAsEachAlone) {
    Workspace ws;
    write_clean_directory(ws);
    std::string broken = iron_line(550.5).record();
    broken[30] = 'x';  // in E
    ws.write("fort.16", catalogue({iron_line(550.0), iron_line(550.001, 22.0)}) + broken + "\n" +
                            catalogue({iron_line(551.0), iron_line(550.0)}));
    std::filesystem::remove(ws.path("fort.14"));
    const std::vector<std::string> lines = {"550.0 1 26", "550.0 12.5 22", "551 1 26",  "460 1 26",
                                            "650 1 26",   "382 1 26",      "550 1 2 3", "550 x 26",
                                            "650.0 1 26", "550.001 10 26"};
    std::string list;
    std::string alone;  // the findings of each line looked up alone
    for (std::size_t i = 0; i < lines.size(); ++i) {
        list += lines[i] + "\n";
        const Checked one = check(ws, {"--velocities", "1", "--lines", "-"},
                                  std::string(i, '\n') + lines[i] + "\n");
        alone += one.out.substr(0, one.out.rfind("kestrel-check: "));
    }
    const Checked together = check(ws, {"--velocities", "1", "--lines", "-"}, list);
    EXPECT_EQ(together.status, 1);
    EXPECT_EQ(together.out.substr(0, together.out.rfind("kestrel-check: ")), alone);
    // Every kind of ending is among them.
    EXPECT_TRUE(together.has("(standard input):1: note: 550.0 26 is found")) << together.out;
    EXPECT_TRUE(together.has("fort.16:3:", "report 64")) << together.out;
    EXPECT_TRUE(together.has("(standard input):4: error: 460 26 is not found")) << together.out;
    EXPECT_TRUE(together.has("(standard input):5: note: 650 26 is found")) << together.out;
    EXPECT_TRUE(together.has("fort.14: error: ", "report 29")) << together.out;
}

// A record that does not convert, met before the match, stops the session
// (report 64): its own kind, at the record, with the table line whose
// lookup meets it.
TEST(CheckLookup, AnUnreadableRecordBeforeTheMatchWithTheTableLine) {
    Workspace ws;
    write_clean_directory(ws);
    std::string broken = iron_line(550.5).record();
    broken[30] = 'x';  // in E
    ws.write("fort.16", broken + "\n" + catalogue({iron_line(550.0)}));
    const Checked c = check(ws, {"--format=json", "--velocities", "1.5", "--lines", "-"},
                            "# measured\n550.0 12.5 26\n");
    EXPECT_EQ(c.status, 1);
    EXPECT_TRUE(c.has("{\"file\":\"fort.16\",\"line\":1,", "\"kind\":\"lookup-unreadable-record\""))
        << c.out;
    EXPECT_TRUE(c.has("{\"file\":\"fort.16\",\"line\":1,",
                      "\"data\":{\"wavelength\":\"550.0\",\"code\":\"26\","
                      "\"table\":\"(standard input)\",\"table_line\":2,\"report\":64}"))
        << c.out;
}

TEST(CheckLookup, ABandFileThatIsMissing) {
    Workspace ws;
    write_clean_directory(ws);
    // 382.0 nm belongs to the band of fort.14, so the lookup cannot be made. The error is told of
    // the file, with the report a session would end with.
    std::filesystem::remove(ws.path("fort.14"));
    const Checked c = check(ws, {"382.0", "26"});
    EXPECT_EQ(c.status, 1);
    EXPECT_TRUE(c.has("fort.14: error: ", "report 29")) << c.out;
}

// ---- The command line ------------------------------------------------------

// ---- A dry run of an answers file --------------------------------------------

// The files of a directory with their contents.
std::map<std::string, std::string> contents(const Workspace& ws) {
    // Two such maps are equal only if the same names hold the same bytes, so a file created,
    // removed or changed shows as a difference. Subdirectories are not entered; the directory has
    // to be one of plain files.
    std::map<std::string, std::string> files;
    for (const auto& file : std::filesystem::directory_iterator(ws.dir()))
        files[file.path().filename().string()] = ws.read(file.path().filename().string());
    return files;
}

TEST(CheckAnswers, NamesTheRefusedAnswerAndItsQuestionAndWritesNothing) {
    Workspace ws;
    write_clean_directory(ws);
    ws.write("inplines.dat", found_line_saved_entry);
    ws.write("kestrel-answers.txt", "Sun\n1        VTUR: yes\n1x\n1.5\n");
    const auto before = contents(ws);
    const Checked c = check(ws, {"--answers", "kestrel-answers.txt"});
    EXPECT_EQ(c.status, 1) << c.out;
    EXPECT_TRUE(
        c.has("kestrel-answers.txt:2: note: answer 2, to \"VTUR(bulence)?\": reads \"1\" "
              "and ignores \"        VTUR: yes\""))
        << c.out;
    EXPECT_TRUE(
        c.has("kestrel-answers.txt:3: error: answer 3, to \"Number N of the microturb. "
              "velocities\": \"1x\" is refused: the session would end with report 59"))
        << c.out;
    EXPECT_TRUE(c.has(
        "kestrel-answers.txt:4: note: the session would never read this line, nor any after it"))
        << c.out;
    EXPECT_TRUE(c.has("fort.1: note: the deck would hold 1 card in all: VTUR (0 LINE groups)"))
        << c.out;
    EXPECT_EQ(c.out.find(": warning: "), std::string::npos) << c.out;  // a remark is no slip
    EXPECT_EQ(contents(ws), before);
}

TEST(CheckAnswers, WarnsOfADecimalCommaAndAValueTooMany) {
    Workspace ws;
    write_clean_directory(ws);
    const Checked c = check(ws, {"--answers", "-"}, "Sun\n0\n1\n1\n550 1\n0,62\n");
    EXPECT_TRUE(
        c.has("(standard input):5: warning: \"550 1\" at the wavelength prompt is read as "
              "550 and \"1\" is ignored"))
        << c.out;
    EXPECT_TRUE(
        c.has("(standard input):6: warning: \"0,62\" at the equivalent width prompt is read "
              "as 0 and \",62\" is ignored: a decimal point is written 0.62"))
        << c.out;
    EXPECT_TRUE(
        c.has("(standard input):6: error: the answers end before answer 7, to \"code\": the "
              "session would end with report 24"))
        << c.out;
}

TEST(CheckCommandLine, HelpVersionAndUsageErrors) {
    // No band files are written: help, version and usage errors must be answered before the
    // directory is looked at, or its missing files would show in the output.
    Workspace ws;
    const Checked help = check(ws, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: kestrel-check [OPTION]...")) << help.out;
    const Checked version = check(ws, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("kestrel-check ")) << version.out;

    // In turn: a wavelength without its code, an unknown option, an option without its value, a
    // value the option does not take, and options that cannot be combined. Status 2 sets these
    // apart from the 1 of a check that found errors, and standard output stays empty.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"614.3"},
                                                  {"--frobnicate"},
                                                  {"--model"},
                                                  {"--color=pink"},
                                                  {"--lines", "x", "614", "26"},
                                                  {"--answers"},
                                                  {"--answers", "a", "--lines", "b"}}) {
        const Checked c = check(ws, wrong);
        EXPECT_EQ(c.status, 2) << wrong.front();
        EXPECT_EQ(c.out, "");
        EXPECT_TRUE(c.err.starts_with("kestrel-check: ")) << c.err;
        EXPECT_NE(c.err.find("Usage: kestrel-check"), std::string::npos) << c.err;
    }
}

TEST(CheckCommandLine, ColourOnlyWhenAskedForOffATerminal) {
    Workspace ws;
    write_clean_directory(ws);
    EXPECT_EQ(check(ws).out.find('\033'), std::string::npos);
    // The escape sequence must stand directly before the word, so it is the severity that is
    // coloured and not the whole line.
    EXPECT_NE(check(ws, {"--color=always"}).out.find("\033[1;36mnote:"), std::string::npos);
}

// The progress line of a large file, on a terminal that shows the findings
// too: wiped before each finding, so that no finding is written after
// "reading fort.17: 50%" on its line, and drawn again after it.
TEST(CheckProgress, IsWipedBeforeEachFindingOnATerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(terminal, &settings), 0);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as written
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &settings), 0);

    std::fflush(stderr);
    const int saved_error = ::dup(STDERR_FILENO);
    ASSERT_GE(saved_error, 0);
    ASSERT_EQ(::dup2(terminal, STDERR_FILENO), STDERR_FILENO);
    {
        rules::Findings findings(stderr, false);
        const std::uint64_t size = 2 * rules::Progress::large_file;
        rules::Progress progress("fort.17", size, findings);
        progress.at(size / 2);
        findings.note({"fort.17", 3, 0}, "a finding");
        progress.at(size - 1);
    }
    std::fflush(stderr);
    ::dup2(saved_error, STDERR_FILENO);
    ::close(saved_error);
    ::close(terminal);

    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(got));
    ::close(master);
    const std::string line = "\rkestrel-check: reading fort.17: ";
    EXPECT_EQ(shown, line + "0%" + line + "50%\r\033[Kfort.17:3: note: a finding\n" + line +
                         "99%\r\033[K");
}

// Gives the first group of each match, in the order of the text, so a pattern passed here must
// have a group. A default iterator marks the end.
std::vector<std::string> all_matches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        found.push_back((*it)[1].str());
    return found;
}

// kestrel-check(1) lists the identifier of every kind of finding, in the
// order the code names them, and no other.
TEST(CheckManual, ListsEveryKindOfFinding) {
    const std::string header = read_file(KESTREL_FINDINGS_HEADER);
    const std::size_t from = header.find("namespace kinds {");
    const std::size_t to = header.find("}  // namespace kinds");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::vector<std::string> in_code = all_matches(
        header.substr(from, to - from), std::regex(R"re(std::string_view \w+ = "([a-z-]+)";)re"));

    const std::string manual = read_file(KESTREL_CHECK_MANUAL);
    const std::size_t list = manual.find("The kinds are:\n");
    ASSERT_NE(list, std::string::npos);
    const std::string listed = manual.substr(list, manual.find("\n.PP", list) - list);
    std::vector<std::string> in_manual = all_matches(listed, std::regex(R"(\n\.BR? ([a-z\\-]+))"));
    for (std::string& kind : in_manual)
        kind = std::regex_replace(kind, std::regex(R"(\\-)"), "-");

    EXPECT_GT(in_code.size(), 20u);
    EXPECT_EQ(in_manual, in_code);
}

}  // namespace
}  // namespace kestrel::testing
