#include "records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "records/line_feed.h"
#include "records/system.h"
#include "records/units.h"

namespace kestrel::records {

RecordFile::~RecordFile() {
    if (owned_ && fd_ >= 0) sys::direct::close(fd_);
}

bool RecordFile::open(const std::string& path) {
    struct stat status {};
    if (sys::direct::fstatat(AT_FDCWD, path.c_str(), status, 0) != 0) return false;
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    const int fd = sys::direct::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) return false;
    adopt(fd);
    owned_ = true;
    // Reads wait for data again, as kestrel's do.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

void RecordFile::adopt(int fd) {
    fd_ = fd;
    owned_ = false;
    struct stat status {};
    if (sys::direct::fstat(fd, status) == 0 && S_ISREG(status.st_mode)) {
        regular_ = true;
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
    // A small file needs no large block.
    block_capacity_ =
        regular_ && size_ < block_size ? static_cast<std::size_t>(size_) + 1 : block_size;
    block_ = make_read_block(block_capacity_);
}

void RecordFile::read_by_position(int fd) {
    adopt(fd);
    by_position_ = true;
}

void RecordFile::resume(int fd, std::uint64_t offset) {
    fd_ = fd;
    owned_ = false;
    as_unit_ = true;
    block_capacity_ = block_size;
    at_ = end_ = 0;
    bytes_ = offset;
    error_ = 0;
    cut_ = unended_ = ended_ = false;
}

void RecordFile::release() {
    if (owned_ && fd_ >= 0) sys::direct::close(fd_);
    fd_ = -1;
    owned_ = regular_ = false;
    size_ = 0;
    block_.reset();
    block_capacity_ = at_ = end_ = 0;
    spanning_ = std::string();
    line_ = record_at_ = bytes_ = spanning_length_ = 0;
    error_ = 0;
    cut_ = unended_ = ended_ = by_position_ = as_unit_ = false;
}

void RecordFile::adopt_text(std::string_view text) {
    regular_ = true;
    size_ = bytes_ = text.size();
    block_capacity_ = text.size() + 1;
    block_ = make_read_block(block_capacity_);
    std::memcpy(block_.get(), text.data(), text.size());
    at_ = 0;
    end_ = text.size();
    ended_ = true;  // nothing more to read after the text
}

bool RecordFile::fill() {
    at_ = end_ = 0;
    if (ended_) return false;
    if (!block_) block_ = make_read_block(block_capacity_);
    const ssize_t n = as_unit_       ? sys::read(fd_, block_.get(), block_capacity_)
                      : by_position_ ? sys::direct::pread(fd_, block_.get(), block_capacity_,
                                                          static_cast<off_t>(bytes_))
                                     : sys::direct::read(fd_, block_.get(), block_capacity_);
    if (n <= 0) {
        if (n < 0) error_ = errno;
        // A unit meets the end again at its next read; a failed read ends all.
        ended_ = n < 0 || !as_unit_;
        return false;
    }
    end_ = static_cast<std::size_t>(n);
    bytes_ += static_cast<std::uint64_t>(n);
    return true;
}

bool RecordFile::next_from_file(std::string_view& record) {
    // A record that runs over the end of the block, or the block is empty.
    cut_ = unended_ = false;
    spanning_.clear();
    spanning_length_ = 0;
    record_at_ = bytes_ - end_ + at_;  // the block holds the bytes before bytes_
    for (;;) {
        if (at_ == end_ && !fill()) break;
        const char* from = block_.get() + at_;
        const char* feed = find_line_feed(from, end_ - at_);
        const std::size_t length =
            feed != nullptr ? static_cast<std::size_t>(feed - from) : end_ - at_;
        const std::size_t room = kept_columns + 1 - std::min(spanning_.size(), kept_columns + 1);
        spanning_.append(from, std::min(length, room));
        at_ += length;
        spanning_length_ += length;
        if (spanning_length_ > records::longest_line) {
            error_ = EOVERFLOW;
            ended_ = true;
            at_ = end_ = 0;
            return false;
        }
        if (feed != nullptr) {
            ++at_;
            ++line_;
            if (spanning_.size() > kept_columns) {
                cut_ = true;
                spanning_.resize(kept_columns);
                record = spanning_;
            } else {
                record = without_carriage_return(spanning_);
            }
            return true;
        }
    }
    if (spanning_.empty()) return false;
    ++line_;  // a last line without a line feed
    unended_ = true;
    if (spanning_.size() > kept_columns) {
        cut_ = true;
        spanning_.resize(kept_columns);
    }
    record = spanning_;
    return true;
}

}  // namespace kestrel::records
