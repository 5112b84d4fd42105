// The console input: standard input read as lines.
//
// A line ends at a line feed, which is not part of it; one carriage return
// right before the line feed is dropped too; a last line without a line
// feed is still a line. A terminal, a pipe or a socket is read one
// character at a time, so that nothing past the line that is needed is
// ever consumed; a regular file is read ahead in blocks, and what was read
// ahead but not used can be given back at the end of the run.
//
// Lines read from a terminal can be kept in a transcript, an answers file
// that the same session can be run again from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <sys/types.h>

namespace kestrel::records {

// The outcome of asking for the next line.
struct LineResult {
    enum class Status { line, end_of_file, error } status = Status::line;
    int os_error = 0;  // with Status::error
};

// Anything the console readers can take lines from.
class LineSource {
public:
    virtual ~LineSource() = default;
    // The next line, valid until the next call.
    virtual LineResult next_line(std::string_view& line) = 0;
};

// Lines from a file descriptor, standard input by default.
class ConsoleInput final : public LineSource {
public:
    explicit ConsoleInput(int fd = 0);
    LineResult next_line(std::string_view& line) override;

    // When the input turns out to be a terminal (at the first line asked
    // for), every line read from it is also written, exactly as typed and
    // as soon as it is read, to the file `name` in the directory
    // `directory` (a descriptor, taken over), after an earlier regular file
    // of that name has been moved to its backup. Anything else of that name
    // is left alone, and there is no transcript. A transcript that cannot be
    // written is given up silently; the lines are read as ever.
    void keep_transcript(int directory, std::string name) {
        transcript_directory_ = directory;
        transcript_name_ = std::move(name);
    }

    // Bytes read ahead from a regular file and not consumed yet.
    std::size_t unread() const { return ahead_end_ - ahead_at_; }
    int fd() const { return fd_; }

private:
    bool fill();  // false at end of file or on an error (see error_)
    void start_transcript();
    void add_to_transcript(bool fed);

    int fd_;
    bool blocks_ = false;  // a regular file: read ahead in blocks
    bool started_ = false;
    std::string line_;
    std::string ahead_;
    std::size_t ahead_at_ = 0;
    std::size_t ahead_end_ = 0;
    int error_ = 0;
    int transcript_directory_ = -1;
    std::string transcript_name_;
    int transcript_fd_ = -1;
    off_t transcript_length_ = 0;  // the whole lines written to it
};

// Lines from a text held in memory; for tests and fuzzing.
class TextLines final : public LineSource {
public:
    explicit TextLines(std::string_view text) : rest_(text) {}
    LineResult next_line(std::string_view& line) override;

private:
    std::string_view rest_;
};

}  // namespace kestrel::records
