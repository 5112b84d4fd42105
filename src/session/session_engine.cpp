#include "session/session_engine.h"

#include "rules/files.h"
#include "session/deck_records.h"
#include "session/line_entry.h"
#include "session/model_copy.h"
#include "session/prompts.h"
#include "session/saved_lines.h"
#include "session/session.h"

namespace kestrel::session {

using namespace rules;

namespace {

// The points of the dialogue a step can lead to.
enum class Point {
    vtur_block,
    prof,
    aver,
    curv,
    line,
    end_of_data,
    stop,
    normal_end,
    short_end,
    ended
};

// A section card goes to the deck, and (but for VTUR) to the saved line
// file; false when the session ends there (files that hold a failure as a
// value: the backup of the saved line file, before its first write).
bool write_section(Session& s, std::string_view word, bool saved) {
    s.v.CARD = word;
    write_section_card(s.files, s.v);
    if (!saved) return true;
    save_section_card(s.files, s.v);
    if (auto failure = s.files.take_failure()) return s.fail(*failure);
    return true;
}

// Opens a pass: section card, velocities, then the replay of old entries, in the order the deck
// receives them. It is entered from a yes at the VTUR question or a no at the stop question, and
// setting the section here makes the new pass ask for PROF again.
Point vtur_block(Session& s) {
    ProgramVariables& v = s.v;
    write_section(s, "VTUR", false);
    // The card has room for three velocities: a larger count is asked again.
    do {
        // Only counts above 3 repeat the question: 4 is asked again, while 3, 0 and -1 go on.
        if (!s.ask(prompts::velocity_count, Question::velocity_count, v.NVT)) return Point::ended;
    } while (v.NVT > 3);
    // The clamp turns a negative count into an empty list, so -1 asks for no values.
    if (!s.ask(prompts::velocities, Question::velocities,
               records::RealList{v.VTS, v.NVT > 0 ? v.NVT : 0})) {
        return Point::ended;
    }
    write_velocity_card(s.files, v);
    v.section = Section::vtur;
    if (!s.ask(prompts::saved_lines, Question::saved_lines, v.IOLD)) return Point::ended;
    // Any answer but 0 means yes here.
    if (v.IOLD != 0 && !replay_saved_lines(s)) return Point::ended;
    return Point::line;
}

Point prof_question(Session& s) {
    if (!s.ask(prompts::prof, Question::prof, s.v.IPROF)) return Point::ended;
    if (s.v.IPROF != 1) return Point::aver;
    if (!write_section(s, "PROF", true)) return Point::ended;
    s.v.section = Section::prof;
    return Point::line;
}

Point aver_question(Session& s) {
    if (!s.ask(prompts::aver, Question::aver, s.v.IAVER)) return Point::ended;
    if (s.v.IAVER != 1) return Point::curv;
    if (!write_section(s, "AVER", true)) return Point::ended;
    s.v.section = Section::aver;
    return Point::line;
}

Point curv_question(Session& s) {
    ProgramVariables& v = s.v;
    if (!s.ask(prompts::curv, Question::curv, v.ICURV)) return Point::ended;
    if (v.ICURV != 1) return Point::end_of_data;
    if (!write_section(s, "CURV", true)) return Point::ended;
    if (!s.ask(prompts::curv_parameters, Question::curv_parameters, v.NABLOG, v.FMINLOG,
               v.DABLOG)) {
        return Point::ended;
    }
    write_curv_parameter_card(s.files, v);
    v.section = Section::curv;
    return Point::line;
}

Point line_question(Session& s) {
    if (!s.ask(prompts::line, Question::line, s.v.ILINE)) return Point::ended;
    // enter_line reuses ILINE as its record counter, so the answer has to be tested before the
    // call and cannot be read back after it.
    if (s.v.ILINE == 1) {
        switch (enter_line(s)) {
            case LineEntryEnd::found: return Point::line;
            // A line without a match ends the line data as a whole: the session goes to the model
            // copy without asking about the end of data.
            case LineEntryEnd::not_found: return Point::normal_end;
            case LineEntryEnd::ended: return Point::ended;
        }
    }
    // Reached on an answer other than 1. The section stands for the block just finished, and so
    // for the question that follows it.
    switch (s.v.section) {
        case Section::vtur: return Point::prof;
        case Section::prof:
        case Section::aver: return Point::aver;
        case Section::none:
        case Section::curv: return Point::end_of_data;
    }
    return Point::end_of_data;
}

Point yes_or_no(Session& s, const auto& prompt, Question question, std::int32_t& answer, Point yes,
                Point no) {
    if (!s.ask(prompt, question, answer)) return Point::ended;
    return answer == 1 ? yes : no;
}

// Writes the last two cards for both kinds of end. The returned end carries no answer and no
// report, and s.end stays empty.
SessionEnd finish(Session& s, SessionEnd::Kind kind) {
    write_closing_card(s.files, s.v.END);
    write_closing_card(s.files, s.v.STOP);
    SessionEnd end;
    end.kind = kind;
    return end;
}

}  // namespace

SessionEnd run_session(ProgramVariables& v, records::LineSource& answers, SessionFiles& files,
                       SessionObserver& observer) {
    Session s(v, answers, files, observer);
    v.X1 = 0;
    v.X2 = 0;
    if (const auto failure = files.open_session_files()) {
        s.fail(*failure);
        s.end->at_start_up = true;
        return *s.end;
    }
    Point next = Point::ended;
    if (s.ask_line(prompts::star_name, Question::star_name, v.STAR)) {
        next = yes_or_no(s, prompts::vtur, Question::vtur, v.ITURB, Point::vtur_block, Point::prof);
    }
    for (;;) {
        switch (next) {
            case Point::vtur_block: next = vtur_block(s); break;
            case Point::prof: next = prof_question(s); break;
            case Point::aver: next = aver_question(s); break;
            case Point::curv: next = curv_question(s); break;
            case Point::line: next = line_question(s); break;
            case Point::end_of_data:
                next = yes_or_no(s, prompts::end_of_data, Question::end_of_data, v.IEND,
                                 Point::normal_end, Point::stop);
                break;
            case Point::stop:
                // A no starts a new pass with a VTUR block at once.
                next = yes_or_no(s, prompts::stop, Question::stop, v.ISTOP, Point::short_end,
                                 Point::vtur_block);
                break;
            case Point::normal_end:
                write_closing_card(files, v.END);
                if (!copy_model(s)) return *s.end;
                return finish(s, SessionEnd::Kind::normal_end);
            case Point::short_end: return finish(s, SessionEnd::Kind::short_end);
            case Point::ended: return *s.end;
        }
    }
}

// The observer is a local object that outlives the inner call, and so the Session that refers to
// it.
SessionEnd run_session(ProgramVariables& v, records::LineSource& answers, SessionFiles& files) {
    SessionObserver told_nothing;
    return run_session(v, answers, files, told_nothing);
}

}  // namespace kestrel::session
