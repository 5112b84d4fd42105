// The scan of a lookup: the records of one catalogue file read from where
// it stands until one matches the typed line, at most the scan limit of
// them. kestrel scans a unit; its checker scans a file the same way, and
// scans once for many lines where it looks them up together.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "records/plain_fields.h"
#include "records/plain_lines.h"
#include "rules/catalogue.h"
#include "rules/wavelength_window.h"

namespace kestrel::rules {

// The line a lookup looks for.
struct TypedLine {
    float wavelength;  // WLOBS
    float code;        // CODE1
};

// Which numeric fields of a catalogue record are plain: a record whose
// numeric fields all are converts, field by field, when it is needed.
inline constexpr auto plain_record = records::plain_check(line_catalogue::record);

// The columns a record is checked in: up to the last numeric field.
inline constexpr std::size_t examined_columns = plain_record.masks.columns;
// The columns a plain record is examined by before it matches: WL and CODE.
inline constexpr std::size_t lookup_columns =
    std::max(line_catalogue::wavelength_column + line_catalogue::wavelength_field.width,
             line_catalogue::code_column + line_catalogue::code_field.width);
static_assert(lookup_columns <= examined_columns);

// A catalogue record ready for examination.
struct ReadyRecord {
    std::string_view text;     // as read
    std::string_view columns;  // at least the lookup columns: a shorter record blank-padded
    bool plain = false;        // every numeric field plain (blank-padded), so every field converts
    bool asked = false;        // plain, and known to have what the scan's masks ask (BlockLine)

    // The columns of WL, as a wavelength window compares them.
    std::string_view wavelength_columns() const {
        return columns.substr(line_catalogue::wavelength_column, WavelengthWindow::width);
    }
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
            ready_.columns = padded(record, examined_columns);
        }
        ready_.plain = plain_record.plain(ready_.columns);
        ready_.asked = false;
        return ready_;
    }

    // `record`, already checked in place (records/plain_lines.h), ready
    // for examination; the same validity.
    const ReadyRecord& checked(std::string_view record, bool plain, bool asked) {
        ready_.text = record;
        ready_.columns = record.size() >= lookup_columns ? record : padded(record, lookup_columns);
        ready_.plain = plain;
        ready_.asked = asked;
        return ready_;
    }

private:
    // The first `columns` of `record` blank-padded, in the copy.
    std::string_view padded(std::string_view record, std::size_t columns) {
        // Past what the last short record left there, the copy holds
        // blanks already (records of one file are mostly of one length).
        std::memcpy(padded_.data(), record.data(), record.size());
        if (record.size() < copied_) {
            std::memset(padded_.data() + record.size(), ' ', copied_ - record.size());
        }
        copied_ = record.size();
        return {padded_.data(), columns};
    }

    ReadyRecord ready_;
    std::array<char, examined_columns> padded_ = blanks();
    std::size_t copied_ = 0;  // the columns of padded_ that may not be blank

    static constexpr std::array<char, examined_columns> blanks() {
        std::array<char, examined_columns> columns{};
        columns.fill(' ');
        return columns;
    }
};

// A reader that holds text read ahead, so that its whole lines can be
// taken many at a time: records::UnitLines, records::RecordFile.
template <class Reader>
concept ReadsAhead = requires(Reader& reader, std::size_t bytes, std::string_view& record) {
    { reader.ahead() } -> std::convertible_to<std::string_view>;
    reader.take(bytes);
    { reader.next(record) } -> std::convertible_to<bool>;
};

// The records of a catalogue file ready for examination, one at a time,
// from a reader that reads ahead, or from a function `next_record(record)`
// that gives the next record and false at the end of the file. The lines
// waiting in a reader's text read ahead are taken and checked in place,
// many at a time; what they are not (the first line of a file, a line that
// runs over a block's end, the last line without a line feed, a line
// longer than kept) the reader gives, and is prepared alone.
template <class Reader>
class ReadyRecords {
public:
    // `masks` are plain_record's, perhaps with asks of their own.
    explicit ReadyRecords(Reader& reader, const records::PlainMasks& masks = plain_record.masks)
        : reader_(reader), masks_(masks) {}
    ReadyRecords(const ReadyRecords&) = delete;
    ReadyRecords& operator=(const ReadyRecords&) = delete;

    // The next record, or nullptr at the end of the file; valid until the
    // next call. A reader that reads ahead has taken it.
    const ReadyRecord* next() {
        if constexpr (ReadsAhead<Reader>) {
            if (given_ < taken_ || take()) {
                const records::BlockLine& line = lines_[given_++];
                reader_.take(line.bytes);
                return &preparation_.checked({text_ + line.start, line.length}, line.plain,
                                             line.asked);
            }
        }
        std::string_view record;
        if (!read(record)) return nullptr;
        return &preparation_.prepare(record);
    }

private:
    // Takes the lines waiting in the reader's text read ahead.
    bool take() {
        const std::string_view text = reader_.ahead();
        text_ = text.data();
        given_ = 0;
        taken_ = records::take_lines(text, masks_, shape_, lines_);
        return taken_ > 0;
    }
    bool read(std::string_view& record) {
        if constexpr (ReadsAhead<Reader>) {
            return reader_.next(record);
        } else {
            return reader_(record);
        }
    }

    Reader& reader_;
    const records::PlainMasks& masks_;
    RecordPreparation preparation_;
    std::array<records::BlockLine, 64> lines_;
    std::size_t taken_ = 0;
    std::size_t given_ = 0;
    const char* text_ = nullptr;
    records::LineShape shape_;
};

// What the examination of one catalogue record found.
enum class Examined { unreadable, no_match, match };

// Examines a catalogue record for the typed line. Every field of the
// record is checked by the input rules, but a plain record has only WL,
// and CODE when WL is near, converted into `line`: after a match the
// caller reads the whole record.
Examined examine_record_closely(const ReadyRecord& record, const TypedLine& typed,
                                line_catalogue::Line& line);
inline Examined examine_record(const ReadyRecord& record, const WavelengthWindow& window,
                               const TypedLine& typed, line_catalogue::Line& line) {
    // Most records of a scan are plain and far from the typed wavelength.
    if (record.plain && !window.may_match(record.wavelength_columns())) return Examined::no_match;
    return examine_record_closely(record, typed, line);
}

// How a scan ended.
enum class ScanEnd : std::uint8_t {
    found,          // `line` holds the matching record
    unreadable,     // a record breaks the input rules: report 64
    end_of_file,    // no record matched
    limit_reached,  // the scan limit was reached first
};

// Scans the records `reader` gives (a reader that reads ahead, or a
// function `next_record(record)`, as ReadyRecords takes them). `counter`
// counts the records as the lookup does: from 1, the number of the record
// examined last (one past the limit when the limit ends the scan; one past
// the last record at the end of the file). `limit` is the scan limit; only
// tests set another.
template <class Reader>
ScanEnd scan_catalogue(Reader&& reader, const TypedLine& typed, line_catalogue::Line& line,
                       std::int32_t& counter, std::int32_t limit = line_catalogue::scan_limit) {
    const WavelengthWindow window(typed.wavelength);
    ReadyRecords<std::remove_reference_t<Reader>> records(reader);
    for (counter = 1; counter <= limit; ++counter) {
        const ReadyRecord* ready = records.next();
        if (ready == nullptr) return ScanEnd::end_of_file;
        switch (examine_record(*ready, window, typed, line)) {
            case Examined::unreadable: return ScanEnd::unreadable;
            case Examined::no_match: break;
            case Examined::match:
                line_catalogue::read_fields(ready->text, line);
                return ScanEnd::found;
        }
    }
    return ScanEnd::limit_reached;
}

// Reads on past the record a scan found, number `found` as its counter
// counts, with `reader` giving the records after it: how many right
// after it match the typed line too, up to the first that does not (an
// unreadable one included), and never past record `limit`, the last a scan
// reads; only tests set another limit. Each match is given to `on_match`
// with its number.
template <class Reader, class OnMatch>
std::uint64_t each_match_right_after(Reader&& reader, std::uint64_t found, const TypedLine& typed,
                                     OnMatch&& on_match,
                                     std::int32_t limit = line_catalogue::scan_limit) {
    const WavelengthWindow window(typed.wavelength);
    ReadyRecords<std::remove_reference_t<Reader>> records(reader);
    line_catalogue::Line fields;
    std::uint64_t more = 0;
    for (std::uint64_t number = found + 1; number <= static_cast<std::uint64_t>(limit); ++number) {
        const ReadyRecord* ready = records.next();
        if (ready == nullptr || examine_record(*ready, window, typed, fields) != Examined::match) {
            break;
        }
        on_match(*ready, number);
        ++more;
    }
    return more;
}

template <class Reader>
std::uint64_t matches_right_after(Reader&& reader, std::uint64_t found, const TypedLine& typed,
                                  std::int32_t limit = line_catalogue::scan_limit) {
    return each_match_right_after(
        reader, found, typed, [](const ReadyRecord&, std::uint64_t) {}, limit);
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
    std::vector<Window> windows_;        // by their low end
    std::vector<WavelengthText> reach_;  // the highest high end of windows_ up to each
    std::vector<std::uint32_t> any_wl_;  // lines whose window cannot tell
    std::vector<Typed> typed_;           // by typed wavelength, no NaN
    std::size_t gap_ = 0;                // windows_ below the last usual WL
    std::vector<std::uint32_t> matches_;
    line_catalogue::Line line_;
};

// Scans a file once for all `lines`, each as its own scan_catalogue from
// the file's first record would: every record is examined for every line
// still looking, and each line's `end` and `counter` are what its own scan
// gives. `ended(i, record)` is called when line i is found, or stopped by
// an unreadable record, with that record, before the next is read.
template <class Reader, class Ended>
void scan_catalogue_for_lines(Reader&& reader, std::span<LineLookup> lines, Ended&& ended,
                              std::int32_t limit = line_catalogue::scan_limit) {
    LineIndex index(lines);
    ReadyRecords<std::remove_reference_t<Reader>> records(reader);
    std::int32_t counter = 1;
    for (; counter <= limit && index.looking() > 0; ++counter) {
        const ReadyRecord* ready = records.next();
        if (ready == nullptr) {
            index.end_all(ScanEnd::end_of_file, counter);
            return;
        }
        index.examine(*ready, counter, [&](std::size_t i) { ended(i, *ready); });
    }
    index.end_all(ScanEnd::limit_reached, counter);
}

// Reads a whole band file once for all `lines`. Each line ends as its own
// scan from the first record would (`ended(i, record)`, as above), and
// `matched(i, record, number)` is told of every record of the file that
// matches line i, the scan limit no bound: the record its scan takes and
// the components its scan leaves. `each(record, number)` sees every record
// after that. Returns the number of records read.
template <class Reader, class Ended, class Matched, class Each>
std::uint64_t read_band_for_lines(Reader&& reader, std::span<LineLookup> lines, Ended&& ended,
                                  Matched&& matched, Each&& each,
                                  std::int32_t limit = line_catalogue::scan_limit) {
    LineIndex index(lines, LineIndex::Matches::every);
    ReadyRecords<std::remove_reference_t<Reader>> records(reader);
    const auto last = static_cast<std::uint64_t>(limit);
    std::uint64_t number = 0;
    while (const ReadyRecord* next = records.next()) {
        const ReadyRecord& ready = *next;
        ++number;
        // Past the limit no scan reads: the lines still looking end there.
        if (number == last + 1) index.end_all(ScanEnd::limit_reached, limit + 1);
        const auto counter = static_cast<std::int32_t>(std::min(number, last + 1));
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

}  // namespace kestrel::rules
