// The scan of a lookup: the records of one catalogue file read from where
// it stands until one matches the typed line, at most the scan limit of
// them. kestrel scans a unit; its checker scans a file the same way, and
// scans once for many lines where it looks them up together.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "rules/catalogue.h"
#include "rules/wavelength_window.h"
#include "records/plain_fields.h"

namespace kestrel::deck {

// The line a lookup looks for.
struct TypedLine {
    float wavelength;  // WLOBS
    float code;        // CODE1
};

// Which numeric fields of a catalogue record are plain: a record whose
// numeric fields all are converts, field by field, when it is needed.
inline constexpr auto plain_record = records::plain_check(catalogue::record);

// The columns a record is examined in: up to the last numeric field.
inline constexpr std::size_t examined_columns = plain_record.masks.columns;

// A catalogue record ready for examination.
struct ReadyRecord {
    std::string_view text;     // as read
    std::string_view columns;  // at least the examined columns: a shorter record blank-padded
    bool plain = false;        // every numeric field plain, so every field converts
};

// The step every reader of a catalogue takes between reading a record and
// examining it: a record shorter than the layout reads as if blank-padded,
// so it is examined as quickly as a whole one, and its numeric fields are
// checked for plainness once.
class RecordPreparation {
public:
    RecordPreparation() = default;
    RecordPreparation(const RecordPreparation&) = delete;
    RecordPreparation& operator=(const RecordPreparation&) = delete;

    // `record` ready for examination, valid while `record` is and until
    // the next call.
    const ReadyRecord& prepare(std::string_view record) {
        ready_.text = record;
        if (record.size() >= examined_columns) {
            ready_.columns = record;
        } else {
            // Past what the last short record left there, the copy holds
            // blanks already (records of one file are mostly of one length).
            std::memcpy(padded_.data(), record.data(), record.size());
            if (record.size() < copied_) {
                std::memset(padded_.data() + record.size(), ' ', copied_ - record.size());
            }
            copied_ = record.size();
            ready_.columns = {padded_.data(), examined_columns};
        }
        ready_.plain = plain_record.plain(ready_.columns);
        return ready_;
    }

private:
    ReadyRecord ready_;
    std::array<char, examined_columns> padded_ = blanks();
    std::size_t copied_ = 0;  // the columns of padded_ that may not be blank

    static constexpr std::array<char, examined_columns> blanks() {
        std::array<char, examined_columns> columns{};
        columns.fill(' ');
        return columns;
    }
};

// What the examination of one catalogue record found.
enum class Examined { unreadable, no_match, match };

// Examines a catalogue record for the typed line. Every field of the
// record is checked by the input rules, but a plain record has only WL,
// and CODE when WL is near, converted into `line`: after a match the
// caller reads the whole record.
Examined examine_record(const ReadyRecord& record, const WavelengthWindow& window,
                        const TypedLine& typed, catalogue::Line& line);

// How a scan ended.
enum class ScanEnd : std::uint8_t {
    found,          // `line` holds the matching record
    unreadable,     // a record breaks the input rules: report 64
    end_of_file,    // no record matched
    limit_reached,  // the scan limit was reached first
};

// Scans with `next_record(record)`, which gives the next record and false
// at the end of the file. `counter` counts the records as the lookup does:
// from 1, the number of the record examined last (one past the limit when
// the limit ends the scan; one past the last record at the end of the
// file). `limit` is the scan limit; only tests set another.
template <class NextRecord>
ScanEnd scan_catalogue(NextRecord&& next_record, const TypedLine& typed, catalogue::Line& line,
                       std::int32_t& counter, std::int32_t limit = catalogue::scan_limit) {
    const WavelengthWindow window(typed.wavelength);
    RecordPreparation preparation;
    std::string_view record;
    for (counter = 1; counter <= limit; ++counter) {
        if (!next_record(record)) return ScanEnd::end_of_file;
        const ReadyRecord& ready = preparation.prepare(record);
        switch (examine_record(ready, window, typed, line)) {
            case Examined::unreadable: return ScanEnd::unreadable;
            case Examined::no_match: break;
            case Examined::match: catalogue::read_fields(record, line); return ScanEnd::found;
        }
    }
    return ScanEnd::limit_reached;
}

// Reads on past the record a scan found, number `found` as its counter
// counts, with `next_record` giving the records after it: how many right
// after it match the typed line too, up to the first that does not (an
// unreadable one included), and never past record `limit`, the last a scan
// reads; only tests set another limit.
template <class NextRecord>
std::uint64_t matches_right_after(NextRecord&& next_record, std::uint64_t found,
                                  const TypedLine& typed,
                                  std::int32_t limit = catalogue::scan_limit) {
    const WavelengthWindow window(typed.wavelength);
    RecordPreparation preparation;
    catalogue::Line fields;
    std::string_view record;
    std::uint64_t more = 0;
    for (std::uint64_t number = found + 1; number <= static_cast<std::uint64_t>(limit); ++number) {
        if (!next_record(record) ||
            examine_record(preparation.prepare(record), window, typed, fields) != Examined::match) {
            break;
        }
        ++more;
    }
    return more;
}

// One line of a scan that serves many: what it looks for, and how its own
// scan from the first record would have ended.
struct LineLookup {
    TypedLine typed;
    ScanEnd end = ScanEnd::end_of_file;
    std::int32_t counter = 0;  // as scan_catalogue counts
};

// The lines still looking while one scan reads a file for all of them,
// indexed so that a record is examined for every such line at the cost of
// a few comparisons: the lines' wavelength windows in order, for the
// records whose WL is written the usual way, and their typed wavelengths
// in order, for the records whose WL must be converted.
class LineIndex {
public:
    // Which records match a line: only the first, which ends its scan, or
    // every record of the file that matches it (its components).
    enum class Matches { first, every };

    explicit LineIndex(std::span<LineLookup> lines, Matches matches = Matches::first);

    std::size_t looking() const { return looking_; }

    // Examines `record` (number `counter`) for every line still looking,
    // and with Matches::every for the lines already ended too; calls
    // `ended(i)` for each line it ends, then `matched(i)` for each line it
    // matches. An unreadable record matches nothing and ends every line
    // still looking.
    template <class Ended, class Matched>
    void examine(const ReadyRecord& record, std::int32_t counter, Ended&& ended,
                 Matched&& matched) {
        matches_.clear();
        if (!collect(record)) {
            for (std::size_t i = 0; i < lines_.size(); ++i) {
                if (!finished_[i]) end(i, ScanEnd::unreadable, counter, ended);
            }
            return;
        }
        for (const std::uint32_t i : matches_) {
            if (!finished_[i]) end(i, ScanEnd::found, counter, ended);
            matched(i);
        }
    }
    template <class Ended>
    void examine(const ReadyRecord& record, std::int32_t counter, Ended&& ended) {
        examine(record, counter, ended, [](std::size_t) {});
    }

    // Ends every line still looking.
    void end_all(ScanEnd how, std::int32_t counter) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (!finished_[i]) end(i, how, counter, [](std::size_t) {});
        }
    }

private:
    struct Window {
        WavelengthText low;
        WavelengthText high;
        std::uint32_t line;
    };
    struct Typed {
        float wavelength;
        std::uint32_t line;
    };

    // Puts the lines `record` matches into matches_; false when it is unreadable.
    bool collect(const ReadyRecord& record);
    // The lines whose typed line a record of `wavelength` and `code` matches.
    void collect_by_value(float wavelength, float code);
    template <class Ended>
    void end(std::size_t i, ScanEnd how, std::int32_t counter, Ended&& ended) {
        finished_[i] = true;
        --looking_;
        lines_[i].end = how;
        lines_[i].counter = counter;
        ended(i);
    }

    // True when the record may still match line i.
    bool open(std::uint32_t i) const { return matches_wanted_ == Matches::every || !finished_[i]; }

    std::span<LineLookup> lines_;
    Matches matches_wanted_;
    std::vector<bool> finished_;
    std::size_t looking_ = 0;
    std::vector<Window> windows_;           // by their low end
    std::vector<WavelengthText> reach_;     // the highest high end of windows_ up to each
    std::vector<std::uint32_t> any_wl_;     // lines whose window cannot tell
    std::vector<Typed> typed_;              // by typed wavelength, no NaN
    std::size_t gap_ = 0;                   // windows_ below the last usual WL
    std::vector<std::uint32_t> matches_;
    catalogue::Line line_;
};

// Scans a file once for all `lines`, each as its own scan_catalogue from
// the file's first record would: every record is examined for every line
// still looking, and each line's `end` and `counter` are what its own scan
// gives. `ended(i, record)` is called when line i is found, or stopped by
// an unreadable record, with that record, before the next is read.
template <class NextRecord, class Ended>
void scan_catalogue_for_lines(NextRecord&& next_record, std::span<LineLookup> lines,
                              Ended&& ended, std::int32_t limit = catalogue::scan_limit) {
    LineIndex index(lines);
    RecordPreparation preparation;
    std::string_view record;
    std::int32_t counter = 1;
    for (; counter <= limit && index.looking() > 0; ++counter) {
        if (!next_record(record)) {
            index.end_all(ScanEnd::end_of_file, counter);
            return;
        }
        const ReadyRecord& ready = preparation.prepare(record);
        index.examine(ready, counter, [&](std::size_t i) { ended(i, ready); });
    }
    index.end_all(ScanEnd::limit_reached, counter);
}

// Reads a whole band file once for all `lines`. Each line ends as its own
// scan from the first record would (`ended(i, record)`, as above), and
// `matched(i, record, number)` is told of every record of the file that
// matches line i, the scan limit no bound: the record its scan takes and
// the components its scan leaves. `each(record, number)` sees every record
// after that. Returns the number of records read.
template <class NextRecord, class Ended, class Matched, class Each>
std::uint64_t read_band_for_lines(NextRecord&& next_record, std::span<LineLookup> lines,
                                  Ended&& ended, Matched&& matched, Each&& each,
                                  std::int32_t limit = catalogue::scan_limit) {
    LineIndex index(lines, LineIndex::Matches::every);
    RecordPreparation preparation;
    const auto last = static_cast<std::uint64_t>(limit);
    std::string_view record;
    std::uint64_t number = 0;
    while (next_record(record)) {
        ++number;
        // Past the limit no scan reads: the lines still looking end there.
        if (number == last + 1) index.end_all(ScanEnd::limit_reached, limit + 1);
        const auto counter = static_cast<std::int32_t>(std::min(number, last + 1));
        const ReadyRecord& ready = preparation.prepare(record);
        index.examine(
            ready, counter, [&](std::size_t i) { ended(i, ready); },
            [&](std::size_t i) { matched(i, ready, number); });
        each(ready, number);
    }
    if (number >= last) {
        index.end_all(ScanEnd::limit_reached, limit + 1);
    } else {
        index.end_all(ScanEnd::end_of_file, static_cast<std::int32_t>(number + 1));
    }
    return number;
}

}  // namespace kestrel::deck
