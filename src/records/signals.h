// The signal reports: an interrupt or a termination request ends the run
// with report 69 or 78 and exit status 1, a quit request with report 79 and
// an abort; every unit is closed first, so each file keeps the records
// written before the signal.
#pragma once

#include <signal.h>

namespace kestrel::records {

// Installs the reports for SIGINT, SIGTERM and SIGQUIT. A signal that was
// ignored when the process started stays ignored. A write to a closed
// console output is reported as a failed write rather than killing the
// process silently.
void install_signal_reports();

// Holds the signal reports off while it lives, so that the records the
// handler writes out are never half-handled by the program itself.
class SignalReportsHeld {
public:
    SignalReportsHeld();
    ~SignalReportsHeld();
    SignalReportsHeld(const SignalReportsHeld&) = delete;
    SignalReportsHeld& operator=(const SignalReportsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace kestrel::records
