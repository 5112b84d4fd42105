// Runs the real kestrel binary the way users run it: in a fresh temporary
// directory of its own, with real files in it and answers on standard
// input, and gives back what it printed, its exit status and its files.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::testing {

// How a finished run ended.
struct RunResult {
    std::string out;          // standard output (the prompts)
    std::string err;          // standard error (the reports)
    int exit_status = -1;     // the exit status, or -1 when a signal ended it
    int signal = 0;           // the signal that ended it, or 0
    off_t input_offset = -1;  // where standard input stood at the end (regular file only)
};

// How standard input reaches kestrel.
enum class Input { pipe, regular_file };

// What a pseudo-terminal stands for: standard input alone, or standard
// input and standard error (a person typing and reading).
enum class Terminal { input, input_and_error };

// A started kestrel process whose standard input stays open, for tests that
// answer at a prompt or signal it there.
class RunningKestrel {
public:
    RunningKestrel(pid_t pid, int in, int out, int err, int typed_ahead = -1);
    ~RunningKestrel();
    RunningKestrel(const RunningKestrel&) = delete;
    RunningKestrel& operator=(const RunningKestrel&) = delete;

    // Waits (up to a few seconds) until standard output ends with `text`.
    bool wait_for_output(std::string_view text);
    // Waits (up to a few seconds) until kestrel waits in a read of `file`
    // (a FIFO it opened): the moment a test signals a stage at. False when
    // it never does. Where the system does not show what a process waits
    // in, it waits a moment and says true.
    bool wait_until_reading(const std::filesystem::path& file);
    void type(std::string_view text);
    void close_input();
    void send_signal(int signal_number);
    RunResult wait();
    // The bytes typed at the terminal that kestrel had not read (nor
    // discarded) when it ended; after wait(), for a run started on
    // Terminal::input.
    int unread_input() const;

private:
    void drain(int timeout_ms);

    pid_t pid_;
    int in_;
    int out_;
    int err_;
    int typed_ahead_;  // the terminal's own end, held to count what is left unread
    int unread_ = -1;
    RunResult result_;
};

// A fresh temporary directory, removed at the end of the test. It is made
// in the temporary directory of the environment (TMPDIR), but for a test
// running as root when that directory cannot be reached by other users (a
// TMPDIR inside a home directory of mode 0700): then it is made in /tmp, so
// that run_as can open it to the user it runs kestrel as.
class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path path(std::string_view name) const { return dir_ / name; }

    void write(std::string_view name, std::string_view content) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;

    // Environment variables for the runs (on top of a clean PATH and HOME).
    void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
    void unset_env(const std::string& name) { env_.erase(name); }

    // How the next runs are started. A test running as root drops to `uid`
    // and `gid` before kestrel starts, so that permission bits refuse what
    // they refuse a user; other users run as themselves. For that the
    // workspace is opened to everyone, and the binary is run from a copy in
    // a directory of its own that everyone can read (the build tree may lie
    // where that user cannot reach it), removed at the end of the test.
    // A script given to use_binary is copied alone: what it runs in turn
    // must be reachable by that user.
    void run_as(uid_t uid, gid_t gid);
    // kestrel starts with `signal_number` ignored; every other signal starts
    // with its default action, whatever the test runner ignores.
    void ignore_at_start(int signal_number) { ignored_signals_.push_back(signal_number); }
    // kestrel starts with files limited to `bytes` (RLIMIT_FSIZE); SIGXFSZ
    // keeps its default unless ignore_at_start says otherwise.
    void limit_file_size(rlim_t bytes) { file_size_limit_ = bytes; }
    // kestrel starts with its address space limited to `bytes` (RLIMIT_AS),
    // as `ulimit -v` limits it.
    void limit_address_space(rlim_t bytes) { address_space_limit_ = bytes; }
    // Runs another build of kestrel than the real binary, or another program.
    void use_binary(std::string binary);
    // The arguments of the next runs (none by default).
    void use_arguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    // kestrel starts with descriptor `fd` (0, 1 or 2) closed; what it would
    // have written there is lost, and RunResult shows nothing of it.
    void close_at_start(int fd) { closed_at_start_.push_back(fd); }

    // Runs kestrel to its end with `answers` on standard input.
    RunResult run(std::string_view answers, Input input = Input::pipe) const;
    // Starts kestrel with standard input left open.
    std::unique_ptr<RunningKestrel> start() const;
    // Starts kestrel with a pseudo-terminal as standard input (not its
    // controlling terminal), in canonical mode without echo: what is typed
    // reaches kestrel a line at a time, at each line feed, and a line is
    // at most 4095 characters. Type "\x04" (end of file) at the start of a
    // line for the end of the answers; closing the input hangs the
    // terminal up, dropping whatever kestrel has not read yet. Standard
    // output stays a pipe; standard error is a pipe too, or with
    // Terminal::input_and_error the same terminal, whose bytes reach
    // RunResult::err exactly as written (no line end is translated).
    std::unique_ptr<RunningKestrel> start_on_terminal(Terminal terminal = Terminal::input) const;

private:
    pid_t spawn(int in, int out, int err) const;
    // The binary each run executes: binary_ itself, or its copy for another user.
    void place_binary();

    std::filesystem::path dir_;
    std::map<std::string, std::string> env_;
    std::string binary_;                     // the binary asked for
    std::string executed_;                   // the binary each run executes
    std::filesystem::path binary_copy_dir_;  // where the copy of binary_ lies, or empty
    std::vector<std::string> arguments_;
    std::vector<int> closed_at_start_;
    std::optional<std::pair<uid_t, gid_t>> user_;
    std::vector<int> ignored_signals_;
    std::optional<rlim_t> file_size_limit_;
    std::optional<rlim_t> address_space_limit_;
};

// An empty catalogue file for every band, under its default name.
void write_empty_catalogue(const Workspace& workspace);

// The whole of a file of the source tree, as bytes; empty when it cannot be
// read.
std::string read_file(const std::filesystem::path& path);

}  // namespace kestrel::testing
