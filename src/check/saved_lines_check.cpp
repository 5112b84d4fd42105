#include "check/saved_lines_check.h"

#include <optional>
#include <string_view>

#include "records/record_file.h"
#include "records/reports.h"
#include "rules/program_variables.h"
#include "rules/saved_entry.h"

namespace kestrel::check {

using rules::counted;
using rules::Findings;
using rules::Place;

namespace saved = rules::saved;
using rules::ReplayedCard;
using rules::ReplayEnd;

namespace {

// The saved line file as a replay reads it, with each record's line
// number, and one record that can be given again.
class SavedRecords {
public:
    explicit SavedRecords(RecordFile& in) : in_(in) {}

    bool next(std::string_view& record) {
        if (again_) {
            again_ = false;
            record = last_;
            return true;
        }
        std::string_view read;
        // At the end of the file last_ and last_line_ keep the last record read, which is how an
        // entry cut short still has a last line to report.
        if (!in_.next(read)) return false;
        // The copy keeps the record available for give_again() and for text() in the messages; the
        // view handed out points into it and holds until the next record is read.
        last_.assign(read);
        last_line_ = in_.line();
        record = last_;
        return true;
    }
    // The record given last is given again by the next call.
    void give_again() { again_ = true; }
    std::uint64_t line() const { return last_line_; }
    const std::string& text() const { return last_; }

private:
    RecordFile& in_;
    std::string last_;
    std::uint64_t last_line_ = 0;
    bool again_ = false;
};

// Only the first four characters count, so a longer word that begins with LINE matches too. A
// record shorter than four characters matches nothing.
bool is_keyword(std::string_view record) {
    const std::string_view word = record.substr(0, 4);
    return word == "LINE" || word == "PROF" || word == "AVER" || word == "CURV";
}

std::string lines(std::uint64_t first, std::uint64_t last) {
    return first == last ? "line " + std::to_string(first)
                         : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

constexpr int report_number(records::Report report) {
    return static_cast<int>(report);
}

}  // namespace

void check_saved_lines(const std::string& name, const std::string& path, Findings& findings) {
    RecordFile in;
    if (!in.open(path)) return;  // missing: created empty; refused: the start-up check tells
    check_saved_line_records(name, in, findings);
}

void check_saved_line_records(const std::string& name, RecordFile& in, Findings& findings) {
    SavedRecords source(in);
    rules::ProgramVariables v;
    std::uint64_t entry_start = 0;  // the line of the keyword read last
    bool at_keyword = true;         // the next record a replay reads is a keyword
    std::uint64_t entries = 0;
    std::uint64_t aver_cards = 0;
    int replay = 1;  // later replays come with later VTUR blocks of the same run

    const auto next_record = [&](std::string_view& record) {
        if (!source.next(record)) return false;
        if (at_keyword) entry_start = source.line();
        at_keyword = false;
        return true;
    };
    const auto card = [&](ReplayedCard kind, const rules::ProgramVariables&) {
        if (kind == ReplayedCard::aver) ++aver_cards;
        if (kind == ReplayedCard::second_line_data) ++entries;
        at_keyword = kind == ReplayedCard::aver || kind == ReplayedCard::second_line_data;
    };
    const auto tell = [&](const Place& place, const std::string& text) {
        if (replay == 1) {
            findings.error(place, text);
        } else {
            findings.warning(place, text + " (reached only by a later replay in the same run)");
        }
    };
    const auto what_replay_puts = [&] {
        return counted(entries, "saved entry") + " and " + counted(aver_cards, "AVER card");
    };

    for (;;) {
        at_keyword = true;
        const ReplayEnd end = rules::replay_saved_entries(next_record, v, card);
        if (end == ReplayEnd::end_of_file) {
            if (in.error() != 0) {
                tell({name, in.line() + 1, 0},
                     "reading the file failed: a replay ends the session with report " +
                         std::to_string(report_number(records::Report::read_error)));
            }
            findings.note({name, 0, 0}, "replay " + std::to_string(replay) + " puts " +
                                            what_replay_puts() +
                                            " into the deck and reads to the end of the file; "
                                            "new lines are saved after them");
            return;
        }
        if (end == ReplayEnd::stopping_record) {
            const std::string word(source.text().substr(0, 4));
            findings.note({name, source.line(), 0},
                          "replay " + std::to_string(replay) + " puts " + what_replay_puts() +
                              " into the deck and stops at this record (\"" + word +
                              "\"), which it consumes; the session's first saved record "
                              "replaces everything after it");
            ++replay;
            entries = aver_cards = 0;
            continue;
        }
        // The replay ends the session inside the entry that began at entry_start.
        const std::uint64_t at = source.line();
        const bool ended_by_keyword = end == ReplayEnd::unreadable && is_keyword(source.text());
        if (end == ReplayEnd::cut_short || ended_by_keyword) {
            const std::uint64_t last = end == ReplayEnd::cut_short ? at : at - 1;
            const std::uint64_t count = last - entry_start + 1;
            const records::Report report = end == ReplayEnd::cut_short
                                               ? records::Report::end_of_file
                                               : records::Report::conversion_error;
            tell({name, entry_start, 0},
                 "the entry at " + lines(entry_start, last) + " has " + std::to_string(count) +
                     " of its " + std::to_string(saved::entry_length) +
                     " records (a line that was not found saves only LINE, WLOBS and EW; a "
                     "session that ended inside a line entry saves less): a replay ends the "
                     "session with report " +
                     std::to_string(report_number(report)) + "; remove " +
                     lines(entry_start, last) + " to keep the rest");
            if (ended_by_keyword) source.give_again();
        } else {
            const std::size_t position = static_cast<std::size_t>(at - entry_start);
            const std::string_view value_name =
                position < saved::entry_length ? saved::value_names[position] : "";
            const bool asterisks = source.text().find('*') != std::string::npos;
            tell({name, at, 1},
                 std::string(value_name) + " \"" + source.text() + "\" does not convert" +
                     (asterisks ? " (asterisks: the value was too wide for its columns when it "
                                  "was saved)"
                                : "") +
                     ": a replay ends the session with report " +
                     std::to_string(report_number(records::Report::conversion_error)) +
                     "; correct it, or remove the entry at " +
                     lines(entry_start, entry_start + saved::entry_length - 1) +
                     " to keep the rest");
            // Go on after the entry, as if it were removed.
            std::string_view skipped;
            while (source.line() < entry_start + saved::entry_length - 1 && source.next(skipped)) {
            }
        }
        if (end == ReplayEnd::cut_short) return;
    }
}

}  // namespace kestrel::check
