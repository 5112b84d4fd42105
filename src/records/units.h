// Units: the small numbers kestrel names its files by.
//
// The unit table binds each unit to one open file with one sequential
// position; reads and writes take whole records there. An opening returns
// its verdict; every failure after it ends the run with its numbered
// report, so no other operation here returns an error: the one outcome a
// caller branches on is the end of a file, met by the reads that ask for
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/answers.h"
#include "records/layout.h"
#include "records/opening.h"
#include "records/reports.h"
#include "records/run_end.h"

namespace kestrel::records {

// The console units, as reports number them.
inline constexpr int console_input = console_input_unit;
inline constexpr int console_output = console_output_unit;

// A line longer than this is no line of a text file (an endless device, a
// binary file given by mistake): its read ends with report 39.
inline constexpr std::uint64_t longest_line = 2147483647;  // 2^31 - 1 characters

// Prepares the record layer once at start-up: the signal reports, report 98
// for a failed allocation, the finish of the unit table at every end of the
// run, and the environment's choice of buffered writes. The arguments are
// kept, unused.
void start_record_layer(int argc, char** argv);

// Opens `unit` on the file `name`, or, with no name, on the file that the
// environment variable FORT<unit> names, else fort.<unit> in the working
// directory, by the rules of open_file (records/opening.h). `status` is
// "old", "new" or "unknown" (any case, trailing blanks dropped). The unit
// stands at its first record; or the opening's verdict, the unit closed.
[[nodiscard]] std::optional<Verdict> open_unit(int unit, std::optional<std::string_view> name,
                                               std::string_view status, OpenSettings settings = {});

// True when `unit_a` and `unit_b` are both open, on one file: the same
// device and inode, whatever names they were opened by.
bool same_file(int unit_a, int unit_b);

// A regular file open on `unit`: its path and its descriptor, for a
// reader of its own that reads by position (RecordFile::read_by_position)
// and so neither moves the unit nor closes a descriptor of its file (which
// would drop the unit's lock). None when the unit is not open on one.
struct UnitFile {
    std::string_view path;
    int fd = -1;
};
std::optional<UnitFile> regular_unit_file(int unit);

// The full path of the file `unit` is open on; empty when it is not open.
std::string_view unit_path(int unit);

// Moves `unit` back to its first record.
void rewind_unit(int unit);

// Closes `unit`; its file stays.
void close_unit(int unit);

// When the console input is a terminal, keeps every line read from it in
// the file `name` of the working directory as it is now, whatever it is
// called later (ConsoleInput::keep_transcript).
void keep_console_transcript(std::string_view name);

// The console input, where every answer is read (records/answers.h:
// parse_free_form(console(), items), parse_whole_line).
LineSource& console();

namespace detail {
// The next record of `unit`, valid until the next operation on it: the
// line without its line end, held to its first max_record_length columns
// (no layout reads further; the rest is read past). At the end of the
// file: false when the caller has an end-of-file branch, else report 24.
bool next_record(int unit, bool end_branch, std::string_view& record);
// Hands one finished record to `unit` (the console output included).
void put_record(int unit, std::string_view record, bool line_end);
}  // namespace detail

// For a scan that looks at each record before it converts it: the next
// record of `unit` as text, valid until the next operation on the unit;
// false at the end of the file.
inline bool read_text_or_end(int unit, std::string_view& record) {
    return detail::next_record(unit, true, record);
}

// The text read ahead on `unit` and not yet read: the lines after the
// record read last, the last of them perhaps not whole (empty when none is
// waiting). The read_slack bytes past it may be read (records/read_block.h).
// Valid until the next operation on the unit.
std::string_view read_ahead(int unit);
// The first `bytes` of read_ahead(unit), whole lines, read as records.
void take_read_ahead(int unit, std::size_t bytes);

// A unit as a reader for a scan that takes the lines read ahead many at a
// time (rules/catalogue_scan.h): what it takes is told to the unit at
// once before any other operation on it, and when the reader goes.
class UnitLines {
public:
    explicit UnitLines(int unit) : unit_(unit) {}
    UnitLines(const UnitLines&) = delete;
    UnitLines& operator=(const UnitLines&) = delete;
    ~UnitLines() { settle(); }

    std::string_view ahead() {
        settle();
        return read_ahead(unit_);
    }
    void take(std::size_t bytes) { taken_ += bytes; }
    bool next(std::string_view& record) {
        settle();
        return read_text_or_end(unit_, record);
    }

private:
    void settle() {
        if (taken_ == 0) return;
        take_read_ahead(unit_, taken_);
        taken_ = 0;
    }
    int unit_;
    std::size_t taken_ = 0;  // of read_ahead, not yet told to the unit
};

// Writes one record already formatted (by format_records) to `unit`, as
// write_record writes each of its records.
inline void write_text_record(int unit, std::string_view record, bool line_end) {
    detail::put_record(unit, record, line_end);
}

}  // namespace kestrel::records
