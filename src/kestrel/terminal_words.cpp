#include "kestrel/terminal_words.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "kestrel/side_lookups.h"
#include "records/backups.h"
#include "records/decimal_text.h"
#include "records/record_file.h"
#include "records/terminal_text.h"
#include "records/units.h"
#include "rules/answer_text.h"
#include "rules/catalogue.h"
#include "rules/curve_of_growth.h"
#include "rules/deck_overflow.h"
#include "rules/files.h"
#include "rules/recovery.h"
#include "rules/unreadable_field.h"

namespace kestrel::front {

using namespace rules;
using namespace session;

namespace {

using records::Report;

// One line of words, "kestrel: " and its text, built in place and written
// to standard error whole. Allocates nothing and makes no call a signal
// handler may not make, so that a report of failed memory or a signal can
// still be followed by words; what does not fit is cut.
class Say {
public:
    Say() { add("kestrel: "); }
    // A copy would write the same line a second time when destroyed.
    Say(const Say&) = delete;
    Say& operator=(const Say&) = delete;
    // The array has one byte more than capacity, so the line feed fits even after a text that was
    // cut. A partial write goes on from where it stopped; an error drops the rest.
    ~Say() {
        text_[length_++] = '\n';
        const char* at = text_;
        std::size_t left = length_;
        while (left > 0) {
            const ssize_t n = ::write(STDERR_FILENO, at, left);
            if (n <= 0) return;  // nothing more can be told
            at += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    Say& add(std::string_view text) {
        const std::size_t n = std::min(text.size(), capacity - length_);
        std::memcpy(text_ + length_, text.data(), n);
        length_ += n;
        return *this;
    }
    Say& number(std::uint64_t value) {
        char digits[24] = {};
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return add({digits, static_cast<std::size_t>(end - digits)});
    }
    // The shortest text that reads back as `value`.
    Say& real(float value) {
        char digits[48] = {};
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return add({digits, static_cast<std::size_t>(end - digits)});
    }
    // A species code, with its two decimals.
    Say& code(float value) {
        char digits[64] = {};
        const auto end =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2).ptr;
        return add({digits, static_cast<std::size_t>(end - digits)});
    }
    // Text from outside (a file name, an answer), every byte safe to print.
    Say& escaped(std::string_view text) {
        records::escape_for_terminal(text, [this](std::string_view piece) { add(piece); });
        return *this;
    }
    // An answer as it was typed, in double quotes; a very long one cut.
    Say& terminal_quoted(std::string_view text) {
        add("\"");
        escaped(text.substr(0, longest_quote));
        if (text.size() > longest_quote) add("...");
        return add("\"");
    }

private:
    static constexpr std::size_t longest_quote = 80;
    static constexpr std::size_t capacity = 4 * 4096 + 256;  // the line feed's room kept
    char text_[capacity + 1];
    std::size_t length_ = 0;
};

// Device and inode tell a file that was replaced by another, size and modification time one that
// was rewritten in place.
bool same_file_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Discards what was typed at the terminal and not read yet.
void discard_typed_ahead() {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
}

// A failed call counts as nothing waiting.
bool typed_ahead() {
    int bytes = 0;
    return ::ioctl(STDIN_FILENO, FIONREAD, &bytes) == 0 && bytes > 0;
}

}  // namespace

// Words need both standard input and standard error to be terminals, while discarding needs only
// the input. With standard error sent to a file, input typed ahead is still discarded but nothing
// is said.
TerminalUse terminal_use(bool wanted) {
    if (!wanted) return {};
    const bool input = ::isatty(STDIN_FILENO) == 1;
    return {input && ::isatty(STDERR_FILENO) == 1, input};
}

// The state of the backup is taken before the session runs, so that saved_lines_backed_up can
// later tell a backup made during this run from one that was already there.
TerminalWords::TerminalWords(TerminalUse use) : use_(use) {
    const std::string backup = records::backup_name(saved_line_file_name);
    backup_existed_ = ::stat(backup.c_str(), &backup_at_start_) == 0;
}

void TerminalWords::follow_reports() {
    // The object's address is registered, so it must live until the run ends; run_console_session
    // keeps it as a local across the call that ends the run.
    if (use_.words || use_.discard) records::register_report_words(after_report, this);
}

// True when a backup exists now and either none did at the start or its file state has changed
// since. A backup left untouched by this run gives false, so explain does not offer it.
bool TerminalWords::saved_lines_backed_up() const {
    const std::string backup = records::backup_name(saved_line_file_name);
    struct stat now {};
    if (::stat(backup.c_str(), &now) != 0) return false;
    return !backup_existed_ || !same_file_state(now, backup_at_start_);
}

void TerminalWords::answered(const AnswerRead& answer) {
    last_ = answer;
    if (answer.outcome.report != 0 || answer.last_line == 0) return;
    if (answer.place.question == Question::wavelength) wavelength_text_ = answer.last_text;
    if (answer.place.question == Question::code) code_text_ = answer.last_text;
    if (!use_.words) return;
    if (answer.place.question == Question::equivalent_width) say_of_width(answer.last_text);
    // Only an answer of one line tells by itself what it ignores.
    const std::size_t values = answer.values;
    if (values == 0 || answer.first_line != answer.last_line) return;
    const std::optional<IgnoredText> ignored = ignored_text(answer.last_text, values);
    if (!ignored) return;
    Say say;
    say.add("warning: ")
        .terminal_quoted(ignored->answer)
        .add(" is read as ")
        .escaped(ignored->read);
    say.add(" and ").terminal_quoted(ignored->ignored).add(" is ignored");
    if (!ignored->corrected.empty()) {
        say.add(": a decimal point is written ").escaped(ignored->corrected);
    } else {
        if (values == 1) {
            say.add(": the question reads one value");
        } else {
            say.add(": the question reads ").number(values).add(" values");
        }
    }
}

// A width that no abundance line has, or none at all: the session takes
// it as it stands.
void TerminalWords::say_of_width(std::string_view answer) const {
    const std::optional<float> width = read_value(answer);
    if (!width || std::isnan(*width)) return;
    if (*width > widest_usual_width_pm) {
        Say say;
        say.add("warning: a width of ").real(*width).add(" pm is above ");
        say.number(static_cast<std::uint64_t>(widest_usual_width_pm));
        say.add(" pm, wider than lines measured for abundances: a width in mA typed as pm?");
    } else if (*width <= 0) {
        Say say;
        say.add("warning: a width of ").real(*width);
        say.add(" pm: zero or below, no width measured; the deck takes it as it stands");
    }
}

void TerminalWords::looked_up(const LookupDone& lookup) {
    unreadable_unit_ = 0;
    const bool typed_here = last_.place.number == lookup.code_answer.number &&
                            lookup.code_answer.question == Question::code;
    if (lookup.end == ScanEnd::unreadable) {
        if (!use_.words) return;
        // The report that follows is told with the record's line and field.
        records::RecordFile in;
        const std::optional<records::UnitFile> file = records::regular_unit_file(lookup.unit);
        if (!file) return;
        in.read_by_position(file->fd);
        std::string_view record;
        const auto line = static_cast<std::uint64_t>(lookup.records_read);
        while (in.line() < line && in.next(record)) {
        }
        if (in.line() != line) return;
        const std::optional<std::size_t> item = line_catalogue::unreadable_item(record);
        if (!item) return;
        const records::ItemSpan& span = line_catalogue::spans[*item];
        unreadable_unit_ = lookup.unit;
        unreadable_words_ = "line " + std::to_string(line) + ": field " +
                            std::string(line_catalogue::item_names[*item]) + " (";
        if (!line_catalogue::item_meanings[*item].empty()) {
            unreadable_words_ += std::string(line_catalogue::item_meanings[*item]) + ", ";
        }
        unreadable_words_ += "columns " + std::to_string(span.column + 1) + "-" +
                             std::to_string(span.column + span.width) + ") \"";
        records::escape_for_terminal(
            line_catalogue::item_text(record, *item),
            [this](std::string_view piece) { unreadable_words_ += piece; });
        unreadable_words_ += "\" does not convert";
        return;
    }
    if (lookup.end == ScanEnd::found) {
        if (!use_.words || lookup.line == nullptr) return;
        const std::optional<records::UnitFile> file = records::regular_unit_file(lookup.unit);
        const auto line = static_cast<std::uint64_t>(lookup.records_read);
        {
            Say say;
            say.add("found in ");
            say.escaped(file ? file->path
                             : std::string_view(records::default_unit_name(lookup.unit)));
            say.add(", line ").number(line).add(": ").real(lookup.line->WL).add(" nm, code ");
            say.code(lookup.line->CODE).add(", log gf ").real(lookup.line->GFLOG);
        }
        // A value the deck's card cannot write: asterisks in the deck.
        for (const DeckColumn& column : overflowing(*lookup.line)) {
            Say say;
            say.add("warning: ").add(field_name(column)).add(" ");
            say.add(records::fixed(value_of(*lookup.line, column),
                                   line_catalogue::spans[column.item].decimals));
            say.add(" is too wide for the deck's card (")
                .number(static_cast<std::uint64_t>(column.width));
            say.add(" columns, ").number(static_cast<std::uint64_t>(column.decimals));
            say.add(" decimals): the deck holds asterisks there");
        }
        const WindowRightAfter window =
            window_right_after(lookup.unit, line, lookup.typed, *lookup.line);
        const std::uint64_t more = window.more;
        if (more > 0) {
            Say say;
            say.number(more).add(more == 1 ? " more right after it is not used"
                                           : " more right after it are not used");
            say.add("; kestrel-check ").real(lookup.typed.wavelength).add(" ");
            say.code(lookup.typed.code).add(" lists every one");
        }
        // Other transitions of the code among them: the one taken may not
        // be the line measured. No model is known yet: theta of the Sun.
        const Ambiguity a = judge(window.transitions, 0, default_theta);
        if (a.ambiguous) {
            const std::vector<Transition>& all = window.transitions.all();
            Say say;
            say.add("ambiguous: ").number(window.transitions.count());
            say.add(" distinct transitions of code ").code(lookup.typed.code);
            say.add(" here; the one taken has its lower level at ");
            say.add(records::fixed(all[0].e_low_ev(), 3)).add(" eV, another at ");
            say.add(records::fixed(all[1].e_low_ev(), 3))
                .add(" eV (line ")
                .number(all[1].first_line);
            say.add(", log gf ").add(records::fixed(all[1].summed_gflog(), 3));
            say.add("); kestrel --lines with the line's ep chooses");
        }
        return;
    }
    // Not found: the line data end here, and the model file name is asked.
    // What was typed ahead is discarded only where these words tell it: a
    // script's session goes on as it always has.
    if (!use_.words) return;
    const bool discarded = typed_ahead();
    discard_typed_ahead();
    {
        Say say;
        say.real(lookup.typed.wavelength).add(" ").code(lookup.typed.code).add(" is not found: ");
        if (lookup.unit == 0) {
            say.add("the wavelength is not a number, so no catalogue file is read");
        } else {
            const std::optional<records::UnitFile> file = records::regular_unit_file(lookup.unit);
            say.number(static_cast<std::uint64_t>(std::max(lookup.records_read - 1, 0)));
            say.add(" records of ");
            say.escaped(file ? file->path
                             : std::string_view(records::default_unit_name(lookup.unit)));
            say.add(lookup.end == ScanEnd::limit_reached ? " read, up to the scan limit"
                                                         : " read, to its end");
        }
    }
    if (typed_here) {
        const std::optional<SlipFound> slip = likely_slip({wavelength_text_, code_text_});
        if (slip) {
            Say say;
            say.add("likely slip: ").add(slip->candidate.words()).add("; typed as ");
            say.escaped(slip->candidate.texts.wavelength).add(" and ");
            say.escaped(slip->candidate.texts.code).add(" the line is found in ");
            say.escaped(slip->path).add(", line ").number(slip->line);
            say.add(" (by chance ").add(records::fixed(100 * slip->odds, 1)).add(" %)");
        }
    }
    Say say;
    say.add("the line data end here: the next question asks for the model file name");
    if (discarded) say.add(" (the answers typed ahead are discarded)");
}

// A static function fits the plain callback that follow_reports registers; self is the object
// registered with it.
void TerminalWords::after_report(void* self, Report report, int unit, std::string_view /*path*/,
                                 bool in_signal) {
    static_cast<const TerminalWords*>(self)->explain(report, unit, in_signal);
}

void TerminalWords::explain(Report report, int unit, bool in_signal) const {
    if (use_.discard) discard_typed_ahead();
    if (!use_.words) return;
    // A signal's words are only its remedy: nothing else may be called.
    const bool refused_answer = !in_signal && unit == records::console_input_unit &&
                                last_.outcome.report == static_cast<int>(report);
    if (refused_answer) {
        {
            Say say;
            const std::string_view question = question_name(last_.place.question);
            if (report == Report::end_of_file) {
                say.add("the answers ended before answer ")
                    .number(static_cast<std::uint64_t>(last_.place.number));
                say.add(", to \"").add(question).add("\"");
            } else {
                say.add("answer ").number(static_cast<std::uint64_t>(last_.place.number));
                say.add(" to \"").add(question).add("\"");
                if (last_.last_line != 0) say.add(", ").terminal_quoted(last_.last_text);
                say.add(report == Report::syntax_error       ? ", cannot be read as a value"
                        : report == Report::conversion_error ? ", is not a number"
                                                             : ", could not be read");
            }
        }
        Say say;
        say.add("the answers so far are in ").add(transcript_file_name);
        if (saved_lines_backed_up()) {
            say.add("; ").add(records::backup_name(saved_line_file_name));
            say.add(" holds the saved lines as they were before this run");
        }
        say.add("; ").add(dry_run_command).add(transcript_file_name);
        say.add(" shows where the session went wrong");
        return;
    }
    if (!in_signal && report == Report::conversion_error && unit == unreadable_unit_ &&
        !unreadable_words_.empty()) {
        Say().add(unreadable_words_);
        return;
    }
    const std::string_view remedy = report_remedy(report);
    if (!remedy.empty()) Say().add("what to do: ").add(remedy);
}

}  // namespace kestrel::front
