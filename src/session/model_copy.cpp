#include "session/model_copy.h"

#include "session/deck_records.h"
#include "rules/files.h"
#include "session/prompts.h"
#include "records/units.h"

namespace kestrel::deck {

using namespace records;

void copy_model(ProgramVariables& v) {
    write_record(console_output, prompts::model_file);
    read_line_answer(console(), v.MODFILE);
    refuse_moved_file(model_file, v.MODFILE.view());
    open_unit(model_file, v.MODFILE.view(), "old", model_file_settings);
    // The model may be neither the deck it is copied into nor the saved
    // line file.
    refuse_one_file(model_file, deck_file);
    refuse_one_file(model_file, saved_line_file);
    for (v.ICOPY = 1; v.ICOPY <= model::record_limit; ++v.ICOPY) {
        if (!read_record_or_end(model_file, model::record, v.C)) break;
        write_into(v.MODCARD, model::first_five, v.C);
        // BEGIN records are dropped, but still count among the 500.
        if (v.MODCARD != v.BEGIN) write_model_record(v);
    }
    close_unit(model_file);
    write_closing_card(v.MOL1);
    write_closing_card(v.MOL2);
    write_closing_card(v.HLIN);
    write_closing_card(v.BEGIN);
}

}  // namespace kestrel::deck
