#include "kestrel/console_session.h"

#include "kestrel/terminal_words.h"
#include "kestrel/unit_files.h"
#include "records/run_end.h"
#include "records/units.h"
#include "rules/files.h"
#include "session/session_engine.h"

namespace kestrel::front {

using namespace rules;
using namespace session;

void end_run(const SessionEnd& end, int stop_status) {
    switch (end.kind) {
        case SessionEnd::Kind::normal_end:
        case SessionEnd::Kind::short_end:
            records::close_unit(deck_file);
            records::normal_stop(stop_status);
        case SessionEnd::Kind::report: break;
    }
    // The report's file: the verdict's, else the one its unit is open on.
    std::string_view path = end.path;
    if (path.empty() && end.unit != records::console_input_unit) {
        path = records::unit_path(end.unit);
    }
    records::raise_report(end.report, end.unit, path, end.os_error);
}

void run_console_session(ProgramVariables& v, bool terminal_words) {
    records::keep_console_transcript(transcript_file_name);
    UnitFiles files;
    TerminalWords words(terminal_use(terminal_words));
    // Registered before the session runs, so that even a report at the first question is followed
    // by its words.
    words.follow_reports();
    end_run(run_session(v, records::console(), files, words));
}

}  // namespace kestrel::front
