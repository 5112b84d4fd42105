// The ends of a run: a numbered report, the normal stop and a signal.
//
// Each end writes what it has to say on standard error, has whatever holds
// files open finish with them, and ends the process. The unit table
// registers its finish here once at start-up; the reports themselves are
// only text (reports.h).
#pragma once

#include <signal.h>

#include <string_view>

#include "records/reports.h"

namespace kestrel::records {

// What the holder of the files does at each end of a run.
struct RunFinish {
    void (*close_all)() = nullptr;         // the normal stop: close every file, reporting a failure
    void (*finish)() = nullptr;            // after a report: keep what can be kept, silently
    void (*finish_in_signal)() = nullptr;  // after a signal: only what a handler may call
    std::string_view (*path_of)(int unit) = nullptr;  // a unit's file, for report 98
    // After a signal that ends the run without a report, before the finish:
    // what the run made in place of the files it writes beside goes.
    void (*undo_in_signal)() = nullptr;
};

// Registers the finish that every end of the run calls.
void register_run_finish(const RunFinish& finish);

// What a front end adds after a report line, once the files are
// finished: `unit` and `path` as the report named them, `context` as it was
// registered. `in_signal` is true when a signal ends the run: the words are
// then said from its handler, and may only make calls that a handler may
// make. None is registered unless a front end registers one.
using ReportWords = void (*)(void* context, Report report, int unit, std::string_view path,
                             bool in_signal);
void register_report_words(ReportWords words, void* context);

// Ends the run with `report` for `unit`, whose recorded path is `path`
// (empty when it has none). When the failure came with an error code from
// the operating system, its text comes first on a line of its own. The exit
// status is the report number.
[[noreturn]] void raise_report(Report report, int unit, std::string_view path, int os_error = 0);

// The normal stop: closes every file, prints nothing, exits with status
// `status` (0 but for a batch session that left lines out).
[[noreturn]] void normal_stop(int status = 0);

// A run of its own inside the process: a survey runs each star's session
// so, one after another. While a RunInside lives, a report and the normal
// stop say and finish all they would, the files written beside begun
// since it began settled as the run's end settles them (and no others),
// and then, instead of ending the process, throw RunEnded with the exit
// status the process would have ended with. A signal and a lack of memory
// still end the process: the session in progress ends as it would, and so
// does the run that holds it.
struct RunEnded {
    int status = 0;
};

class RunInside {
public:
    RunInside();
    ~RunInside();
    RunInside(const RunInside&) = delete;
    RunInside& operator=(const RunInside&) = delete;
};

// Installs the ends of a run by a signal. An interrupt or a termination
// request ends the run with report 69 or 78 and exit status 1, a quit
// request with report 79 and an abort. Every other signal whose default is
// to end the process (a hang-up, an alarm, the user signals, a CPU-time
// limit, the profiling timers, the real-time signals ...) ends it as it
// always would, by that signal and with no report, but only once the files
// are finished. Either way each file keeps the records written before the
// signal and never a piece of one. A signal that was ignored when the
// process started stays ignored. A write to a closed pipe and a write
// beyond the file-size limit are not signals at all: the write fails and
// is reported (38) like any other.
void install_signal_reports();

// Holds every signal that ends a run off while it lives, so that the
// records the handler writes out are never half-handled by the program
// itself.
class SignalReportsHeld {
public:
    SignalReportsHeld();
    ~SignalReportsHeld();
    SignalReportsHeld(const SignalReportsHeld&) = delete;
    SignalReportsHeld& operator=(const SignalReportsHeld&) = delete;

private:
    sigset_t previous_;
};

// Installs report 98 for every allocation that fails: the run ends with it
// at once, before any exception could be thrown, naming the unit whose work
// asked for the memory (see MemoryFor) and the unit's file.
void install_memory_report();

// While it lives, the allocations are made for `unit`'s work: report 98
// names it. Outside any, they are the console input's (-3).
class MemoryFor {
public:
    explicit MemoryFor(int unit) noexcept;
    ~MemoryFor();
    MemoryFor(const MemoryFor&) = delete;
    MemoryFor& operator=(const MemoryFor&) = delete;

private:
    int previous_;
};

}  // namespace kestrel::records
