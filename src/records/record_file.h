// A file read record by record the way kestrel's units read it: a record
// is a line without its line feed, one carriage return before the line
// feed dropped, a last line without a line feed still a record. Read in
// large blocks, in constant memory: a record longer than any layout reads
// keeps only its first columns.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

    // The next record, valid until the next call; false at the end of the
    // file or when a read fails (see error()); a line longer than kestrel
    // reads (records::longest_line) fails with EOVERFLOW.
    bool next(std::string_view& record);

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

    std::uint64_t line() const { return line_; }  // of the record given last, from 1
    // Where the record given last begins in the file, in bytes from its start.
    std::uint64_t record_at() const { return record_at_; }
    std::uint64_t bytes() const { return bytes_; }  // read so far
    std::uint64_t size() const { return size_; }    // of a regular file, else 0
    bool regular() const { return regular_; }
    int error() const { return error_; }  // of a failed read, else 0
    bool cut() const { return cut_; }     // the last record was longer than it kept
    int fd() const { return fd_; }

    // The most columns of a record that are kept.
    static constexpr std::size_t kept_columns = 2048;

private:
    bool fill();
    // The rest of next, apart so that the common case stays small: a
    // record the block does not hold whole.
    [[gnu::noinline]] bool next_across_blocks(std::string_view& record);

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
    bool ended_ = false;
    bool by_position_ = false;
    std::uint64_t spanning_length_ = 0;  // of the line that spans blocks, so far
};

}  // namespace kestrel::records
