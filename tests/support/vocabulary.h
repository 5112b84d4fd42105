// The words the end-to-end tests are written in: cards, catalogue lines,
// saved line file records, the prompts, the closing cards and the reports,
// and the small dialogues and files most tests start from. Expected numbers
// are printed here with the C library's exact fixed-point conversion of the
// single-precision value, independently of kestrel's own field editing.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "kestrel_process.h"
#include "rules/bands.h"
#include "rules/cards.h"
#include "rules/catalogue.h"

namespace kestrel::testing {

// ---- Fields -----------------------------------------------------------------

// `text` cut or blank-filled to `width` columns, left-justified.
inline std::string columns(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, std::min(text.size(), width)));
    field.resize(width, ' ');
    return field;
}

// `field` as a field of `width` columns: asterisks when it is wider.
inline std::string fitted(std::string field, int width) {
    if (field.size() > static_cast<std::size_t>(width)) {
        return std::string(static_cast<std::size_t>(width), '*');
    }
    return field;
}

// A real as kestrel holds it (single precision) in `width` columns with
// `decimals` decimals, right-justified; asterisks when it does not fit.
inline std::string fixed(double value, int width, int decimals) {
    const auto stored = static_cast<float>(value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals,
                  stored == 0.0f ? 0.0 : static_cast<double>(stored));
    return fitted(buffer, width);
}

// A decimal number as typed into a catalogue file: `value` printed with
// `decimals` decimals in `width` columns, before any single-precision
// rounding.
inline std::string decimal(double value, int width, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
    return buffer;
}

// `value` rounded to `places` decimals: a wavelength placed relative to a
// rule, as a catalogue with that many decimals can hold it.
inline double rounded(double value, int places) {
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

// An integer in `width` columns, right-justified; asterisks when it does
// not fit.
inline std::string integer(long long value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%*lld", width, value);
    return fitted(buffer, width);
}

// ---- The deck -----------------------------------------------------------------

// A card of the deck: the text blank-padded (or cut) to 80 columns, then a
// line feed.
inline std::string card(std::string_view text) {
    return columns(text, 80) + "\n";
}

// The last two cards of a deck whose run ended at the stop question.
inline std::string short_ending() {
    return card("END") + card("STOP");
}

// The last six cards of a deck with the normal ending.
inline std::string trailer() {
    return card("MOLECULES ON") + card("READ MOLECULES") + card("OPACITY ON HLINES") +
           card("BEGIN") + card("END") + card("STOP");
}

// ---- The catalogue --------------------------------------------------------------

// Every catalogue unit, one per band, lowest band first, as kestrel's rules
// hold them; and the default name of a unit's file.
inline constexpr auto catalogue_units = [] {
    std::array<int, std::size(rules::line_catalogue::bands)> units{};
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = rules::line_catalogue::bands[i].unit;
    return units;
}();
inline std::string catalogue_file_name(int unit) {
    return "fort." + std::to_string(unit);
}

// The largest difference between a typed wavelength and a catalogue's that
// still matches, nm.
inline constexpr double tolerance = rules::line_catalogue::tolerance;

// The columns of a whole catalogue record.
inline constexpr std::size_t catalogue_record_width = rules::line_catalogue::record_width;

// One line of the catalogue, a whole record, formatted from its values.
struct CatalogueLine {
    double wl = 0;
    double gflog = 0;
    double code = 0;
    double e = 0;
    double xj = 0;
    std::string label{};
    double ep = 0;
    double xjp = 0;
    std::string labelp{};
    double gammar = 0;
    double gammas = 0;
    double gammaw = 0;
    std::string ref{};
    int nblo = 0;
    int nbup = 0;
    int iso1 = 0;
    double x1 = 0;
    int iso2 = 0;
    double x2 = 0;
    std::string other1{};
    std::string other2{};
    int lande = 0;
    int landeg = 0;
    int isoshift = 0;
    double alpha = 0;

    // The record as the catalogue holds it, without its line end.
    std::string record() const {
        return decimal(wl, 11, 4) + decimal(gflog, 7, 3) + decimal(code, 6, 2) + decimal(e, 12, 3) +
               decimal(xj, 5, 1) + " " + columns(label, 10) + decimal(ep, 12, 3) +
               decimal(xjp, 5, 1) + " " + columns(labelp, 10) + decimal(gammar, 6, 2) +
               decimal(gammas, 6, 2) + decimal(gammaw, 6, 2) + columns(ref, 4) + integer(nblo, 2) +
               integer(nbup, 2) + integer(iso1, 3) + decimal(x1, 6, 3) + integer(iso2, 3) +
               decimal(x2, 6, 3) + columns(other1, 10) + columns(other2, 10) + integer(lande, 5) +
               integer(landeg, 5) + integer(isoshift, 6) + decimal(alpha, 6, 3);
    }
};

// A catalogue file of the given lines, each with its line end.
inline std::string catalogue(std::span<const CatalogueLine> lines) {
    std::string file;
    for (const CatalogueLine& line : lines)
        file += line.record() + "\n";
    return file;
}
inline std::string catalogue(std::initializer_list<CatalogueLine> lines) {
    return catalogue(std::span<const CatalogueLine>(lines.begin(), lines.size()));
}

// An iron line (code 26.00 unless said otherwise) at `wavelength`, with a
// value in every field.
inline CatalogueLine iron_line(double wavelength, double code = 26.00) {
    return {.wl = wavelength,
            .gflog = -1.234,
            .code = code,
            .e = 12345.678,
            .xj = 2.0,
            .label = "a5D",
            .ep = 32345.678,
            .xjp = 3.0,
            .labelp = "z5F",
            .gammar = 8.0,
            .gammas = -5.0,
            .gammaw = -7.5,
            .ref = "K88",
            .nblo = 1,
            .nbup = 2,
            .iso1 = 56,
            .x1 = -0.1,
            .iso2 = 57,
            .x2 = -0.2,
            .other1 = "o1",
            .other2 = "o2",
            .lande = 100,
            .landeg = 200,
            .isoshift = 300,
            .alpha = 0.25};
}

// ---- Cards built from their layouts -------------------------------------------

// What a test gives a field of a card, by the field's name: a number, or
// the text of a text field; or `columns`, the field's columns exactly as
// the test expects them. A field given nothing is zero or blank, as
// kestrel's variables start.
struct FieldValue {
    double number = 0;
    std::string text{};
    std::optional<std::string> columns{};
};
using FieldValues = std::map<std::string, FieldValue, std::less<>>;

// One field of a card's table in its columns: the number printed by the
// C library in the field's width and decimals, the text cut or
// blank-filled to its width.
template <class Item, class Member>
std::string field_columns(const records::FieldDescriptor<Item, Member>& field,
                          const FieldValues& values) {
    const auto given = values.find(field.name);
    const FieldValue value = given != values.end() ? given->second : FieldValue{};
    if constexpr (std::is_same_v<Item, records::BlankRun>) {
        return std::string(static_cast<std::size_t>(field.item.count), ' ');
    } else {
        if (value.columns) return *value.columns;
        if constexpr (std::is_same_v<Item, records::RealField>) {
            return fixed(value.number, field.item.width, field.item.decimals);
        } else if constexpr (std::is_same_v<Item, records::IntegerField>) {
            return integer(static_cast<long long>(value.number), field.item.width);
        } else {
            static_assert(std::is_same_v<Item, records::TextField>, "a card of fixed columns");
            return columns(value.text, static_cast<std::size_t>(field.item.width));
        }
    }
}

// A card of the deck built from its table of field descriptors
// (rules/cards.h): every field in the columns the table gives it, with the
// value `values` give it, then a line feed. Only the table says where a
// field stands: a field added to a card changes the cards built here too.
template <class Table>
std::string card_of(const Table& table, const FieldValues& values) {
    return std::apply([&](const auto&... fields) { return (field_columns(fields, values) + ...); },
                      table) +
           "\n";
}

// The columns of field `name` of a card built from `table` (its line feed
// or not).
template <class Table>
std::string field_of(std::string_view card, const Table& table, std::string_view name) {
    std::size_t at = 0;
    std::string found;
    std::apply(
        [&](const auto&... fields) {
            (
                [&] {
                    const std::size_t width =
                        field_columns(fields, FieldValues{}).size();  // as the table has it
                    if (fields.name == name) found = std::string(card.substr(at, width));
                    at += width;
                }(),
                ...);
        },
        table);
    return found;
}

// ---- Line cards and saved line file records ---------------------------------------

// The LINE header card: EW before the wavelength, then the star name.
inline std::string header_card(double ew, double wlobs, std::string_view star) {
    return card_of(rules::cards::line_header_fields, {{"CARD", {.text = "LINE"}},
                                                      {"EW", {.number = ew}},
                                                      {"WLOBS", {.number = wlobs}},
                                                      {"STAR", {.text = std::string(star)}}});
}

// The fields of the line-data cards of a line with the fields of `line`,
// by their names.
inline FieldValues line_data_values(const CatalogueLine& line, int nelion) {
    return {{"WL", {.number = line.wl}},
            {"GFLOG", {.number = line.gflog}},
            {"XJ", {.number = line.xj}},
            {"E", {.number = line.e}},
            {"XJP", {.number = line.xjp}},
            {"EP", {.number = line.ep}},
            {"CODE", {.number = line.code}},
            {"LABEL", {.text = line.label}},
            {"LABELP", {.text = line.labelp}},
            {"NELION", {.number = static_cast<double>(nelion)}},
            {"GAMMAR", {.number = line.gammar}},
            {"GAMMAS", {.number = line.gammas}},
            {"GAMMAW", {.number = line.gammaw}},
            {"REF", {.text = line.ref}},
            {"NBLO", {.number = static_cast<double>(line.nblo)}},
            {"NBUP", {.number = static_cast<double>(line.nbup)}},
            {"ISO1", {.number = static_cast<double>(line.iso1)}},
            {"X1", {.number = line.x1}},
            {"ISO2", {.number = static_cast<double>(line.iso2)}},
            {"X2", {.number = line.x2}},
            {"OTHER1", {.text = line.other1}},
            {"OTHER2", {.text = line.other2}},
            {"LANDE", {.number = static_cast<double>(line.lande)}},
            {"LANDEG", {.number = static_cast<double>(line.landeg)}},
            {"ISOSHIFT", {.number = static_cast<double>(line.isoshift)}},
            {"ALPHA", {.number = line.alpha}}};
}

// The first and second line-data cards of a line with the fields of
// `line`: a lookup's cards carry the catalogue's values, a replay's the
// saved ones with the observed wavelength as `wl`.
inline std::string line_data_cards(const CatalogueLine& line, int nelion) {
    const FieldValues values = line_data_values(line, nelion);
    return card_of(rules::cards::first_line_data_fields, values) +
           card_of(rules::cards::second_line_data_fields, values);
}

// What a saved line file keeps of a line (the rest starts blank or zero
// when it is replayed).
inline CatalogueLine saved_fields_of(const CatalogueLine& line) {
    return {.wl = line.wl,
            .gflog = line.gflog,
            .code = line.code,
            .e = line.e,
            .xj = line.xj,
            .ep = line.ep,
            .xjp = line.xjp,
            .gammar = line.gammar,
            .gammas = line.gammas,
            .gammaw = line.gammaw,
            .ref = line.ref,
            .alpha = line.alpha};
}

// The three records a line entry saves before its lookup.
inline std::string saved_entry_start(double wlobs, double ew) {
    return "LINE\n " + fixed(wlobs, 10, 4) + "\n " + fixed(ew, 10, 4) + "\n";
}

// The fifteen records of a saved entry for a line found with the values
// of `line`.
inline std::string saved_entry(double wlobs, double ew, const CatalogueLine& line, int nelion) {
    return saved_entry_start(wlobs, ew) + " " + fixed(line.gflog, 10, 4) + "\n" +
           columns(line.ref, 4) + "\n " + fixed(line.xj, 10, 4) + "\n " + fixed(line.e, 12, 3) +
           "\n " + fixed(line.xjp, 10, 4) + "\n " + fixed(line.ep, 12, 3) + "\n " +
           fixed(line.code, 10, 4) + "\n " + integer(nelion, 5) + "\n " +
           fixed(line.gammar, 10, 4) + "\n " + fixed(line.gammas, 10, 4) + "\n " +
           fixed(line.gammaw, 10, 4) + "\n" + fixed(line.alpha, 6, 3) + "\n";
}

// ---- The prompts ----------------------------------------------------------------

// Prompts shown one after another, as a piped run prints them.
inline std::string shown(std::initializer_list<std::string_view> prompts) {
    std::string out;
    for (const std::string_view p : prompts)
        out += p;
    return out;
}

// The prompts, as kestrel shows them.
namespace prompt {
inline constexpr std::string_view star = "   star name  ";
inline constexpr std::string_view vtur = "   VTUR(bulence)? (yes=1/no=0)  ";
inline constexpr std::string_view count = "   Number N of the microturb. velocities (NMAX=3):  ";
inline constexpr std::string_view velocities = "   Type the values of the N microturb. velocities ";
inline constexpr std::string_view saved = "   Is some line file already existing?(yes=1/no=0) ";
inline constexpr std::string_view prof = "   PROF(ile)? (yes=1/no=0)   ";
inline constexpr std::string_view aver = "   AVER(age)? (yes=1/no=0)  ";
inline constexpr std::string_view curv = "   CURV(e)? (yes=1/no=0)   ";
inline constexpr std::string_view curv_parameters = "   type nablog,minlog,dablog\n";
inline constexpr std::string_view line = "   LINE ? (yes=1/no=0)   ";
inline constexpr std::string_view end_of_data = "   end of data for the lines? (yes=1/no=0)  ";
inline constexpr std::string_view stop = "   stop ? (yes=1/no=0)  ";
inline constexpr std::string_view wavelength = "   wavelength (in Nm: es. 4000A=400.0 Nm):  ";
inline constexpr std::string_view width = "   equivalent width (in Pm: es. 200 mA=20.0 Pm):  ";
inline constexpr std::string_view code = "   code   ";
inline constexpr std::string_view model = "\n\n\n   type the name of the model file ";

// The VTUR section with its velocities, up to the saved-line-file question.
inline const std::string vtur_block = shown({vtur, count, velocities, saved});
// The three questions of a line entry.
inline const std::string line_entry = shown({wavelength, width, code});
}  // namespace prompt

// ---- The dialogue most tests start from -----------------------------------------

// The catalogue of the dialogues below: empty files but for fort.16, where
// the line at 500.1234 nm comes after two lines that do not match it.
inline void write_catalogue_with_found_line(const Workspace& ws) {
    write_empty_catalogue(ws);
    ws.write("fort.16",
             catalogue({iron_line(500.2), iron_line(500.1234, 26.01), iron_line(500.1234)}));
}

// LINE answered yes, then that line's wavelength, width and code.
inline const std::string found_line_answers = "1\n500.1234\n12.5\n26.00\n";

// The three deck cards of that line, for the star "Sun".
inline const std::string found_line_cards =
    header_card(12.5, 500.1234, "Sun") + line_data_cards(iron_line(500.1234), 151);

// The 15 records that the line leaves in the saved line file.
inline const std::string found_line_saved_entry =
    "LINE\n   500.1234\n    12.5000\n    -1.2340\nK88 \n     2.0000\n    12345.678\n"
    "     3.0000\n    32345.678\n    26.0000\n   151\n     8.0000\n    -5.0000\n    -7.5000\n"
    " 0.250\n";

// The cards a replay of that saved entry gives at the start of a run: the
// fields that are not saved are still blank or zero.
inline const std::string replayed_cards =
    header_card(12.5, 500.1234, "Sun") + line_data_cards(saved_fields_of(iron_line(500.1234)), 151);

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
    card("TEFF   5777.  GRAVITY 4.44") + card("READ DECK6 72") + trailer();

// ---- Reports ----------------------------------------------------------------------

// The full path of `name` in the workspace, as kestrel records it.
inline std::string full_path(const Workspace& ws, std::string_view name) {
    return (std::filesystem::canonical(ws.dir()) / name).string();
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

// ---- Files ------------------------------------------------------------------------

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

// ---- Tables of cases --------------------------------------------------------------

// The test name of a table row: its `name` member.
struct RowName {
    template <class Info>
    std::string operator()(const Info& row) const {
        return row.param.name;
    }
};

// ---- Locks ------------------------------------------------------------------

// Sets a lock of `type` on `fd` from `start` for `length` bytes (0: to the
// end of the file), without waiting; the errno of a refusal, or 0.
inline int set_lock(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

// The lock another process holds on `fd`'s file that would refuse one of
// `type` over the whole file; l_type is F_UNLCK when there is none.
inline struct flock lock_held(int fd, short type) {
    struct flock probe {};
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) != 0) probe.l_type = -1;
    return probe;
}

// The devices of the system (/dev/zero, /dev/full, ...) are one file for
// every process: a kestrel that takes one as its saved line file locks it
// against every other run that opens it, in any test running beside it. A
// test that gives kestrel such a device holds this while kestrel runs, so
// that such tests take turns: a lock with flock on one file in the system's
// directory for temporary files, for the tests of every checkout and user.
// The descriptor that holds it, or -1 where it cannot be had.
inline int hold_system_devices() {
    const std::filesystem::path name =
        std::filesystem::temp_directory_path() / "kestrel-tests-system-devices.lock";
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ::fchmod(fd, 0666);  // for a run as another user after this one; may fail
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

// The same for the length of a scope.
class SystemDevicesHeld {
public:
    SystemDevicesHeld() : fd_(hold_system_devices()) {}
    ~SystemDevicesHeld() {
        if (fd_ >= 0) ::close(fd_);
    }
    SystemDevicesHeld(const SystemDevicesHeld&) = delete;
    SystemDevicesHeld& operator=(const SystemDevicesHeld&) = delete;

private:
    int fd_;
};

}  // namespace kestrel::testing
