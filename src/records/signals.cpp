/*
 * Ends the run from inside a signal handler, or postpones that end for a scope. One handler serves
 * three signals: it writes a prepared line, has the units finished and never returns. The same set
 * masks the handler and is blocked by a SignalReportsHeld object, so a signal during a hold stays
 * pending until the old mask is back.
 */
#include "records/signals.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "records/units.h"

namespace kestrel::records {

namespace {

// The report lines are prepared texts: a handler may not format or allocate.
constexpr std::string_view interrupted = "forrtl: error (69): process interrupted (SIGINT)\n";
constexpr std::string_view terminated = "forrtl: error (78): process killed (SIGTERM)\n";
constexpr std::string_view quit = "forrtl: error (79): process quit (SIGQUIT)\n";

constexpr int reported[] = {SIGINT, SIGTERM, SIGQUIT};

sigset_t reported_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : reported) sigaddset(&set, signal_number);
    return set;
}

extern "C" void on_signal(int signal_number) {
    const std::string_view line = signal_number == SIGINT    ? interrupted
                                  : signal_number == SIGTERM ? terminated
                                                             : quit;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    finish_units_in_signal();
    // A quit ends by SIGABRT, whose default action is put back first so that no other handler
    // runs; the other two leave through _exit, which runs no exit handlers.
    if (signal_number == SIGQUIT) {
        ::signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    ::_exit(1);
}

}  // namespace

void install_signal_reports() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_mask = reported_set();  // one report at a time
    for (const int signal_number : reported) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // ignored at start: stays ignored
        sigaction(signal_number, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
}

SignalReportsHeld::SignalReportsHeld() {
    const sigset_t set = reported_set();
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

// Restoring the saved mask, not unblocking the set, keeps an outer hold in force when an inner one
// ends.
SignalReportsHeld::~SignalReportsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace kestrel::records
