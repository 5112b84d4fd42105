// Fuzzes kestrel-check with arbitrary file text: the same bytes are checked
// as a catalogue file, a saved line file, a deck left by a run, a model file
// and a file of measured lines. Any text must end in findings: never a
// crash, a hang or undefined behaviour.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "check/catalogue_check.h"
#include "check/deck_check.h"
#include "check/findings.h"
#include "check/lookup.h"
#include "check/model_check.h"
#include "check/saved_lines_check.h"

namespace {

using namespace kestrel::check;

// The input as a file with a name: a memory file, named through /proc.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) {
        fd_ = ::memfd_create("check_fuzz", MFD_CLOEXEC);
        if (fd_ < 0) return;
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd_, data + written, size - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    int rewound() const {
        ::lseek(fd_, 0, SEEK_SET);
        return fd_;
    }

private:
    int fd_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    if (!file.ok()) return 0;
    Findings quiet(nullptr, false);
    // The first, a middle and the last band: the bands differ only in their bounds.
    for (const int unit : {10, 15, 18})
        check_catalogue({unit, "fort", file.path()}, quiet);
    check_saved_lines("inplines.dat", file.path(), quiet);
    check_existing_deck("fort.1", file.path(), {true, true}, quiet);
    check_model(file.path(), quiet);
    // Lines are looked up in the catalogue files of the working directory,
    // which the fuzzer does not have: each ends at its band file.
    if (size < 4096) look_up_lines("lines", file.rewound(), quiet);
    return 0;
}
