#include "session/model_copy.h"

#include "rules/files.h"
#include "rules/model_record.h"
#include "session/deck_records.h"
#include "session/prompts.h"

namespace kestrel::session {

using namespace rules;

bool copy_model(Session& session) {
    ProgramVariables& v = session.v;
    SessionFiles& files = session.files;
    if (!session.ask_line(prompts::model_file, Question::model_name, v.MODFILE)) return false;
    if (const auto failure = files.open_model(v.MODFILE.view())) return session.fail(*failure);
    std::string_view record;
    for (v.ICOPY = 1; v.ICOPY <= model::record_limit; ++v.ICOPY) {
        if (!files.read(model_file, record)) break;
        if (!records::parse_record(record, model::record, v.C)) {
            return session.fail({records::Report::conversion_error,
                                 model_file,
                                 0,
                                 {},
                                 records::Verdict::Cause::unreadable_record});
        }
        records::write_into(v.MODCARD, model::first_five, v.C);
        // BEGIN records are dropped, but still count among the 500.
        if (v.MODCARD != v.BEGIN) write_model_record(files, v);
    }
    files.close_model();
    write_closing_card(files, v.MOL1);
    write_closing_card(files, v.MOL2);
    write_closing_card(files, v.HLIN);
    write_closing_card(files, v.BEGIN);
    return true;
}

}  // namespace kestrel::session
