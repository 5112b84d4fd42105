#include "kestrel/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "kestrel/version.h"
#include "records/backups.h"
#include "records/reports.h"
#include "records/run_end.h"
#include "records/system.h"
#include "rules/files.h"

namespace kestrel::front {

using namespace rules;

namespace {

std::string usage() {
    using records::backup_name;
    const std::string saved = saved_line_file_name;
    const std::string transcript = transcript_file_name;
    return "Usage: kestrel [--help | --version]\n"
           "       kestrel --lines TABLE [--star NAME] [--velocities V1[,V2[,V3]]]\n"
           "               [--replay] [--model FILE] [--report FILE]\n"
           "       kestrel --survey MANIFEST [--report FILE] [--part K/N]\n"
           "               [--memory N[K|M|G]] [--redo-failed] [--replay]\n"
           "\n"
           "kestrel builds the input deck of a stellar abundance analysis from a\n"
           "console dialogue: the star name, the microturbulence velocities, the\n"
           "PROF, AVER and CURV sections and the measured lines, each looked up in\n"
           "a line catalogue. It reads the answers from standard input, one a line,\n"
           "so a file of answers can run a whole session.\n"
           "\n"
           "Files, in the working directory:\n"
           "  fort.1               the deck, created; it must not exist yet (FORT1\n"
           "                       names another)\n"
           "  fort.10 to fort.18   the line catalogue, one file per wavelength band,\n"
           "                       only read (FORT10 to FORT18 name others)\n"
           "  " +
           saved +
           "         the saved lines, that a later run can replay\n"
           "  " +
           backup_name(saved) +
           "        the saved lines as they were before the\n"
           "                       last run that changed them\n"
           "  " +
           transcript +
           "  the lines typed at a terminal, to run the\n"
           "                       session again: kestrel < " +
           transcript +
           "\n"
           "                       (the session before: " +
           backup_name(transcript) +
           ")\n"
           "  the model file       named at the last question, copied into the deck\n"
           "\n"
           "With --lines first, a batch session: the lines of TABLE (one\n"
           "'wavelength width code' a line, with the section headers PROF, AVER\n"
           "and 'CURV nablog fminlog dablog'; '-' for standard input) put into the\n"
           "deck with no prompt shown; a line not found is left out and named, and\n"
           "the exit status is then 3. --report FILE writes one JSON record a line.\n"
           "A row that gives ep takes the transition of its window at that lower\n"
           "level (--ep-tolerance EV, default 0.02); a line whose window holds\n"
           "transitions none clearly the one measured is left out, or with\n"
           "--take-first takes the first match, as the dialogue does.\n"
           "KESTREL_CATALOGUE names the directory of fort.10 to fort.18.\n"
           "\n"
           "With --survey first, the batch session of every star of MANIFEST (one\n"
           "star a row under the header 'star table model velocities directory',\n"
           "tabs or commas between): each band file read once for all the stars,\n"
           "each star's files in its directory, the stars done skipped, one JSON\n"
           "object a star on standard output; --part K/N runs one part of it.\n"
           "\n"
           "Options (alone on the command line; any other argument is ignored):\n"
           "  --help     show this text and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Every question, file and report is explained in the manual page,\n"
           "man kestrel; the README is README.md.gz in the documentation directory\n"
           "(/usr/share/doc/kestrel in the Debian package).\n";
}

void print(std::string_view text) {
    while (!text.empty()) {
        // A write may take only part of the text, on a pipe for instance, so the loop sends what
        // is left: if 1500 of 2000 bytes are taken, the next call starts with the last 500.
        const ssize_t n = records::sys::write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) {
            // A result of 0 sets no errno, so EIO is reported for it. The loop counts on
            // raise_report not returning: a negative n would become a huge count in remove_prefix
            // below.
            records::raise_report(records::Report::write_error, records::console_output_unit, {},
                                  n < 0 ? errno : EIO);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

bool answer_command_line(int argc, char** argv) {
    // Two or more arguments are passed over even when --help is among them, and main then goes on
    // to the dialogue.
    if (argc != 2) return false;
    const std::string_view argument = argv[1];
    if (argument == "--help") {
        print(usage());
    } else if (argument == "--version") {
        print("kestrel " + std::string(version) + "\n");
    } else {
        return false;
    }
    return true;
}

}  // namespace kestrel::front
