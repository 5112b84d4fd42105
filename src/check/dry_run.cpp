#include "check/dry_run.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "check/lookup.h"
#include "check/model_check.h"
#include "check/read_only_files.h"
#include "check/start_up_check.h"
#include "records/blanks.h"
#include "records/console_input.h"
#include "records/json.h"
#include "records/reports.h"
#include "records/terminal_text.h"
#include "rules/files.h"
#include "rules/program_variables.h"
#include "session/session_engine.h"

namespace kestrel::check {

using rules::counted;
using rules::Finding;
using rules::Findings;
using rules::Place;
using rules::Severity;
namespace kinds = rules::kinds;

namespace {

using records::trimmed;
using session::Question;

// A text quoted for a finding, every control character escaped.
std::string terminal_quoted(std::string_view text) {
    std::string words = "\"";
    records::escape_for_terminal(text, [&words](std::string_view piece) { words.append(piece); });
    words += '"';
    return words;
}

std::string question_words(const session::AnswerPlace& answer) {
    return "answer " + std::to_string(answer.number) + ", to \"" +
           std::string(session::question_name(answer.question)) + "\"";
}

std::string report_said(records::Report report) {
    const int number = static_cast<int>(report);
    return "report " + std::to_string(number) + " (" + report_words(number) + ")";
}

// The answers, read to their end once and then given as often as the
// session is run over them, each time ending as the reading ended.
class RecordedAnswers final : public records::LineSource {
public:
    explicit RecordedAnswers(int fd) {
        records::ConsoleInput input(fd);
        std::string_view line;
        while ((end_ = input.next_line(line)).status == records::LineResult::Status::line)
            lines_.emplace_back(line);
    }

    records::LineResult next_line(std::string_view& line) override {
        if (next_ == lines_.size()) return end_;
        line = lines_[next_++];
        return {};
    }
    void rewind() { next_ = 0; }

private:
    std::vector<std::string> lines_;
    records::LineResult end_;
    std::size_t next_ = 0;
};

// The answers as the session reads them, each line of the answer being
// read kept for the narrator: a numeric answer may read on over several
// lines.
class KeptLines final : public records::LineSource {
public:
    explicit KeptLines(records::LineSource& input) : input_(input) {}

    records::LineResult next_line(std::string_view& line) override {
        const records::LineResult result = input_.next_line(line);
        if (result.status == records::LineResult::Status::line) {
            kept_.emplace_back(line);
            ++count_;
        }
        return result;
    }

    // The line `number` (from 1) of the answer read last.
    std::string_view kept(std::uint64_t number) const {
        const std::uint64_t first = count_ - kept_.size() + 1;
        return kept_[number - first];
    }
    void forget() { kept_.clear(); }
    std::uint64_t count() const { return count_; }

private:
    records::LineSource& input_;
    std::vector<std::string> kept_;
    std::uint64_t count_ = 0;
};

// Tells of every answer and every lookup as the session runs; or, in a
// first pass, only gathers the lines the session looks up.
class Narrator final : public session::SessionObserver {
public:
    Narrator(const std::string& name, KeptLines& lines, Findings& findings,
             const LinesReadAhead& ahead, const LookupSettings& settings)
        : name_(name), lines_(lines), findings_(findings), ahead_(&ahead), settings_(settings) {}
    Narrator(const std::string& name, KeptLines& lines, Findings& quiet,
             std::vector<TypedAnswers>& gathered)
        : name_(name), lines_(lines), findings_(quiet), gathered_(&gathered) {}

    void answered(const session::AnswerRead& a) override {
        tell(a);
        lines_.forget();
    }

    void looked_up(const session::LookupDone& l) override {
        TypedAnswers typed = typed_answers(name_, last_line_, wavelength_, code_);
        typed.width = width_;
        if (gathered_) {
            gathered_->push_back(typed);
            return;
        }
        // The checker's own lookup tells what it finds: the record taken,
        // or why nothing matches.
        ahead_->look_up(typed, findings_, settings_, l.unit);
        if (l.end != rules::ScanEnd::found && l.end != rules::ScanEnd::unreadable) {
            not_found_.push_back(name_ + ":" + std::to_string(last_line_) + " (" + wavelength_ +
                                 " " + code_ + ")");
        }
    }

    Place at(std::uint64_t line) const { return {name_, line, 0}; }
    std::uint64_t last_line() const { return last_line_; }
    const std::vector<std::string>& not_found() const { return not_found_; }

private:
    void tell(const session::AnswerRead& a) {
        if (a.last_line == 0) {  // no line was left, or none could be read
            const auto report = static_cast<records::Report>(a.outcome.report);
            findings_.error(
                at(lines_.count()),
                (report == records::Report::end_of_file ? "the answers end before "
                                                        : "reading the answers failed at ") +
                    question_words(a.place) + ": the session would end with " +
                    report_said(report));
            return;
        }
        last_line_ = a.last_line;
        for (std::uint64_t line = a.first_line; line < a.last_line; ++line) {
            const std::string_view text = lines_.kept(line);
            findings_.note(at(line), trimmed(text).empty()
                                         ? "a line with no value: " + question_words(a.place) +
                                               " is read on the next line"
                                         : question_words(a.place) + ": reads " +
                                               terminal_quoted(text) +
                                               " and goes on to the next line");
        }
        std::string_view text = a.last_text;
        if (a.values > 0 && !text.empty() && text.back() == '\r') {
            text.remove_suffix(1);  // read as a blank
        }
        const std::size_t used = std::min(a.outcome.used, text.size());
        const std::string_view read = text.substr(0, used);
        const std::string_view ignored = text.substr(used);
        if (a.outcome.report != 0) {
            findings_.error(at(a.last_line),
                            question_words(a.place) + ": " + terminal_quoted(text) +
                                " is refused: the session would end with " +
                                report_said(static_cast<records::Report>(a.outcome.report)));
            return;
        }
        std::string words = question_words(a.place) + ": reads " + terminal_quoted(read);
        if (!trimmed(ignored).empty()) words += " and ignores " + terminal_quoted(ignored);
        findings_.note(at(a.last_line), words);
        // A decimal comma, or more values than the question reads, are
        // text that kestrel silently leaves; a remark after the answer is not.
        if (a.values > 0) {
            warn_of_ignored_text(text, session::question_name(a.place.question), at(a.last_line),
                                 findings_, a.values);
        }
        if (a.place.question == Question::wavelength) wavelength_ = std::string(trimmed(read));
        if (a.place.question == Question::code) code_ = std::string(trimmed(read));
        if (a.place.question == Question::equivalent_width) {
            width_ = std::string(trimmed(read));
            warn_of_width(width_, at(a.last_line), findings_, true);
        }
    }

    const std::string& name_;
    KeptLines& lines_;
    Findings& findings_;
    std::uint64_t last_line_ = 0;
    std::string wavelength_;
    std::string code_;
    std::string width_;
    std::vector<std::string> not_found_;
    const LinesReadAhead* ahead_ = nullptr;
    std::vector<TypedAnswers>* gathered_ = nullptr;
    LookupSettings settings_;
};

// The deck in outline: each section with its LINE groups, then END and
// what follows it. Before the first END card, a card's first four columns
// tell its kind.
std::string deck_outline(const std::vector<std::string>& deck, const std::string& model_name) {
    std::vector<std::string> parts;
    std::uint64_t groups = 0;
    const auto end_section = [&] {
        if (!parts.empty()) parts.back() += " (" + counted(groups, "LINE group") + ")";
        groups = 0;
    };
    std::size_t at = 0;
    for (; at < deck.size() && !deck[at].starts_with("END "); ++at) {
        const std::string_view word = std::string_view(deck[at]).substr(0, 4);
        if (word == "VTUR" || word == "PROF" || word == "AVER" || word == "CURV") {
            end_section();
            parts.emplace_back(word);
        } else if (word == "LINE") {
            ++groups;
        }
    }
    end_section();
    if (at < deck.size()) {
        parts.emplace_back("END");
        // A short end's STOP, or the model's records and the trailer of six
        // cards (MOLECULES ON, READ MOLECULES, OPACITY ON HLINES, BEGIN,
        // END, STOP).
        const std::size_t rest = deck.size() - at - 1;
        constexpr std::size_t trailer = 6;
        if (rest == 1 && deck.back().starts_with("STOP ")) {
            parts.emplace_back("STOP");
        } else if (rest >= trailer) {
            parts.push_back(counted(rest - trailer, "record") + " of " +
                            terminal_quoted(model_name));
            parts.emplace_back("the trailer");
        } else if (rest > 0) {
            parts.push_back(counted(rest, "record") + " of " + terminal_quoted(model_name));
        }
    }
    std::string outline;
    for (const std::string& part : parts)
        outline += (outline.empty() ? "" : ", ") + part;
    return outline.empty() ? "nothing" : outline;
}

}  // namespace

bool dry_run(const std::string& name, int fd, Findings& findings, std::optional<Finding>& end_said,
             const LookupSettings& given) {
    const StartUp start = check_start_up(findings);
    // A first pass, every lookup taken as found, gathers the lines the
    // answers hold, so that each band file is read once for all of them;
    // the second pass tells the session as it would run. A line the first
    // pass did not gather (the answers read otherwise after a line not
    // found) is read alone.
    RecordedAnswers recorded(fd);
    std::vector<TypedAnswers> gathered;
    LookupSettings settings = given;
    {
        ReadOnlyFiles files;
        files.pretend_found();
        KeptLines answers(recorded);
        Findings quiet(nullptr, false);
        Narrator gatherer(name, answers, quiet, gathered);
        rules::ProgramVariables variables;
        const session::SessionEnd first = session::run_session(variables, answers, files, gatherer);
        // The model the answers name sets θ, when it is in the deck's layout.
        if (!settings.theta_from_model && first.kind == session::SessionEnd::Kind::normal_end) {
            const ModelRead model = read_model_file(files.model_name());
            if (model.layout.deck_layout) {
                settings.theta = rules::theta_of(model.layout.teff);
                settings.theta_from_model = true;
            }
        }
    }
    recorded.rewind();
    const LinesReadAhead ahead(gathered);

    ReadOnlyFiles files;
    files.read_ahead(&ahead);
    KeptLines answers(recorded);
    Narrator narrator(name, answers, findings, ahead, settings);
    rules::ProgramVariables variables;
    const session::SessionEnd end = session::run_session(variables, answers, files, narrator);
    const std::uint64_t lines_read = answers.count();

    // The session's end: where, how, and kestrel's exit status.
    const bool at_start_up = end.at_start_up;
    Place place = narrator.at(lines_read);
    std::string kind = "report";
    std::string text;
    Severity severity = Severity::error;
    int exit_status = static_cast<int>(end.report);
    std::string file;
    bool clean = true;
    switch (end.kind) {
        case session::SessionEnd::Kind::normal_end:
            kind = "normal";
            severity = Severity::note;
            exit_status = 0;
            text = "the session ends here, normally: the model " +
                   terminal_quoted(files.model_name()) + " is copied into the deck";
            check_model(files.model_name(), findings);
            break;
        case session::SessionEnd::Kind::short_end:
            kind = "stop";
            severity = Severity::note;
            exit_status = 0;
            text = "the session ends here, at the stop question: no model is copied";
            break;
        case session::SessionEnd::Kind::report:
            clean = false;
            if (end.unit == records::console_input_unit) {
                text = "the session would end here with " + report_said(end.report) +
                       (end.answer ? ", at " + question_words(*end.answer) : std::string());
            } else {
                file = files.file_name(end.unit);
                text = "the session would end here with " + report_said(end.report) + " on unit " +
                       std::to_string(end.unit) + ", " + terminal_quoted(file);
                if (at_start_up) {
                    place = {file, 0, 0};
                    text = "the session would end at start-up with " + report_said(end.report) +
                           " on unit " + std::to_string(end.unit) + ", " + terminal_quoted(file);
                }
            }
            break;
    }
    records::JsonObject data;
    data.text("end", kind);
    if (end.kind == session::SessionEnd::Kind::report) {
        data.integer("report", static_cast<int>(end.report)).integer("unit", end.unit);
        if (end.unit != records::console_input_unit) {
            data.text("file", file);
            const std::string path = end.path.empty() ? files.path(end.unit) : end.path;
            if (!path.empty()) data.text("path", path);
        }
    }
    if (at_start_up || lines_read == 0) {
        data.null("answer_line");
    } else {
        data.integer("answer_line", static_cast<std::int64_t>(lines_read));
    }
    data.integer("exit_status", exit_status);
    Finding said(severity, kinds::session_end, place, text);
    said.with_data_object(data.done());
    end_said = std::move(said);

    // kestrel reads no further than the session needs. After the end of
    // the answers, or a read that failed, there is nothing more to read.
    const bool answers_ended =
        end.kind == session::SessionEnd::Kind::report && end.unit == records::console_input_unit &&
        (end.report == records::Report::end_of_file || end.report == records::Report::read_error);
    std::string_view unread;
    if (!answers_ended) {
        if (answers.next_line(unread).status == records::LineResult::Status::line) {
            findings.note(narrator.at(answers.count()),
                          "the session would never read this line, nor any after it");
        }
    }
    findings.note({start.deck_name, 0, 0},
                  "the deck would hold " + counted(files.deck().size(), "card") +
                      " in all: " + deck_outline(files.deck(), files.model_name()));
    if (!narrator.not_found().empty()) {
        std::string list;
        for (const std::string& line : narrator.not_found())
            list += (list.empty() ? "" : ", ") + line;
        findings.note({start.deck_name, 0, 0},
                      counted(narrator.not_found().size(), "line") +
                          " not found, its LINE card without line data: " + list);
        clean = false;
    }
    return clean;
}

}  // namespace kestrel::check
