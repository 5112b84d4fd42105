// kestrel: builds the input deck of an abundance analysis from a console
// dialogue, or, with --lines first, from a table of measured lines (a batch
// session). Its other options are --help and --version, each alone; any
// other argument is ignored.
#include "kestrel/batch_session.h"
#include "kestrel/command_line.h"
#include "kestrel/console_session.h"
#include "kestrel/survey.h"
#include "kestrel/survey_options.h"
#include "records/standard_descriptors.h"
#include "records/units.h"
#include "rules/program_variables.h"

// A build for the tests defines KESTREL_WITHOUT_TERMINAL_WORDS: the same
// kestrel, but for the words said at a terminal.
#ifdef KESTREL_WITHOUT_TERMINAL_WORDS
constexpr bool terminal_words = false;
#else
constexpr bool terminal_words = true;
#endif

int main(int argc, char** argv) {
    kestrel::records::open_closed_standard_descriptors();
    if (kestrel::deck::survey_asked(argc, argv)) kestrel::deck::run_survey(argc, argv);
    if (kestrel::deck::batch_asked(argc, argv)) kestrel::deck::run_batch_session(argc, argv);
    if (kestrel::deck::answer_command_line(argc, argv)) return 0;
    kestrel::records::start_record_layer(argc, argv);
    static kestrel::deck::ProgramVariables variables;
    kestrel::deck::run_console_session(variables, terminal_words);
}
