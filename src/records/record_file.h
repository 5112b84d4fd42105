// A file read record by record: a record is a line without its line feed,
// one carriage return before the line feed dropped, a last line without a
// line feed still a record. Read in large blocks, in constant memory: a
// record longer than any layout reads keeps only its first columns. It is
// the one line reader: kestrel's units read through it (records/units.h),
// and so does every program that reads a file as they do.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "records/layout.h"
#include "records/line_feed.h"
#include "records/read_block.h"

namespace kestrel::records {

class RecordFile {
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens `path` for reading only when it is a regular file; false with
    // errno set when the system refuses, or EINVAL for anything else (a
    // FIFO, a device, a directory), which is never opened: opening one may
    // take data from, or end, what another process does with it.
    bool open(const std::string& path);
    // Reads from a descriptor already open (standard input), not closed here.
    void adopt(int fd);
    // Reads a regular file open on `fd` from its start by position, never
    // moving the descriptor's offset; not closed here.
    void read_by_position(int fd);
    // Reads `text`, held in memory (a copy is taken), as a regular file.
    void adopt_text(std::string_view text);
    // Reads on from `fd` (not closed here), whose offset stands at `offset`
    // of its file, as a unit reads: through the system seam
    // (records/system.h), in blocks of the full size, the block made at the
    // first read; an end of the file is met again at every read, since the
    // file may grow. What was read ahead is dropped. A unit resumes so at
    // its opening and after every seek and write.
    void resume(int fd, std::uint64_t offset);
    // Forgets the file and frees the block, as a reader made anew.
    void release();

    // The next record, valid until the next call; false at the end of the
    // file or when a read fails (see error()); a line longer than kestrel
    // reads (records::longest_line) fails with EOVERFLOW.
    bool next(std::string_view& record) { return next_in_block(record) || next_from_file(record); }
    // The common case of next, which reads nothing: the next record when
    // the block holds it whole with its line feed; else false, and nothing
    // is taken.
    bool next_in_block(std::string_view& record) {
        cut_ = false;
        if (at_ >= end_) return false;
        const char* from = block_.get() + at_;
        const char* feed = find_line_feed(from, end_ - at_);
        if (feed == nullptr) return false;
        const auto length = static_cast<std::size_t>(feed - from);
        record_at_ = bytes_ - end_ + at_;
        at_ += length + 1;
        ++line_;
        if (length > kept_columns) {
            cut_ = true;
            record = {from, kept_columns};
        } else {
            record = without_carriage_return({from, length});
        }
        return true;
    }
    // The rest of next: a record the block does not hold whole, read from
    // the file.
    [[gnu::noinline]] bool next_from_file(std::string_view& record);

    // The text read ahead and not yet given: the lines after the record
    // given last, the last of them perhaps not whole. The read_slack bytes
    // past it may be read (records/read_block.h). Valid until the next call
    // of next().
    std::string_view ahead() const { return {block_.get() + at_, end_ - at_}; }
    // The first `bytes` of ahead(), one whole line, given as a record (a
    // line the reader keeps whole, without its line end).
    void take(std::size_t bytes) {
        record_at_ = bytes_ - end_ + at_;
        at_ += bytes;
        ++line_;
        cut_ = false;
    }
    // The first `bytes` of ahead(), whole lines, read past as records that
    // line() and record_at() do not count.
    void pass(std::size_t bytes) { at_ += bytes; }

    std::uint64_t line() const { return line_; }  // of the record given last, from 1
    // Where the record given last begins in the file, in bytes from its start.
    std::uint64_t record_at() const { return record_at_; }
    // Where the next record begins, in bytes from the file's start.
    std::uint64_t offset() const { return bytes_ - end_ + at_; }
    // How far the file is read: where its descriptor's offset stands.
    std::uint64_t bytes() const { return bytes_; }
    std::uint64_t size() const { return size_; }  // of a regular file, else 0
    bool regular() const { return regular_; }
    int error() const { return error_; }  // of a failed read, else 0
    bool cut() const { return cut_; }     // the last record was longer than it kept
    // The record given last was the file's last line, without a line feed
    // (its carriage return kept).
    bool last_line_unended() const { return unended_; }
    int fd() const { return fd_; }

    // The most columns of a record that are kept: no layout reads further
    // (layout() refuses a longer one as it is compiled).
    static constexpr std::size_t kept_columns = max_record_length;
    // The bytes read at a time.
    static constexpr std::size_t block_size = 256 * 1024;

private:
    bool fill();

    int fd_ = -1;
    bool owned_ = false;
    bool regular_ = false;
    std::uint64_t size_ = 0;
    ReadBlock block_;
    std::size_t block_capacity_ = 0;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::string spanning_;
    std::uint64_t line_ = 0;
    std::uint64_t record_at_ = 0;
    std::uint64_t bytes_ = 0;
    int error_ = 0;
    bool cut_ = false;
    bool unended_ = false;
    bool ended_ = false;
    bool by_position_ = false;
    bool as_unit_ = false;               // resumed: reads through the seam, an end not kept
    std::uint64_t spanning_length_ = 0;  // of the line that spans blocks, so far
};

}  // namespace kestrel::records
