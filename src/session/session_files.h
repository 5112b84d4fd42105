// What a session reads and writes besides its answers, by unit number: the
// deck (unit 1), the saved line file (unit 2), the catalogue files (one a
// band) and the model file (unit 3), and the prompts it shows. kestrel
// gives a session its real units; a dry run gives it files only read, and
// keeps the deck in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/layout.h"
#include "records/reports.h"
#include "records/verdict.h"
#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"

namespace kestrel::session {

using namespace rules;

// A file's rule that ends the session: its report, unit and file
// (records/verdict.h).
using UnitFailure = records::Verdict;

class SessionFiles {
public:
    virtual ~SessionFiles() = default;

    // Opens the deck, the saved line file and every catalogue file, at the
    // start of the session.
    virtual std::optional<UnitFailure> open_session_files() = 0;

    // Shows one record of a prompt (line_end false: the answer follows on
    // the same line).
    virtual void show(std::string_view record, bool line_end) = 0;

    // Writes one record to the deck or the saved line file, where that
    // file stands.
    virtual void write(int unit, std::string_view record, bool line_end) = 0;

    // The next record of the saved line file or the model file, valid until
    // the next call; false at its end.
    virtual bool read(int unit, std::string_view& record) = 0;

    // Looks the typed line up in the catalogue file `unit` from where it
    // stands, as scan_catalogue does: `line` holds the record that matched,
    // `counter` counts the records examined.
    virtual ScanEnd look_up(int unit, const TypedLine& typed, line_catalogue::Line& line,
                            std::int32_t& counter) = 0;

    // Moves the catalogue file `unit` back to its first record.
    virtual void rewind(int unit) = 0;

    // Opens the model file by the name typed, and closes it after its copy.
    virtual std::optional<UnitFailure> open_model(std::string_view name) = 0;
    virtual void close_model() = 0;

    // The failure of the last lookup, or of the first write to the saved
    // line file (its backup), for files that hold one as a value (a dry
    // run's) rather than ending the run with it: given once.
    virtual std::optional<UnitFailure> take_failure() { return std::nullopt; }
};

// Writes the records of `layout` from `variables` to `unit` of `files`.
template <class... Items, class... Variables>
void write_to(SessionFiles& files, int unit, const records::Layout<Items...>& layout,
              const Variables&... variables) {
    records::format_records([&files, unit](std::string_view record,
                                           bool line_end) { files.write(unit, record, line_end); },
                            layout, variables...);
}

// Shows a prompt's records.
template <class... Items>
void show_prompt(SessionFiles& files, const records::Layout<Items...>& prompt) {
    records::format_records(
        [&files](std::string_view record, bool line_end) { files.show(record, line_end); }, prompt);
}

}  // namespace kestrel::session
