#include "records/run_end.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "records/terminal_text.h"
#include "records/written_beside.h"

namespace kestrel::records {

namespace {

// What the unit table registered; nothing to finish until it does.
RunFinish registered;

// What the front end says after a report; nothing unless it registers.
ReportWords report_words = nullptr;
void* report_words_context = nullptr;

// The signals that end a run with a report, and the report of each.
struct SignalReport {
    int signal_number;
    Report report;
};
constexpr SignalReport signal_reports[] = {
    {SIGINT, Report::interrupted},
    {SIGTERM, Report::killed},
    {SIGQUIT, Report::quit},
};

// The other signals that end the process by default and can be caught:
// they end the run by themselves once the files are finished. SIGPIPE and
// SIGXFSZ are ignored instead, their writes reported; the signals of a
// fault in the program itself (SIGSEGV, SIGBUS ...) are left alone.
constexpr int unreported_signals[] = {
    SIGHUP,    SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Calls `visit(signal_number)` for every signal that ends a run.
template <class Visit>
void each_ending_signal(Visit&& visit) {
    for (const SignalReport& entry : signal_reports)
        visit(entry.signal_number);
    for (const int signal_number : unreported_signals)
        visit(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        visit(signal_number);
}

const sigset_t& ending_set() {
    static const sigset_t set = [] {
        sigset_t signals;
        sigemptyset(&signals);
        each_ending_signal([&](int signal_number) { sigaddset(&signals, signal_number); });
        return signals;
    }();
    return set;
}

// Standard error is written directly, not through the system seam: a fault
// planned for a file must never silence the report that tells of it.
void write_to_standard_error(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, size);
        if (n <= 0) return;  // nothing more can be told
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

extern "C" void on_reported_signal(int signal_number) {
    Report report = Report::quit;
    for (const SignalReport& entry : signal_reports) {
        if (entry.signal_number == signal_number) report = entry.report;
    }
    // Formatting the line allocates nothing and takes no lock.
    char line[128];
    write_to_standard_error(line, format_report_line(line, sizeof line, report, 0, {}));
    // The files keep what a report keeps: every record written, under its
    // name; the words come after them, as after a report.
    if (registered.finish_in_signal != nullptr) registered.finish_in_signal();
    put_files_written_beside_in_place_in_signal();
    if (report_words != nullptr) report_words(report_words_context, report, 0, {}, true);
    remove_files_written_beside_in_signal();
    if (signal_number == SIGQUIT) {
        ::signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    ::_exit(1);
}

extern "C" void on_unreported_signal(int signal_number) {
    if (registered.undo_in_signal != nullptr) registered.undo_in_signal();
    if (registered.finish_in_signal != nullptr) registered.finish_in_signal();
    remove_files_written_beside_in_signal();
    // The same signal again, with its default action: the caller sees the
    // run end as it always would (a shell shows 129 for a hang-up). It is
    // held while the handler runs, and arrives as soon as it is let through.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    ::raise(signal_number);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal_number);  // not reached: the default action ends the process
}

// Report 98 names the unit whose work the failed allocation was for.
int memory_user = console_input_unit;

// The runs inside the process that live (RunInside).
int runs_inside = 0;

// Ends the run with `status`: the process, or the run inside it.
[[noreturn]] void leave(int status, bool whole_process) {
    if (runs_inside > 0 && !whole_process) {
        settle_inner_run_files();
        throw RunEnded{status};
    }
    settle_files_written_beside();
    std::_Exit(status);
}

// The report itself: said, the files finished, the run left.
[[noreturn]] void report_and_leave(Report report, int unit, std::string_view path, int os_error,
                                   bool whole_process);

void on_allocation_failure() {
    const int unit = memory_user;
    const std::string_view path =
        registered.path_of != nullptr ? registered.path_of(unit) : std::string_view{};
    // No exception may leave an allocation: the process ends.
    report_and_leave(Report::out_of_memory, unit, path, 0, true);
}

}  // namespace

void register_run_finish(const RunFinish& finish) {
    registered = finish;
}

void register_report_words(ReportWords words, void* context) {
    report_words = words;
    report_words_context = context;
}

namespace {

void report_and_leave(Report report, int unit, std::string_view path, int os_error,
                      bool whole_process) {
    // The run ends here: no signal may end it another way meanwhile.
    const SignalReportsHeld held;
    if (os_error != 0) {
        const char* reason = std::strerror(os_error);
        write_to_standard_error("forrtl: ", 8);
        write_to_standard_error(reason, std::strlen(reason));
        write_to_standard_error("\n", 1);
    }
    // Room for the longest path escaped.
    char line[4 * 4096 + 256];
    write_to_standard_error(line, format_report_line(line, sizeof line, report, unit, path));
    // The files first, then what the front end adds (a report file that
    // tells how the run ended takes its name after the files it tells of).
    if (registered.finish != nullptr) registered.finish();
    if (report_words != nullptr) report_words(report_words_context, report, unit, path, false);
    leave(static_cast<int>(report), whole_process);
}

}  // namespace

void raise_report(Report report, int unit, std::string_view path, int os_error) {
    report_and_leave(report, unit, path, os_error, false);
}

void normal_stop(int status) {
    if (registered.close_all != nullptr) registered.close_all();
    if (registered.finish != nullptr) registered.finish();
    leave(status, false);
}

RunInside::RunInside() {
    if (runs_inside++ == 0) begin_inner_run_files();
}

RunInside::~RunInside() {
    if (--runs_inside == 0) end_inner_run_files();
}

void install_signal_reports() {
    struct sigaction reported {};
    reported.sa_handler = on_reported_signal;
    reported.sa_mask = ending_set();  // one end at a time
    struct sigaction unreported = reported;
    unreported.sa_handler = on_unreported_signal;
    const auto install = [](int signal_number, const struct sigaction& action) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0) return;
        if (current.sa_handler == SIG_IGN) return;  // ignored at start: stays ignored
        sigaction(signal_number, &action, nullptr);
    };
    for (const SignalReport& entry : signal_reports)
        install(entry.signal_number, reported);
    for (const int signal_number : unreported_signals)
        install(signal_number, unreported);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        install(signal_number, unreported);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

SignalReportsHeld::SignalReportsHeld() {
    sigprocmask(SIG_BLOCK, &ending_set(), &previous_);
}

SignalReportsHeld::~SignalReportsHeld() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void install_memory_report() {
    std::set_new_handler(on_allocation_failure);
}

MemoryFor::MemoryFor(int unit) noexcept : previous_(memory_user) {
    memory_user = unit;
}

MemoryFor::~MemoryFor() {
    memory_user = previous_;
}

}  // namespace kestrel::records
