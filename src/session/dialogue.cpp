/*
 * Runs the question-and-answer session on the console as a small state machine. A step function
 * asks its question, writes the cards the answer calls for and returns the Point to go to next,
 * and the loop in run_dialogue follows these points. The steps share the program variables, where
 * the section of the last block opened decides what a no at the line question leads to. The units
 * must be open before the first step writes. Both ends pass through finish_step, which stops the
 * program, so the loop needs no exit.
 */
#include "session/dialogue.h"

#include "session/deck_records.h"
#include "rules/files.h"
#include "session/line_entry.h"
#include "session/model_copy.h"
#include "session/prompts.h"
#include "session/saved_lines.h"
#include "records/units.h"

namespace kestrel::deck {

using namespace records;

namespace {

// The points of the dialogue a step can lead to.
enum class Point { vtur_block, prof, aver, curv, line, end_of_data, stop, normal_end, short_end };

template <class Prompt, class Answer>
void ask(const Prompt& prompt, Answer& answer) {
    write_record(console_output, prompt);
    read_answer(console(), answer);
}

void start_up(ProgramVariables& v) {
    v.X1 = 0;
    v.X2 = 0;
    keep_console_transcript(transcript_file_name);
    open_unit(saved_line_file, saved_line_file_name, "unknown", saved_line_file_settings);
    open_unit(deck_file, std::nullopt, "new");
    for (const catalogue::Band& band : catalogue::bands) {
        open_unit(band.unit, catalogue_file_name(band.unit), "old", catalogue::open_settings);
    }
    // The saved line file is written: it may be neither the deck nor a
    // catalogue file under another name.
    refuse_one_file(saved_line_file, deck_file);
    for (const catalogue::Band& band : catalogue::bands) {
        refuse_one_file(saved_line_file, band.unit);
    }
}

// A section card goes to the deck, and (but for VTUR) to the saved line file.
void write_section(ProgramVariables& v, std::string_view word, bool saved) {
    v.CARD = word;
    write_section_card(v);
    if (saved) save_section_card(v);
}

// The section card goes first, then the velocities that belong to it, then the replayed entries,
// so that old lines land in the deck under this VTUR block and ahead of newly typed ones.
Point vtur_block(ProgramVariables& v) {
    write_section(v, "VTUR", false);
    // The card has room for three velocities: a larger count is asked again.
    do {
        ask(prompts::velocity_count, v.NVT);
    } while (v.NVT > 3);
    write_record(console_output, prompts::velocities);
    // A count of 0 or less passes the loop above, so the list length is clamped: -2 gives an empty
    // list, 2 gives two values.
    read_answer(console(), RealList{v.VTS, v.NVT > 0 ? v.NVT : 0});
    write_velocity_card(v);
    v.section = Section::vtur;
    ask(prompts::saved_lines, v.IOLD);
    if (v.IOLD != 0) replay_saved_lines(v);  // any answer but 0 means yes here
    return Point::line;
}

// An answer other than 1 counts as a no, so 2 leads on to the AVER question. The section changes
// on a yes alone.
Point prof_question(ProgramVariables& v) {
    ask(prompts::prof, v.IPROF);
    if (v.IPROF != 1) return Point::aver;
    write_section(v, "PROF", true);
    v.section = Section::prof;
    return Point::line;
}

// After a yes and its lines, a no at the line question comes back here, so a pass can hold several
// AVER blocks, until this question gets a no.
Point aver_question(ProgramVariables& v) {
    ask(prompts::aver, v.IAVER);
    if (v.IAVER != 1) return Point::curv;
    write_section(v, "AVER", true);
    v.section = Section::aver;
    return Point::line;
}

Point curv_question(ProgramVariables& v) {
    ask(prompts::curv, v.ICURV);
    if (v.ICURV != 1) return Point::end_of_data;
    write_section(v, "CURV", true);
    write_record(console_output, prompts::curv_parameters);
    read_answer(console(), v.NABLOG, v.FMINLOG, v.DABLOG);
    write_curv_parameter_card(v);
    v.section = Section::curv;
    return Point::line;
}

// A failed entry goes straight to the normal end and skips the end-of-data question. After a plain
// no, the section picks the next question: VTUR leads to PROF, PROF and AVER to AVER, CURV to the
// end of data.
Point line_question(ProgramVariables& v) {
    ask(prompts::line, v.ILINE);
    if (v.ILINE == 1) return enter_line(v) ? Point::line : Point::normal_end;
    switch (v.section) {
        case Section::vtur: return Point::prof;
        case Section::prof:
        case Section::aver: return Point::aver;
        case Section::none:
        case Section::curv: return Point::end_of_data;
    }
    return Point::end_of_data;
}

// On the normal end run_dialogue has already written one END ahead of the model, so the deck then
// holds a second END here, before STOP.
[[noreturn]] void finish_step(ProgramVariables& v) {
    write_closing_card(v.END);
    write_closing_card(v.STOP);
    close_unit(deck_file);
    normal_stop();
}

}  // namespace

void run_dialogue(ProgramVariables& v) {
    start_up(v);
    write_record(console_output, prompts::star_name);
    read_line_answer(console(), v.STAR);
    ask(prompts::vtur, v.ITURB);
    Point next = v.ITURB == 1 ? Point::vtur_block : Point::prof;
    for (;;) {
        switch (next) {
            case Point::vtur_block: next = vtur_block(v); break;
            case Point::prof: next = prof_question(v); break;
            case Point::aver: next = aver_question(v); break;
            case Point::curv: next = curv_question(v); break;
            case Point::line: next = line_question(v); break;
            case Point::end_of_data:
                ask(prompts::end_of_data, v.IEND);
                next = v.IEND == 1 ? Point::normal_end : Point::stop;
                break;
            case Point::stop:
                ask(prompts::stop, v.ISTOP);
                // A no starts a new pass with a VTUR block at once.
                next = v.ISTOP == 1 ? Point::short_end : Point::vtur_block;
                break;
            // This END closes the line data and must precede the model records. No break is
            // needed, as finish_step does not return.
            case Point::normal_end:
                write_closing_card(v.END);
                copy_model(v);
                finish_step(v);
            case Point::short_end: finish_step(v);
        }
    }
}

}  // namespace kestrel::deck
