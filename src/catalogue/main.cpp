// kestrel-catalogue: the line lists people hold made into kestrel's nine
// band files, sorted, with a report of what was read, converted and
// refused, and the check of what was written.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "catalogue/import.h"
#include "catalogue/options.h"
#include "catalogue/work_files.h"
#include "kestrel/version.h"
#include "records/standard_descriptors.h"
#include "records/terminal_text.h"

namespace {

constexpr const char* program = "kestrel-catalogue";

void complain(const std::string& text) {
    const std::string line =
        std::string(program) + ": " + kestrel::records::terminal_text(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Memory ran out where the import cannot say it: what it wrote in DIR
// goes, and the process ends as an import that could not work.
[[noreturn]] void out_of_memory() {
    kestrel::catalogue::work_files::remove_now();
    constexpr const char text[] = "kestrel-catalogue: out of memory: nothing written\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
    std::_Exit(kestrel::catalogue::not_written);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrel::catalogue;
    kestrel::records::open_closed_standard_descriptors();
    std::set_new_handler(out_of_memory);
    const Parsed parsed = parse_options(argc, argv);
    if (!parsed.error.empty()) {
        complain(parsed.error);
        std::fputs(usage_text, stderr);
        return not_written;
    }
    if (parsed.options.help || parsed.options.version) {
        if (parsed.options.help) {
            std::fputs(help_text, stdout);
        } else {
            std::printf("%s %s\n", program, kestrel::version);
        }
        if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return all_written;
        complain(std::string("writing failed: ") + std::strerror(errno));
        return not_written;
    }
    try {
        return run_import(parsed.options);
    } catch (const std::bad_alloc&) {
        out_of_memory();
    } catch (const std::exception& failure) {
        kestrel::catalogue::work_files::remove_now();
        complain(std::string("the import could not be made: ") + failure.what() +
                 ": nothing written");
    } catch (...) {
        kestrel::catalogue::work_files::remove_now();
        complain("the import could not be made: nothing written");
    }
    return not_written;
}
