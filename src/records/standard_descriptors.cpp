#include "records/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "records/reports.h"
#include "records/run_end.h"
#include "records/system.h"

namespace kestrel::records {

namespace {

constexpr const char* null_device = "/dev/null";

bool is_closed(int fd) {
    return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

}  // namespace

void open_closed_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (!is_closed(fd)) continue;
        // The lowest free descriptor is this one: the ones below it are open.
        const int opened = sys::open(null_device, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        const int error = errno;
        if (opened == fd) {
            ::fcntl(fd, F_SETFD, 0);  // a standard descriptor outlives an exec
            continue;
        }
        if (opened >= 0) sys::close(opened);
        raise_report(Report::open_failure,
                     fd == STDIN_FILENO ? console_input_unit : console_output_unit, null_device,
                     opened >= 0 ? 0 : error);
    }
}

}  // namespace kestrel::records
