#include "deck/model_copy.h"

#include "deck/deck_records.h"
#include "deck/files.h"
#include "deck/prompts.h"
#include "records/units.h"

namespace kestrel::deck {

using namespace records;

namespace {
// A model record is read as its first 80 characters, blank-padded.
inline constexpr auto model_record = layout(text_whole);
// MODCARD takes the first 5 characters of C.
inline constexpr auto first_five = layout(text(5));
}  // namespace

void copy_model(ProgramVariables& v) {
    write_record(console_output, prompts::model_file);
    read_line_answer(console(), v.MODFILE);
    open_unit(model_file, v.MODFILE.view(), "old");
    for (v.ICOPY = 1; v.ICOPY <= model_record_limit; ++v.ICOPY) {
        if (!read_record_or_end(model_file, model_record, v.C)) break;
        write_into(v.MODCARD, first_five, v.C);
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
