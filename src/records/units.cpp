#include "records/units.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "records/backups.h"
#include "records/console_input.h"
#include "records/line_feed.h"
#include "records/record_file.h"
#include "records/reports.h"
#include "records/run_end.h"
#include "records/system.h"
#include "records/written_beside.h"

namespace kestrel::records {

namespace {

constexpr int unit_limit = 100;                 // units 0 to 99
constexpr std::size_t write_block = 64 * 1024;  // collected records with FORT_BUFFERED

// One open unit: its file, its one sequential position and its buffers.
struct Unit {
    bool open = false;
    int fd = -1;
    std::string path;  // the full path, for reports
    bool regular = false;
    bool writable = false;  // opened for reading and writing
    int write_refusal = 0;  // why it went on read-only: the system's refusal to write it
    // A unit that is backed up: the directory its file was found in, and
    // its name there; the backup goes beside it, whatever that directory
    // is called by then.
    int directory = -1;
    std::string name;
    dev_t device = 0;  // the file's identity, for same_file
    ino_t inode = 0;

    // The reads, and the one sequential position: the reader's offset()
    // is where the next record begins (and a write goes), its bytes() where
    // the system's file offset stands. Each write and seek resumes it there.
    // A record longer than any layout reads keeps its first columns; the
    // rest of the line is read past, in constant memory.
    RecordFile reader;
    bool unterminated = false;  // the last record read ended the file without a line feed
    bool truncate_mark = false;
    bool backup_pending = false;  // back the file up before the first write
    // A unit written beside its name: the file it writes meanwhile, and,
    // for a file that existed, whether the copy is still to begin and the
    // file's own descriptor, held for its lock.
    FileWrittenBeside beside;
    bool beside_pending = false;
    int held_fd = -1;
    // A file written beside whose name the opening created in place (for
    // its lock): a signal without a report removes it, still this file.
    bool created = false;

    // Records collected with FORT_BUFFERED; the signal handler may write
    // them out, so the length only grows once a whole record is in place.
    std::unique_ptr<char[]> pending;
    std::atomic<std::size_t> pending_length{0};

    std::string out;  // scratch for one record and its line ends
};

// The unit table, the console input and the one setting of the layer.
std::array<Unit, unit_limit> units;
ConsoleInput console_input_lines{STDIN_FILENO};
bool buffered_writes = false;

Unit& unit_entry(int unit) {
    if (unit < 0 || unit >= unit_limit) raise_report(Report::open_failure, unit, {});
    return units[static_cast<std::size_t>(unit)];
}

Unit& open_entry(int unit) {
    Unit& u = unit_entry(unit);
    if (!u.open) raise_report(Report::open_failure, unit, {});
    return u;
}

// The file of `unit` for report 98; none for the console.
std::string_view path_of_unit(int unit) {
    if (unit < 0 || unit >= unit_limit) return {};
    return units[static_cast<std::size_t>(unit)].path;
}

}  // namespace

std::optional<UnitFile> regular_unit_file(int unit) {
    if (unit < 0 || unit >= unit_limit) return std::nullopt;
    const Unit& u = units[static_cast<std::size_t>(unit)];
    if (!u.open || !u.regular) return std::nullopt;
    return UnitFile{u.path, u.fd};
}

namespace {

// ---- Writing ---------------------------------------------------------------

// Writes all of `data`; false with errno set when the system refuses.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = sys::write(fd, data, size);
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes whole records to a file; false with errno set when the system
// refuses. A refusal part way through leaves no piece of a record behind:
// the file is cut back to the end of the last whole record that reached it.
bool write_records(int fd, const char* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = sys::write(fd, data + written, size - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        const int error = n < 0 ? errno : EIO;
        std::size_t whole = written;
        while (whole > 0 && data[whole - 1] != '\n')
            --whole;
        if (whole < written) {
            const off_t end = sys::lseek(fd, 0, SEEK_CUR);
            if (end >= 0) sys::ftruncate(fd, end - static_cast<off_t>(written - whole));
        }
        errno = error;
        return false;
    }
    return true;
}

// Writes out the records collected for `u`; false with errno on a refusal.
// The signal reports are held off meanwhile, so that their own flush never
// writes the same records twice.
bool flush_pending(Unit& u) {
    if (u.pending_length.load() == 0) return true;
    const SignalReportsHeld held;
    const bool written = write_records(u.fd, u.pending.get(), u.pending_length.load());
    const int error = errno;
    u.pending_length.store(0);
    errno = error;
    return written;
}

// The same inside a signal handler, where the reports are already held.
void flush_pending_in_signal(Unit& u) {
    const std::size_t length = u.pending_length.load();
    if (length > 0 && u.fd >= 0) write_records(u.fd, u.pending.get(), length);
}

void flush_or_raise(int unit, Unit& u) {
    if (!flush_pending(u)) raise_report(Report::write_error, unit, u.path, errno);
}

// Hands `bytes` to the file: at once, or collected when writes are
// buffered. A file written beside its name collects them always: what it
// holds is seen only once it is put in place, after they are written out,
// and a signal removes it whatever it holds.
void deliver(int unit, Unit& u, std::string_view bytes) {
    if (buffered_writes || u.beside.active()) {
        if (!u.pending) {
            const MemoryFor memory(unit);
            u.pending.reset(new char[write_block]);
        }
        if (u.pending_length.load() + bytes.size() > write_block) flush_or_raise(unit, u);
        const std::size_t length = u.pending_length.load();
        if (bytes.size() <= write_block) {
            std::memcpy(u.pending.get() + length, bytes.data(), bytes.size());
            u.pending_length.store(length + bytes.size());
            return;
        }
    }
    if (!write_records(u.fd, bytes.data(), bytes.size())) {
        raise_report(Report::write_error, unit, u.path, errno);
    }
}

void close_fd_of(Unit& u) {
    if (u.beside.active()) {
        // After a report: the name takes what was written, as a file
        // written in place keeps it.
        u.beside.put_in_place();
    } else if (u.fd >= 0) {
        sys::close(u.fd);
    }
    u.fd = -1;
    if (u.held_fd >= 0) sys::close(u.held_fd);
    u.held_fd = -1;
    if (u.directory >= 0) sys::close(u.directory);
    u.directory = -1;
}

void reset(Unit& u) {
    u.open = false;
    u.fd = -1;
    u.path.clear();
    u.reader.release();
    u.unterminated = false;
    u.truncate_mark = false;
    u.backup_pending = false;
    u.beside = FileWrittenBeside();
    u.beside_pending = false;
    u.held_fd = -1;
    u.created = false;
    u.writable = false;
    u.write_refusal = 0;
    u.directory = -1;
    u.name.clear();
    u.device = 0;
    u.inode = 0;
    u.pending.reset();
    u.pending_length.store(0);
    u.out = std::string();
}

// Moves the system's offset to the unit's position, dropping the read-ahead.
bool seek_to_position(Unit& u) {
    const std::uint64_t position = u.reader.offset();
    if (u.reader.bytes() != position &&
        sys::lseek(u.fd, static_cast<off_t>(position), SEEK_SET) < 0) {
        return false;
    }
    u.reader.resume(u.fd, position);
    return true;
}

// After a report: every unit still open is closed, its collected records
// written out if the system takes them, and what was read ahead of a
// regular standard input is given back.
void finish_units() {
    const SignalReportsHeld held;  // the handler must not see a unit half closed
    for (Unit& u : units) {
        if (!u.open) continue;
        flush_pending(u);
        close_fd_of(u);
        reset(u);
    }
    if (const std::size_t unread = console_input_lines.unread(); unread > 0) {
        sys::lseek(STDIN_FILENO, -static_cast<off_t>(unread), SEEK_CUR);
    }
}

// The same for a signal: only what is safe inside a signal handler
// (write, close, lseek; no allocation). A file written beside its name is
// left open for the end of the run to sync and put in place or remove.
void finish_units_in_signal() {
    for (Unit& u : units) {
        if (!u.open) continue;
        flush_pending_in_signal(u);
        if (u.fd >= 0 && !u.beside.active()) sys::close(u.fd);
        if (u.held_fd >= 0) sys::close(u.held_fd);
        if (u.directory >= 0) sys::close(u.directory);
    }
    if (const std::size_t unread = console_input_lines.unread(); unread > 0) {
        sys::lseek(STDIN_FILENO, -static_cast<off_t>(unread), SEEK_CUR);
    }
}

// A signal without a report: the names that a unit written beside its
// name created in place are removed, while they still name its file; the
// run leaves every name as it was. Only calls a handler may make.
void undo_units_in_signal() {
    for (Unit& u : units) {
        if (!u.open || !u.created || u.directory < 0) continue;
        struct stat now {};
        if (sys::fstatat(u.directory, u.name.c_str(), now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == u.device && now.st_ino == u.inode) {
            sys::unlinkat(u.directory, u.name.c_str());
        }
    }
}

// The normal stop: every unit closed, a failure reported.
void close_every_unit() {
    for (int unit = 0; unit < unit_limit; ++unit) {
        if (units[static_cast<std::size_t>(unit)].open) close_unit(unit);
    }
}

}  // namespace

// The file system as an opening sees it for a new file written beside its
// name (records/written_beside.h): the file created is the temporary one,
// the name taken only when the unit is closed. Everything else is the
// system's own.
class BesideView final : public FileSystemView {
public:
    FileWrittenBeside beside;
    bool created = false;  // a file opened where it may be created was

    int open_directory(const std::string& path) override {
        return system_files().open_directory(path);
    }
    int open(int directory, const std::string& name, int flags) override {
        if ((flags & O_CREAT) != 0 && (flags & O_EXCL) == 0) {
            // Created in place (the lock is taken on the name), and known
            // to be.
            const int fd = system_files().open(directory, name, flags | O_EXCL);
            created = fd >= 0;
            if (fd >= 0 || errno != EEXIST) return fd;
            return system_files().open(directory, name, flags);
        }
        if ((flags & O_CREAT) == 0) return system_files().open(directory, name, flags);
        struct stat existing {};
        const bool taken =
            directory >= 0
                ? sys::fstatat(directory, name.c_str(), existing, AT_SYMLINK_NOFOLLOW) == 0
                : sys::fstatat(AT_FDCWD, name.c_str(), existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (taken) {
            errno = EEXIST;
            return -1;
        }
        if (errno != ENOENT) return -1;
        const bool begun = directory >= 0 ? beside.begin(directory, name, AtReport::put_in_place)
                                          : beside.begin(name, AtReport::put_in_place);
        return begun ? beside.fd() : -1;
    }
    int fstat(int fd, struct stat& status) override { return system_files().fstat(fd, status); }
    int lock(int fd, struct flock& lock) override { return system_files().lock(fd, lock); }
    void close(int fd) override {
        // A refused opening closes the file it made: nothing is left.
        if (beside.active() && fd == beside.fd()) {
            beside.remove();
        } else {
            system_files().close(fd);
        }
    }
    bool look(const std::string& path, struct stat& status, bool follow) override {
        return system_files().look(path, status, follow);
    }
};

// ---- The operations --------------------------------------------------------

namespace {

// True when `value`, FORT_BUFFERED's, asks for buffered writes: a first
// letter T or Y in either case, or a decimal number other than 0 (a sign
// and a decimal point allowed), blanks around either.
bool buffered_writes_asked(std::string_view value) {
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);
    if (value.empty()) return false;
    const char first = value.front();
    if (first == 'T' || first == 't' || first == 'Y' || first == 'y') return true;
    // [sign] digits [. digits], or [sign] . digits: true unless every digit is 0.
    if (first == '+' || first == '-') value.remove_prefix(1);
    bool digits = false;
    bool nonzero = false;
    bool point = false;
    for (const char c : value) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            nonzero = nonzero || c != '0';
        } else {
            return false;  // other text
        }
    }
    return digits && nonzero;
}

}  // namespace

void start_record_layer(int /*argc*/, char** /*argv*/) {
    if (const char* value = std::getenv("FORT_BUFFERED"))
        buffered_writes = buffered_writes_asked(value);
    register_run_finish({close_every_unit, finish_units, finish_units_in_signal, path_of_unit,
                         undo_units_in_signal});
    install_memory_report();
    install_signal_reports();
}

std::optional<Verdict> open_unit(int unit, std::optional<std::string_view> name,
                                 std::string_view status_word, OpenSettings settings) {
    if (unit < 0 || unit >= unit_limit) return Verdict{Report::open_failure, unit};
    Unit& u = units[static_cast<std::size_t>(unit)];
    if (u.open) close_unit(unit);
    const MemoryFor memory(unit);
    // A new file written beside its name: the opening's rules are the
    // same, but the file it creates is the temporary one, and the name
    // must be free.
    // (Only the opening of a new file creates it exclusively.)
    BesideView beside_view;
    Opening opening = open_file(
        settings.written_beside ? static_cast<FileSystemView&>(beside_view) : system_files(), unit,
        name, status_word, settings);
    if (opening.verdict) return std::move(opening.verdict);
    OpenedFile& file = opening.file;
    u.path = std::move(file.path);
    u.regular = S_ISREG(file.status.st_mode);
    u.writable = file.writable;
    u.write_refusal = file.write_refusal;
    u.directory = file.directory;
    u.name = std::move(file.name);
    u.device = file.status.st_dev;
    u.inode = file.status.st_ino;
    u.truncate_mark = u.regular;
    u.backup_pending = settings.back_up_before_first_write && u.regular && file.writable;
    const bool beside_new = beside_view.beside.active();
    u.beside = std::move(beside_view.beside);
    u.beside_pending = settings.written_beside && !beside_new && u.regular && file.writable;
    u.created = beside_view.created;
    u.fd = file.fd;
    u.reader.resume(u.fd, 0);
    u.open = true;
    return std::nullopt;
}

std::string_view unit_path(int unit) {
    if (unit < 0 || unit >= unit_limit) return {};
    const Unit& u = units[static_cast<std::size_t>(unit)];
    return u.open ? std::string_view(u.path) : std::string_view{};
}

bool same_file(int unit_a, int unit_b) {
    const Unit& a = unit_entry(unit_a);
    const Unit& b = unit_entry(unit_b);
    return a.open && b.open && a.device == b.device && a.inode == b.inode;
}

void rewind_unit(int unit) {
    Unit& u = open_entry(unit);
    flush_or_raise(unit, u);
    // A regular file whose offset stands at its start already (nothing
    // read or written since it was opened or rewound) needs no seek.
    const bool at_start = u.regular && u.reader.bytes() == 0;
    if (!at_start && sys::lseek(u.fd, 0, SEEK_SET) < 0) {
        raise_report(Report::rewind_error, unit, u.path, errno);
    }
    u.reader.resume(u.fd, 0);
    u.unterminated = false;
    u.truncate_mark = u.regular;
}

void close_unit(int unit) {
    Unit& u = open_entry(unit);
    flush_or_raise(unit, u);
    const SignalReportsHeld held;  // the handler must not see a unit half closed
    if (u.beside.active()) {
        // The name takes the file written beside it; one that took a free
        // name meanwhile is never replaced.
        u.fd = -1;
        const bool placed = u.beside.put_in_place();
        const int error = errno;
        const std::string path = u.path;
        if (u.held_fd >= 0) sys::close(u.held_fd);
        reset(u);
        if (!placed) {
            raise_report(error == EEXIST ? Report::cannot_overwrite : Report::write_error, unit,
                         path, error);
        }
        return;
    }
    const int fd = u.fd;
    u.fd = -1;  // closed once, whatever the system answers
    if (sys::close(fd) < 0) {
        const int error = errno;
        const std::string path = u.path;
        if (u.held_fd >= 0) sys::close(u.held_fd);
        reset(u);
        raise_report(Report::close_error, unit, path, error);
    }
    if (u.held_fd >= 0) sys::close(u.held_fd);
    reset(u);
}

void keep_console_transcript(std::string_view name) {
    // The working directory as it is now, whatever it is called later.
    const int directory = sys::open(".", O_PATH | O_DIRECTORY, 0);
    if (directory >= 0) console_input_lines.keep_transcript(directory, std::string(name));
}

LineSource& console() {
    return console_input_lines;
}

namespace detail {

namespace {
// The rest of next_record, apart so that the common case stays small: a
// record that the read-ahead does not hold whole, read from the file.
[[gnu::noinline]] bool next_record_read(int unit, Unit& u, bool end_branch,
                                        std::string_view& record) {
    const MemoryFor memory(unit);
    flush_or_raise(unit, u);
    if (u.reader.next_from_file(record)) {
        if (u.reader.last_line_unended()) u.unterminated = true;
        return true;
    }
    if (const int error = u.reader.error(); error != 0) {
        raise_report(Report::read_error, unit, u.path, error);
    }
    if (end_branch) return false;
    raise_report(Report::end_of_file, unit, u.path);
}
}  // namespace

bool next_record(int unit, bool end_branch, std::string_view& record) {
    Unit& u = open_entry(unit);
    // The common case, once per catalogue record: a whole record waiting in
    // the read-ahead (which a write always empties, so nothing is pending).
    if (u.reader.next_in_block(record)) return true;
    return next_record_read(unit, u, end_branch, record);
}

void put_record(int unit, std::string_view record, bool line_end) {
    if (unit == console_output) {
        char line[max_record_length + 1];
        std::memcpy(line, record.data(), record.size());
        std::size_t length = record.size();
        if (line_end) line[length++] = '\n';
        if (!write_all(STDOUT_FILENO, line, length)) {
            raise_report(Report::write_error, unit, {}, errno);
        }
        return;
    }
    Unit& u = open_entry(unit);
    const MemoryFor memory(unit);
    // A unit that went on read-only: the write is refused for the reason
    // the system gave when it would not open the file for writing.
    if (!u.writable && u.write_refusal != 0) {
        raise_report(Report::write_error, unit, u.path, u.write_refusal);
    }
    if (u.backup_pending) {
        // Before anything of the file can change. Nothing is replaced
        // without a backup: when none can be made, the run ends before its
        // first write, and an older backup is never left to stand for it.
        u.backup_pending = false;
        switch (back_up(u.fd, u.directory, u.name)) {
            case BackupEnd::made:
            case BackupEnd::not_needed: break;
            case BackupEnd::not_created: raise_report(Report::open_failure, unit, u.path, errno);
            case BackupEnd::not_written: raise_report(Report::write_error, unit, u.path, errno);
        }
    }
    if (u.beside_pending) {
        // The records before the write go on in the file written beside;
        // a signal meanwhile finds it whole or not begun.
        const SignalReportsHeld held;
        u.beside_pending = false;
        if (!u.beside.begin(u.directory, u.name, AtReport::put_in_place)) {
            raise_report(open_refusal(errno, OpenStatus::unknown), unit, u.path, errno);
        }
        const std::uint64_t position = u.reader.offset();
        if (!u.beside.copy_from(u.fd, static_cast<off_t>(position))) {
            const int error = errno;
            u.beside.remove();
            raise_report(Report::write_error, unit, u.path, error);
        }
        u.held_fd = u.fd;
        u.fd = u.beside.fd();
        u.reader.resume(u.fd, position);
    }
    // A write goes where the last read left the unit.
    if (u.reader.bytes() != u.reader.offset() && !seek_to_position(u)) {
        raise_report(Report::write_error, unit, u.path, errno);
    }
    const std::uint64_t position = u.reader.offset();
    u.out.clear();
    if (u.unterminated) u.out.push_back('\n');  // end the old last line first
    u.out.append(record);
    if (line_end) u.out.push_back('\n');
    // A read-only unit has nothing to cut: its write is refused by itself.
    if (u.truncate_mark && u.writable) {
        // The file ends after this record: what followed the position goes.
        flush_or_raise(unit, u);
        if (sys::ftruncate(u.fd, static_cast<off_t>(position)) < 0) {
            raise_report(Report::write_error, unit, u.path, errno);
        }
        u.truncate_mark = false;
    }
    deliver(unit, u, u.out);
    u.unterminated = false;
    u.reader.resume(u.fd, position + u.out.size());
}

}  // namespace detail

std::string_view read_ahead(int unit) {
    return open_entry(unit).reader.ahead();
}

void take_read_ahead(int unit, std::size_t bytes) {
    open_entry(unit).reader.pass(bytes);
}

}  // namespace kestrel::records
