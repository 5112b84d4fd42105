// kestrel: builds the input deck of an abundance analysis from a console
// dialogue, or, with --lines first, from a table of measured lines (a batch
// session). Its other options are --help and --version, each alone; any
// other argument is ignored.
#include "kestrel/batch_session.h"
#include "kestrel/command_line.h"
#include "kestrel/console_session.h"
#include "kestrel/survey.h"
#include "kestrel/survey_options.h"
#include "records/run_end.h"
#include "records/standard_descriptors.h"
#include "records/terminal_text.h"
#include "records/units.h"
#include "rules/program_variables.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

// A build for the tests defines KESTREL_WITHOUT_TERMINAL_WORDS: the same
// kestrel, but for the words said at a terminal.
#ifdef KESTREL_WITHOUT_TERMINAL_WORDS
constexpr bool terminal_words = false;
#else
constexpr bool terminal_words = true;
#endif

namespace {

int run(int argc, char** argv) {
    kestrel::records::open_closed_standard_descriptors();
    // (A survey tells memory that runs out its own way.)
    if (kestrel::front::survey_asked(argc, argv)) kestrel::front::run_survey(argc, argv);
    // Report 98 for memory that runs out, from the first allocation on.
    kestrel::records::install_memory_report();
    if (kestrel::front::batch_asked(argc, argv)) kestrel::front::run_batch_session(argc, argv);
    if (kestrel::front::answer_command_line(argc, argv)) return 0;
    kestrel::records::start_record_layer(argc, argv);
    static kestrel::rules::ProgramVariables variables;
    kestrel::front::run_console_session(variables, terminal_words);
}

}  // namespace

// No exception ends kestrel: memory that runs out is report 98 (a string or
// a table that would outgrow what a program may hold included), and
// anything else is said in one line, status 2.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        kestrel::records::raise_report(kestrel::records::Report::out_of_memory,
                                       kestrel::records::console_input_unit, {});
    } catch (const std::length_error&) {
        kestrel::records::raise_report(kestrel::records::Report::out_of_memory,
                                       kestrel::records::console_input_unit, {});
    } catch (const std::exception& failure) {
        const std::string line = std::string("kestrel: the run could not go on: ") +
                                 kestrel::records::terminal_text(failure.what()) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::_Exit(2);
    } catch (...) {
        std::fputs("kestrel: the run could not go on\n", stderr);
        std::_Exit(2);
    }
}
