#include "catalogue/work_files.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace kestrel::catalogue::work_files {

namespace {

constexpr std::size_t most_files = 16;
constexpr std::size_t longest_path = 4096;

char files[most_files][longest_path];
std::atomic<std::size_t> file_count{0};
char work_dir[longest_path];
std::atomic<bool> has_work_dir{false};
std::atomic<std::uint64_t> run_count{0};
char made_dir[longest_path];
std::atomic<bool> has_made_dir{false};

void copy(char* to, const std::string& from) {
    const std::size_t n = std::min(from.size(), longest_path - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// Only calls that are safe in a signal handler.
void remove_files() {
    const std::size_t count = file_count.load();
    for (std::size_t k = 0; k < count; ++k)
        ::unlink(files[k]);
    if (has_work_dir.load()) {
        char path[longest_path + 32];
        const std::size_t length = std::strlen(work_dir);
        std::memcpy(path, work_dir, length);
        std::memcpy(path + length, "/run.", 5);
        for (std::uint64_t run = 0; run < run_count.load(); ++run) {
            char digits[24];
            int n = 0;
            std::uint64_t v = run;
            do {
                digits[n++] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v > 0);
            std::size_t at = length + 5;
            while (n > 0)
                path[at++] = digits[--n];
            path[at] = '\0';
            ::unlink(path);
        }
        ::rmdir(work_dir);
    }
    if (has_made_dir.load()) ::rmdir(made_dir);
}

void remove_all(int signal_number) {
    remove_files();
    std::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

void watch_signals() {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = remove_all;
        sigemptyset(&action.sa_mask);
        struct sigaction old {};
        // A signal ignored at the start stays ignored, as the shell meant.
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
}

void add(const std::string& path) {
    const std::size_t at = file_count.load();
    if (at == most_files) return;
    copy(files[at], path);
    file_count.store(at + 1);
}

void set_work_dir(const std::string& path) {
    copy(work_dir, path);
    has_work_dir.store(true);
}

void set_made_dir(const std::string& path) {
    copy(made_dir, path);
    has_made_dir.store(true);
}

void remove_now() {
    remove_files();
    clear();
}

void set_runs(std::uint64_t runs) {
    run_count.store(runs);
}

void clear() {
    file_count.store(0);
    has_work_dir.store(false);
    run_count.store(0);
    has_made_dir.store(false);
}

}  // namespace kestrel::catalogue::work_files
