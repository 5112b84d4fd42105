#include "kestrel_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "vocabulary.h"

namespace kestrel::testing {

namespace {

// Throws, so a failed setup step ends the test at once. It is for the parent process; after a fork
// the child leaves through _exit instead.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

// A write may take just part of the data, so what was taken is cut off the front and the rest
// tried again.
void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        check(n > 0, "write");
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads what is there from `fd` into `into`; false at its end.
bool read_some(int fd, std::string& into) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    // An interrupted read is not the end. Other errors count as the end, among them the EIO that
    // Linux gives on a terminal's master once its other side is closed.
    return n > 0 || (n < 0 && errno == EINTR);
}

// True when every directory from the root down to `directory` can be
// searched by any user.
bool reachable_by_everyone(const std::filesystem::path& directory) {
    std::error_code error;
    const auto real = std::filesystem::canonical(directory, error);
    if (error) return false;
    for (auto at = real;; at = at.parent_path()) {
        const auto perms = std::filesystem::status(at, error).permissions();
        if (error ||
            (perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none) {
            return false;
        }
        if (at == at.root_path()) return true;
    }
}

// Where the temporary directories of a test go (see Workspace).
std::filesystem::path temporary_base() {
    const auto base = std::filesystem::temp_directory_path();
    // Root may have a private temporary directory, which a child switched to another user by
    // run_as could not enter.
    if (::geteuid() == 0 && !reachable_by_everyone(base)) return "/tmp";
    return base;
}

// mkdtemp replaces the six X in place, so `pattern` holds the real name afterwards. The directory
// is open to its owner alone; callers widen it where another user needs it.
std::filesystem::path make_temporary_directory(const char* prefix) {
    std::string pattern = (temporary_base() / prefix).string() + "XXXXXX";
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    return pattern;
}

// Sets either the exit status or the signal, whichever the child ended by; the other field keeps
// the value it came with.
RunResult finish(pid_t pid, RunResult result) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace

// ---- Workspace -------------------------------------------------------------

Workspace::Workspace() {
    // kestrel may end before it has read every answer typed to it.
    ::signal(SIGPIPE, SIG_IGN);
    dir_ = make_temporary_directory("kestrel-test-");
    // The child gets just env_, not the environment of the test runner, so settings there cannot
    // change a result.
    env_["PATH"] = "/usr/bin:/bin";
    env_["HOME"] = dir_.string();
    binary_ = KESTREL_BINARY;
    // binary_ is the program asked for, executed_ the path really run; they differ once
    // place_binary has made a copy.
    executed_ = binary_;
}

Workspace::~Workspace() {
    std::error_code ignored;
    if (!binary_copy_dir_.empty()) std::filesystem::remove_all(binary_copy_dir_, ignored);
    // A test may have taken permissions away from the directory, so the owner's come back before
    // the removal. Errors go to `ignored`, since a destructor must not throw.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

void Workspace::write(std::string_view name, std::string_view content) const {
    const auto file = path(name);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    check(out.good(), "writing a fixture");
}

// A missing file reads as empty text here. Workspace::read checks that the file opens first, so
// there a missing file fails the test instead.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Workspace::read(std::string_view name) const {
    check(std::ifstream(path(name)).good(), "reading a file of the run");
    return read_file(path(name));
}

bool Workspace::exists(std::string_view name) const {
    return std::filesystem::exists(path(name));
}

// Changing user takes root, so for anyone else this does nothing and kestrel runs as the current
// user. user_ must be set before place_binary, which decides by it whether to copy.
void Workspace::run_as(uid_t uid, gid_t gid) {
    if (::geteuid() != 0) return;
    user_ = {uid, gid};
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    place_binary();
}

void Workspace::use_binary(std::string binary) {
    binary_ = std::move(binary);
    place_binary();
}

void Workspace::place_binary() {
    namespace fs = std::filesystem;
    // Any earlier copy goes first, so repeated calls leave at most one behind.
    if (!binary_copy_dir_.empty()) {
        fs::remove_all(binary_copy_dir_);
        binary_copy_dir_.clear();
    }
    executed_ = binary_;
    if (!user_) return;
    // The other user may have no way into the directory of the original, so the binary is copied
    // to one that everyone can search and read.
    binary_copy_dir_ = make_temporary_directory("kestrel-binary-");
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(binary_copy_dir_, readable);
    const auto copy = binary_copy_dir_ / fs::path(binary_).filename();
    fs::copy_file(binary_, copy);
    fs::permissions(copy, readable);
    executed_ = copy.string();
}

pid_t Workspace::spawn(int in, int out, int err) const {
    std::vector<std::string> entries;
    for (const auto& [name, value] : env_)
        entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string binary = executed_;
    std::vector<std::string> words = arguments_;
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string directory = dir_.string();

    const pid_t pid = ::fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (const int fd : closed_at_start_)
            ::close(fd);
        // Signals a test runner (or nohup) may ignore or hold come back to
        // their defaults.
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            ::signal(signal_number, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal_number : ignored_signals_)
            ::signal(signal_number, SIG_IGN);
        if (file_size_limit_) {
            const rlimit limit{*file_size_limit_, *file_size_limit_};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        const rlimit no_core{0, 0};  // a quit request must not leave a core file
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (user_ && (::setgroups(0, nullptr) != 0 || ::setgid(user_->second) != 0 ||
                      ::setuid(user_->first) != 0)) {
            ::_exit(127);
        }
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        // Last: nothing the child does before kestrel starts needs memory.
        if (address_space_limit_) {
            const rlimit limit{*address_space_limit_, *address_space_limit_};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
        }
        ::execve(binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

RunResult Workspace::run(std::string_view answers, Input input) const {
    if (input == Input::pipe) {
        auto running = start();
        running->type(answers);
        running->close_input();
        return running->wait();
    }
    // A regular file, unlinked at once, outside the workspace.
    char name[] = "/tmp/kestrel-answers-XXXXXX";
    // A file, unlike a pipe, has an offset that can be asked for after the run, which tells how
    // far kestrel had read.
    const int in = ::mkstemp(name);
    check(in >= 0, "mkstemp");
    ::unlink(name);
    write_all(in, answers);
    ::lseek(in, 0, SEEK_SET);
    int out[2];
    int err[2];
    check(::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0, "pipe");
    // The parent then closes its copies of the write ends; while one stayed open, the pipes would
    // never report their end and wait would go on.
    const pid_t pid = spawn(in, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    RunningKestrel running(pid, -1, out[0], err[0]);
    RunResult result = running.wait();
    // kestrel's standard input shares this descriptor's offset.
    result.input_offset = ::lseek(in, 0, SEEK_CUR);
    ::close(in);
    return result;
}

std::unique_ptr<RunningKestrel> Workspace::start() const {
    int in[2];
    int out[2];
    int err[2];
    check(
        ::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0,
        "pipe");
    const pid_t pid = spawn(in[0], out[1], err[1]);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    return std::make_unique<RunningKestrel>(pid, in[1], out[0], err[0]);
}

std::unique_ptr<RunningKestrel> Workspace::start_on_terminal(Terminal which) const {
    // O_NOCTTY keeps the terminal from becoming the test runner's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0, "posix_openpt");
    const char* name = ::ptsname(master);
    check(name != nullptr, "ptsname");
    const int terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    check(terminal >= 0, "opening the terminal");
    termios settings{};
    check(::tcgetattr(terminal, &settings) == 0, "tcgetattr");
    // Input is handed over line by line, as at a real terminal. Echo is off so that typed answers
    // do not mix with the output read back, and output processing is off so that a newline does
    // not become carriage return and newline.
    settings.c_lflag |= ICANON;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    check(::tcsetattr(terminal, TCSANOW, &settings) == 0, "tcsetattr");
    int out[2];
    int err[2];
    check(::pipe2(out, O_CLOEXEC) == 0, "pipe");
    if (which == Terminal::input_and_error) {
        // The terminal's output is read where it is typed; once kestrel
        // has closed the terminal, reading it ends.
        err[0] = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
        // Duplicates, so that each end can be closed on its own: the master serves as both in_ and
        // err_ of the RunningKestrel.
        err[1] = ::fcntl(terminal, F_DUPFD_CLOEXEC, 0);
        check(err[0] >= 0 && err[1] >= 0, "dup");
    } else {
        check(::pipe2(err, O_CLOEXEC) == 0, "pipe");
    }
    const pid_t pid = spawn(terminal, out[1], err[1]);
    // With the error on the terminal, no end of it may stay open here.
    int typed_ahead = -1;
    // This extra descriptor keeps the terminal's input queue alive after kestrel has ended, so
    // that wait can count what was left unread.
    if (which == Terminal::input) {
        typed_ahead = ::fcntl(terminal, F_DUPFD_CLOEXEC, 0);
        check(typed_ahead >= 0, "dup");
    }
    ::close(terminal);
    ::close(out[1]);
    ::close(err[1]);
    return std::make_unique<RunningKestrel>(pid, master, out[0], err[0], typed_ahead);
}

// ---- RunningKestrel --------------------------------------------------------

RunningKestrel::RunningKestrel(pid_t pid, int in, int out, int err, int typed_ahead)
    : pid_(pid), in_(in), out_(out), err_(err), typed_ahead_(typed_ahead) {}

// pid_ is still positive when a test leaves without calling wait. The child is then killed and
// reaped, so that none outlives its test.
RunningKestrel::~RunningKestrel() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        finish(pid_, {});
    }
    for (const int fd : {in_, out_, err_, typed_ahead_}) {
        if (fd >= 0) ::close(fd);
    }
}

// Filled in by wait, so ask after it; -1 means that the count could not be had.
int RunningKestrel::unread_input() const {
    return unread_;
}

void RunningKestrel::drain(int timeout_ms) {
    // poll skips negative descriptors, so a stream already closed and set to -1 needs no special
    // case.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) return;
    // A hang-up may be reported without data, so it leads to a read too; that read finds the end
    // and closes the stream. Each call reads a stream at most once.
    if (out_ >= 0 && (fds[0].revents & (POLLIN | POLLHUP)) && !read_some(out_, result_.out)) {
        ::close(out_);
        out_ = -1;
    }
    if (err_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP)) && !read_some(err_, result_.err)) {
        ::close(err_);
        err_ = -1;
    }
}

bool RunningKestrel::wait_for_output(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The output must end with `text`, not just contain it, so that kestrel has stopped at that
    // very prompt. Output gathers from the start of the run and is not used up by a match.
    while (!std::string_view(result_.out).ends_with(text)) {
        if (out_ < 0 || std::chrono::steady_clock::now() > deadline) return false;
        drain(50);
    }
    return true;
}

bool RunningKestrel::wait_until_reading(const std::filesystem::path& file) {
    const std::string process = "/proc/" + std::to_string(pid_);
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(file);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream call(process + "/syscall");
        std::string number, fd;
        if (!(call >> number)) {
            drain(200);
            return true;
        }
        // A read (system call 0 on x86-64, 63 on arm64) of a descriptor
        // open on the file.
        if ((number == "0" || number == "63") && call >> fd) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(
                process + "/fd/" + std::to_string(std::stoul(fd, nullptr, 16)), error);
            if (!error && target == wanted) return true;
        }
        drain(10);
    }
    return false;
}

void RunningKestrel::type(std::string_view text) {
    // Writes while the output is drained, so that neither side can block
    // the other; kestrel may also end before it has read everything.
    while (!text.empty()) {
        pollfd fds[3] = {{in_, POLLOUT, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(fds, 3, 1000) < 0 && errno != EINTR) return;
        if (fds[0].revents & (POLLERR | POLLHUP)) return;
        if (fds[0].revents & POLLOUT) {
            // On Linux a pipe that polls as writable takes 4096 bytes without blocking, so 10000
            // bytes go as 4096, 4096 and 1808, with the output drained in between.
            const ssize_t n = ::write(in_, text.data(), std::min<std::size_t>(text.size(), 4096));
            if (n < 0 && errno != EINTR && errno != EAGAIN) return;
            if (n > 0) text.remove_prefix(static_cast<std::size_t>(n));
        }
        if (fds[1].revents || fds[2].revents) drain(0);
    }
}

void RunningKestrel::close_input() {
    if (in_ >= 0) ::close(in_);
    // Marks the input closed, so that a second call, such as the one in wait, does not close a
    // descriptor number since reused.
    in_ = -1;
}

void RunningKestrel::send_signal(int signal_number) {
    ::kill(pid_, signal_number);
}

RunResult RunningKestrel::wait() {
    // A run still going after ten minutes waits for an answer that never
    // comes (a terminal line never ended, say): it is killed, so that the
    // test fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    // Both streams must end before the child is reaped; reaping first could hang, with kestrel
    // blocked on a full pipe. The input stays open meanwhile, so a run that reads to the end of
    // its answers needs close_input beforehand.
    while (out_ >= 0 || err_ >= 0) {
        if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
        drain(1000);
    }
    // What kestrel left unread, counted while the terminal is still up.
    if (typed_ahead_ >= 0 && ::ioctl(typed_ahead_, FIONREAD, &unread_) != 0) unread_ = -1;
    close_input();
    RunResult result = finish(pid_, result_);
    // The process number may be reused once reaped, so the destructor must not signal it.
    pid_ = -1;
    return result;
}

void write_empty_catalogue(const Workspace& workspace) {
    for (const int unit : catalogue_units)
        workspace.write(catalogue_file_name(unit), "");
}

}  // namespace kestrel::testing
