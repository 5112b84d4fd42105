// kestrel-check: tells in advance what would stop a kestrel session in this
// directory, and why a line is not found. It reads what kestrel would read,
// by kestrel's own rules, and changes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "check/deck_check.h"
#include "check/dry_run.h"
#include "check/growth_plot.h"
#include "check/lookup.h"
#include "check/model_check.h"
#include "check/options.h"
#include "check/saved_lines_check.h"
#include "check/start_up_check.h"
#include "kestrel/version.h"
#include "records/backups.h"
#include "records/reports.h"
#include "records/standard_descriptors.h"
#include "records/system.h"
#include "records/terminal_text.h"
#include "rules/catalogue_check.h"
#include "rules/files.h"
#include "rules/findings.h"
#include "rules/report_file.h"

namespace {

using namespace kestrel::check;
using namespace kestrel::rules;

// Names the program in three places: before each complaint, in the summary of the findings and in
// the version line.
constexpr const char* program = "kestrel-check";

// These are the statuses the help text promises. 1 covers an error finding as well as a line not
// found; 2 means that no verdict was reached, for a usage error, an unreadable input or findings
// that could not be written.
constexpr int all_clear = 0;
constexpr int session_would_stop = 1;
constexpr int usage_error = 2;

using kestrel::records::terminal_text;

// A line on standard error, every byte of it safe for a terminal.
void complain(const std::string& text) {
    const std::string line = std::string(program) + ": " + terminal_text(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// No memory is left even for an exception: the check ends here, with what
// it found so far on its way out.
[[noreturn]] void out_of_memory() {
    std::fflush(stdout);
    constexpr const char text[] = "kestrel-check: out of memory: the check could not be made\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
    std::_Exit(usage_error);
}

// False on whatever failure access gives, so a dangling symbolic link counts as absent.
bool exists(const char* name) {
    return ::access(name, F_OK) == 0;
}

void check_directory(Findings& findings) {
    const StartUp start = check_start_up(findings);
    if (start.existing_deck_path) {
        FilesBesideDeck beside;
        beside.saved_lines_backup =
            exists(kestrel::records::backup_name(kestrel::rules::saved_line_file_name).c_str());
        beside.transcript = exists(kestrel::rules::transcript_file_name);
        beside.session_running = start.session_running;
        check_existing_deck(start.deck_name, *start.existing_deck_path, beside, findings);
    }
    if (start.saved_lines_path) {
        check_saved_lines(start.saved_lines_name, *start.saved_lines_path, findings);
    }
    for (const CatalogueFile& file : start.catalogue)
        check_catalogue(file, findings);
}

int run(const Options& options) {
    bool colour = false;
    switch (options.colour) {
        case ColourChoice::automatic: colour = colour_wanted(stdout); break;
        case ColourChoice::always: colour = true; break;
        case ColourChoice::never: colour = false; break;
    }
    Findings findings(stdout, colour, options.json ? Format::json : Format::text);
    LookupSettings settings;
    settings.cards = options.cards;
    if (options.model) {
        const ModelRead model = read_model_file(*options.model);
        if (model.layout.deck_layout) {
            settings.theta = kestrel::rules::theta_of(model.layout.teff);
            settings.theta_from_model = true;
        }
    }
    settings.table = options.table;
    if (options.plot) {
        // The picture never takes the place of a file the session reads or writes.
        const std::string& source = options.lines ? *options.lines : *options.answers;
        if (const auto clash =
                kestrel::rules::report_file_clash(*options.plot, source, options.model)) {
            const bool answers = options.answers && clash->what == "the table of lines";
            complain("--plot '" + *options.plot + "' is " +
                     (answers ? std::string("the answers file") : clash->what) +
                     ": a picture never replaces a file of the session");
            return usage_error;
        }
    }
    std::vector<MeasuredWidth> widths;
    settings.widths = &widths;
    bool all_found = true;
    std::optional<Finding> session_end;  // told last, before the summary
    if (options.lines || options.answers) {
        const std::string& file = options.lines ? *options.lines : *options.answers;
        const bool from_input = file == "-";
        const int fd = from_input ? STDIN_FILENO
                                  : kestrel::records::sys::direct::open(file.c_str(), O_RDONLY, 0);
        struct stat status {};
        int error = fd < 0 ? errno : 0;
        if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) error = EISDIR;
        if (error != 0) {
            if (fd >= 0 && !from_input) kestrel::records::sys::direct::close(fd);
            complain("cannot read '" + file + "': " + std::strerror(error));
            return usage_error;
        }
        const std::string name = from_input ? "(standard input)" : file;
        std::string usage;
        all_found = options.lines ? look_up_lines(name, fd, findings, settings, &usage)
                                  : dry_run(name, fd, findings, session_end, settings);
        if (!from_input) kestrel::records::sys::direct::close(fd);
        if (!usage.empty()) {
            complain(usage);
            return usage_error;
        }
    } else if (!options.typed.empty()) {
        std::vector<TypedAnswers> lines;
        for (const auto& [wavelength, code] : options.typed) {
            lines.push_back(typed_answers("(command line)", 0, wavelength, code));
        }
        all_found = look_up_together(lines, findings, settings);
    } else {
        check_directory(findings);
    }
    const std::vector<SpeciesCurve> curves = tell_width_outliers(widths, findings);
    if (options.model) check_model(*options.model, findings);
    if (session_end) findings.add(*session_end);
    if (options.plot) {
        const std::string& source = options.lines ? *options.lines : *options.answers;
        const std::string svg =
            growth_plot_svg(curves, source == "-" ? "(standard input)" : source);
        if (const int error = write_plot_file(*options.plot, svg); error != 0) {
            findings.summary(program);
            complain("cannot write the plot '" + *options.plot + "': " + std::strerror(error));
            return usage_error;
        }
    }
    findings.summary(program);
    if (!findings.written()) {
        complain(std::string("writing the findings failed: ") + std::strerror(errno));
        return usage_error;
    }
    return findings.errors() == 0 && all_found ? all_clear : session_would_stop;
}

}  // namespace

namespace {

int checked(int argc, char** argv) {
    // Before any file is opened: no file may take a closed standard stream.
    kestrel::records::open_closed_standard_descriptors();
    std::set_new_handler(out_of_memory);
    const Parsed parsed = parse_options(argc, argv);
    if (!parsed.error.empty()) {
        complain(parsed.error);
        std::fputs(usage_text, stderr);
        return usage_error;
    }
    if (parsed.options.help || parsed.options.version) {
        if (parsed.options.help) {
            std::fputs(help_text, stdout);
        } else {
            std::printf("%s %s\n", program, kestrel::version);
        }
        if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return all_clear;
        complain(std::string("writing failed: ") + std::strerror(errno));
        return usage_error;
    }
    return run(parsed.options);
}

}  // namespace

// No exception ends kestrel-check: memory that runs out (a string or a
// table that would outgrow what a program may hold included) is its own
// message, anything else is said in one line; status 2 either way.
int main(int argc, char** argv) {
    try {
        return checked(argc, argv);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (const std::length_error&) {
        out_of_memory();
    } catch (const std::exception& failure) {
        complain(std::string("the check could not be made: ") + failure.what());
        return usage_error;
    } catch (...) {
        complain("the check could not be made");
        return usage_error;
    }
}
