#include "records/written_beside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "records/system.h"

namespace kestrel::records {

namespace {

constexpr std::size_t name_room = 256;     // a name in a directory, with its NUL
constexpr std::size_t kept_of_name = 200;  // of the name, in the temporary name
constexpr std::string_view marker = ".kestrel-";
constexpr int tries = 64;  // temporary names tried before giving up

// One file being written beside. Plain data, so that a signal handler can
// read it: `active` is set last and cleared first.
struct Slot {
    volatile std::sig_atomic_t active = 0;
    int directory = -1;  // held open, so that the name is never resolved again
    int fd = -1;         // of the temporary file, while it is open
    char temporary[name_room] = {};
    char name[name_room] = {};
    bool existed = false;  // a regular file had the name
    dev_t device = 0;      // ... this one
    ino_t inode = 0;
    int held = -1;            // ... held open, so that no new file takes its identity meanwhile
    unsigned generation = 0;  // of the handle that owns the slot
    AtReport at_report = AtReport::removed;
    bool inner = false;   // begun by a run inside the process
    bool behind = false;  // handed to be put in place behind the run
    bool taken = false;   // by a handle, from its beginning to its release
};

// True while a run inside the process lives: the files begun are its own.
bool inner_run = false;

// A run writes few files beside: the deck, the saved line file, a report;
// a survey more, while they wait to be put in place behind it.
std::array<Slot, 64> slots;

// Taking a slot and freeing one, while threads put files in place.
std::mutex slots_taken;

// A small generator for the temporary names' last letters; nothing to
// allocate, nothing to fail.
std::uint64_t next_random() {
    static std::uint64_t state = 0;
    if (state == 0) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        state = static_cast<std::uint64_t>(now.tv_nsec) ^
                (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                (static_cast<std::uint64_t>(::getpid()) << 40) ^ 0x9e3779b97f4a7c15ULL;
    }
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void make_temporary_name(char* out, std::string_view name) {
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::size_t at = 0;
    out[at++] = '.';
    const std::size_t kept = name.size() < kept_of_name ? name.size() : kept_of_name;
    std::memcpy(out + at, name.data(), kept);
    at += kept;
    std::memcpy(out + at, marker.data(), marker.size());
    at += marker.size();
    std::uint64_t bits = next_random();
    for (int i = 0; i < 6; ++i) {
        out[at++] = letters[bits % (sizeof letters - 1)];
        bits /= sizeof letters - 1;
    }
    out[at] = '\0';
}

void close_temporary(Slot& slot) {
    if (slot.fd >= 0) sys::close(slot.fd);
    slot.fd = -1;
}

// Frees the slot; the temporary file is already in place or gone.
void release(Slot& slot) {
    const std::lock_guard lock(slots_taken);
    slot.active = 0;
    slot.behind = false;
    slot.taken = false;
    ++slot.generation;
    close_temporary(slot);
    if (slot.held >= 0) sys::close(slot.held);
    slot.held = -1;
    if (slot.directory >= 0) sys::close(slot.directory);
    slot.directory = -1;
}

void remove_slot(Slot& slot) {
    const int error = errno;
    close_temporary(slot);
    sys::unlinkat(slot.directory, slot.temporary);
    release(slot);
    errno = error;
}

bool same_identity(const struct stat& status, const Slot& slot) {
    return status.st_dev == slot.device && status.st_ino == slot.inode;
}

// Syncs, closes and puts the slot's temporary file in place; false, with
// errno set, when it cannot be. Only calls a signal handler may make.
bool place_slot(Slot& slot) {
    bool done = true;
    if (slot.fd >= 0) {
        // A file put in place holds whatever was written to it, even after
        // the machine stops.
        done = sys::fsync(slot.fd) == 0 || errno == EINVAL;
        const int fd = slot.fd;
        slot.fd = -1;
        done = sys::close(fd) == 0 && done;
    }
    if (done) {
        struct stat now {};
        const bool taken = sys::fstatat(slot.directory, slot.name, now, AT_SYMLINK_NOFOLLOW) == 0;
        if (!taken && errno != ENOENT) {
            done = false;
        } else if (slot.existed && taken) {
            // The file begun with is replaced, never one that took its place.
            if (same_identity(now, slot)) {
                done = sys::renameat(slot.directory, slot.temporary, slot.name) == 0;
            } else {
                errno = EEXIST;
                done = false;
            }
        } else {
            done = sys::linkat(slot.directory, slot.temporary, slot.name) == 0;
            if (done) sys::unlinkat(slot.directory, slot.temporary);
        }
    }
    return done;
}

// The same inside a signal handler: a file that cannot take its name is
// removed, and the slot is left for the end of the process.
void place_slot_in_signal(Slot& slot) {
    if (!place_slot(slot)) {
        if (slot.fd >= 0) sys::close(slot.fd);
        slot.fd = -1;
        sys::unlinkat(slot.directory, slot.temporary);
    }
    slot.active = 0;
}

bool put_slot_in_place(Slot& slot) {
    const bool done = place_slot(slot);
    if (!done) {
        remove_slot(slot);
        return false;
    }
    release(slot);
    return true;
}

}  // namespace

bool beside_possible(int directory, std::string_view name) {
    const std::string text(name);
    struct stat status {};
    if (sys::fstatat(directory, text.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(status.st_mode);
}

FileWrittenBeside::~FileWrittenBeside() {
    remove();
}

FileWrittenBeside::FileWrittenBeside(FileWrittenBeside&& other) noexcept
    : slot_(other.slot_), generation_(other.generation_), fd_(other.fd_) {
    other.slot_ = -1;
    other.fd_ = -1;
}

FileWrittenBeside& FileWrittenBeside::operator=(FileWrittenBeside&& other) noexcept {
    if (this != &other) {
        remove();
        slot_ = other.slot_;
        generation_ = other.generation_;
        fd_ = other.fd_;
        other.slot_ = -1;
        other.fd_ = -1;
    }
    return *this;
}

bool FileWrittenBeside::begin(int directory, std::string_view name, AtReport at_report) {
    remove();
    if (name.empty() || name.size() >= name_room || name.find('/') != std::string_view::npos) {
        errno = ENAMETOOLONG;
        return false;
    }
    Slot* slot = nullptr;
    {
        const std::lock_guard lock(slots_taken);
        for (Slot& candidate : slots) {
            if (!candidate.active && !candidate.taken) {
                slot = &candidate;
                break;
            }
        }
        if (slot == nullptr) {
            errno = EMFILE;
            return false;
        }
        slot->taken = true;
    }
    // A beginning given up frees the slot again.
    struct Claim {
        Slot* slot;
        bool kept = false;
        ~Claim() {
            if (kept) return;
            const std::lock_guard lock(slots_taken);
            slot->taken = false;
        }
    } claim{slot};
    std::memcpy(slot->name, name.data(), name.size());
    slot->name[name.size()] = '\0';
    struct stat status {};
    slot->existed = false;
    mode_t mode = 0666;
    if (sys::fstatat(directory, slot->name, status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode)) {
            errno = EEXIST;
            return false;
        }
        slot->held = sys::openat(directory, slot->name, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (slot->held < 0 || sys::fstat(slot->held, status) != 0 || !S_ISREG(status.st_mode)) {
            const int error = slot->held < 0 || S_ISREG(status.st_mode) ? errno : EEXIST;
            if (slot->held >= 0) sys::close(slot->held);
            slot->held = -1;
            errno = error;
            return false;
        }
        slot->existed = true;
        slot->device = status.st_dev;
        slot->inode = status.st_ino;
        mode = status.st_mode & 0777;
    } else if (errno != ENOENT) {
        return false;
    }
    const auto give_up = [slot] {
        const int error = errno;
        if (slot->held >= 0) sys::close(slot->held);
        slot->held = -1;
        if (slot->directory >= 0) sys::close(slot->directory);
        slot->directory = -1;
        errno = error;
        return false;
    };
    slot->directory = sys::openat(directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (slot->directory < 0) return give_up();
    int fd = -1;
    for (int attempt = 0; attempt < tries && fd < 0; ++attempt) {
        make_temporary_name(slot->temporary, name);
        fd = sys::openat(slot->directory, slot->temporary,
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return give_up();
    slot->fd = fd;
    slot->at_report = at_report;
    slot->inner = inner_run;
    slot->behind = false;
    claim.kept = true;
    slot->active = 1;
    slot_ = static_cast<int>(slot - slots.data());
    generation_ = slot->generation;
    fd_ = fd;
    return true;
}

bool FileWrittenBeside::begin(const std::string& path, AtReport at_report) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return begin(AT_FDCWD, path, at_report);
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    const int directory = sys::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (directory < 0) return false;
    const bool begun = begin(directory, std::string_view(path).substr(slash + 1), at_report);
    const int error = errno;
    sys::close(directory);
    errno = error;
    return begun;
}

bool FileWrittenBeside::active() const {
    if (slot_ < 0) return false;
    const Slot& slot = slots[static_cast<std::size_t>(slot_)];
    return slot.active && slot.generation == generation_;
}

bool FileWrittenBeside::replaces() const {
    return active() && slots[static_cast<std::size_t>(slot_)].existed;
}

namespace {

// The files put in place behind the run: the groups handed and not yet
// taken by a thread, the group being handed, the groups done, and the
// threads that put them in place.
struct Behind {
    std::mutex mutex;
    std::condition_variable changed;
    bool on = false;
    bool stopping = false;
    // (A vector: nothing is allocated before the run puts files behind it.)
    std::vector<std::pair<std::uint64_t, std::vector<Slot*>>> waiting;
    std::vector<Slot*> handing;
    std::uint64_t groups = 0;    // closed so far
    std::size_t unfinished = 0;  // closed and not yet done
    std::vector<GroupPutBehind> done;
    std::vector<std::thread> threads;
};
Behind behind;

void put_groups_in_place() {
    std::unique_lock lock(behind.mutex);
    for (;;) {
        behind.changed.wait(lock, [] { return behind.stopping || !behind.waiting.empty(); });
        if (behind.waiting.empty()) return;
        auto [group, files] = std::move(behind.waiting.front());
        behind.waiting.erase(behind.waiting.begin());
        lock.unlock();
        int error = 0;
        for (Slot* slot : files) {
            if (error != 0) {
                remove_slot(*slot);
            } else if (!put_slot_in_place(*slot)) {
                error = errno != 0 ? errno : EIO;
            }
        }
        lock.lock();
        behind.done.push_back({group, error});
        --behind.unfinished;
        behind.changed.notify_all();
    }
}

}  // namespace

void begin_putting_in_place_behind(unsigned threads) {
    const std::lock_guard lock(behind.mutex);
    if (behind.on) return;
    behind.on = true;
    behind.stopping = false;
    // The threads take no signal: the run's handler runs where its files
    // are.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    for (unsigned i = 0; i < std::max(threads, 1u); ++i)
        behind.threads.emplace_back(put_groups_in_place);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

std::uint64_t close_group_put_behind() {
    const std::lock_guard lock(behind.mutex);
    const std::uint64_t group = behind.groups++;
    ++behind.unfinished;
    behind.waiting.emplace_back(group, std::move(behind.handing));
    behind.handing.clear();
    behind.changed.notify_all();
    return group;
}

std::vector<GroupPutBehind> groups_put_behind(std::size_t at_most) {
    std::unique_lock lock(behind.mutex);
    behind.changed.wait(lock, [at_most] { return behind.unfinished <= at_most; });
    std::vector<GroupPutBehind> done;
    done.swap(behind.done);
    return done;
}

void end_putting_in_place_behind() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(behind.mutex);
        if (!behind.on) return;
        if (!behind.handing.empty()) {
            ++behind.unfinished;
            behind.waiting.emplace_back(behind.groups++, std::move(behind.handing));
            behind.handing.clear();
        }
        behind.stopping = true;
        behind.changed.notify_all();
        threads.swap(behind.threads);
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::lock_guard lock(behind.mutex);
    behind.on = false;
}

bool FileWrittenBeside::put_in_place() {
    if (!active()) return true;
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    slot_ = -1;
    fd_ = -1;
    {
        const std::lock_guard lock(behind.mutex);
        if (behind.on && !behind.stopping) {
            slot.behind = true;
            behind.handing.push_back(&slot);
            return true;
        }
    }
    return put_slot_in_place(slot);
}

void FileWrittenBeside::remove() {
    if (!active()) return;
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    slot_ = -1;
    fd_ = -1;
    remove_slot(slot);
}

bool FileWrittenBeside::copy_from(int fd, off_t length) {
    // No allocation to fail: kestrel runs on one thread.
    static char buffer[64 * 1024];
    off_t offset = 0;
    while (offset < length) {
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<off_t>(length - offset, static_cast<off_t>(sizeof buffer)));
        const ssize_t n = sys::pread(fd, buffer, wanted, offset);
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;  // the file is shorter than it was
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t written =
                sys::write(fd_, buffer + done, static_cast<std::size_t>(n - done));
            if (written < 0) return false;
            if (written == 0) {
                errno = EIO;
                return false;
            }
            done += written;
        }
        offset += n;
    }
    return true;
}

bool FileWrittenBeside::close() {
    if (!active() || fd_ < 0) return true;
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    fd_ = -1;
    const int fd = slot.fd;
    slot.fd = -1;
    return sys::close(fd) == 0;
}

namespace {

void settle(bool inner_only) {
    for (Slot& slot : slots) {
        if (!slot.active || slot.behind || (inner_only && !slot.inner)) continue;
        if (slot.at_report == AtReport::put_in_place) {
            put_slot_in_place(slot);
        } else {
            remove_slot(slot);
        }
    }
}

}  // namespace

void settle_files_written_beside() {
    settle(false);
}

void begin_inner_run_files() {
    inner_run = true;
}

void end_inner_run_files() {
    inner_run = false;
}

void settle_inner_run_files() {
    settle(true);
}

void put_files_written_beside_in_place_in_signal() {
    for (Slot& slot : slots) {
        if (slot.active && !slot.behind && slot.at_report == AtReport::put_in_place) {
            place_slot_in_signal(slot);
        }
    }
}

void remove_files_written_beside_in_signal() {
    for (Slot& slot : slots) {
        if (slot.active) sys::unlinkat(slot.directory, slot.temporary);
    }
}

void FileWrittenBeside::put_in_place_in_signal() {
    if (!active()) return;
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    if (slot.behind) return;
    place_slot_in_signal(slot);
}

void forget_files_written_beside() {
    for (Slot& slot : slots) {
        if (!slot.active) continue;
        slot.active = 0;
        slot.taken = false;
        for (int* fd : {&slot.fd, &slot.directory, &slot.held}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        ++slot.generation;
    }
}

}  // namespace kestrel::records
