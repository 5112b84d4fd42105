#include "records/run_end.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kestrel::records {

namespace {

// What the unit table registered; nothing to finish until it does.
RunFinish registered;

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

sigset_t reported_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const SignalReport& entry : signal_reports)
        sigaddset(&set, entry.signal_number);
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

extern "C" void on_signal(int signal_number) {
    Report report = Report::quit;
    for (const SignalReport& entry : signal_reports) {
        if (entry.signal_number == signal_number) report = entry.report;
    }
    // Formatting the line allocates nothing and takes no lock.
    char line[128];
    write_to_standard_error(line, format_report_line(line, sizeof line, report, 0, {}));
    if (registered.finish_in_signal != nullptr) registered.finish_in_signal();
    if (signal_number == SIGQUIT) {
        ::signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    ::_exit(1);
}

}  // namespace

void register_run_finish(const RunFinish& finish) {
    registered = finish;
}

void raise_report(Report report, int unit, std::string_view path, int os_error) {
    // The run ends here: no signal report may follow this one.
    const SignalReportsHeld held;
    if (os_error != 0) {
        const char* reason = std::strerror(os_error);
        write_to_standard_error("forrtl: ", 8);
        write_to_standard_error(reason, std::strlen(reason));
        write_to_standard_error("\n", 1);
    }
    char line[4096 + 256];
    write_to_standard_error(line, format_report_line(line, sizeof line, report, unit, path));
    if (registered.finish != nullptr) registered.finish();
    std::_Exit(static_cast<int>(report));
}

void normal_stop() {
    if (registered.close_all != nullptr) registered.close_all();
    if (registered.finish != nullptr) registered.finish();
    std::_Exit(0);
}

void install_signal_reports() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_mask = reported_set();  // one report at a time
    for (const SignalReport& entry : signal_reports) {
        struct sigaction current {};
        sigaction(entry.signal_number, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // ignored at start: stays ignored
        sigaction(entry.signal_number, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
}

SignalReportsHeld::SignalReportsHeld() {
    const sigset_t set = reported_set();
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalReportsHeld::~SignalReportsHeld() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kestrel::records
