// The fault plan of kestrel_with_faults, a build of kestrel for the fault
// walk only; the real kestrel never links it.
//
// Before main runs, KESTREL_FAULT_CALL=N and KESTREL_FAULT_ERRNO=E make the
// Nth call through the system seam fail with error E. With
// KESTREL_CALL_COUNT=<file>, the run writes the number of calls it made
// through the seam to that file as it ends: every end of a run goes through
// _Exit, which the link wraps (-Wl,--wrap=_Exit).
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "records/system.h"

namespace {

long number_in(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

[[maybe_unused]] const bool planned = [] {
    kestrel::records::sys::inject_fault(number_in("KESTREL_FAULT_CALL"),
                                        static_cast<int>(number_in("KESTREL_FAULT_ERRNO")));
    return true;
}();

}  // namespace

extern "C" [[noreturn]] void __real__Exit(int status);

extern "C" [[noreturn]] void __wrap__Exit(int status) {
    if (const char* file = std::getenv("KESTREL_CALL_COUNT")) {
        char digits[32];
        const char* end =
            std::to_chars(digits, digits + sizeof digits, kestrel::records::sys::calls_made()).ptr;
        const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written =
                ::write(fd, digits, static_cast<std::size_t>(end - digits));
            ::close(fd);
        }
    }
    __real__Exit(status);
}
