#include "records/console_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "records/backups.h"
#include "records/line_feed.h"
#include "records/reports.h"
#include "records/run_end.h"
#include "records/system.h"

namespace kestrel::records {

namespace {

constexpr std::size_t block_size = 64 * 1024;

}  // namespace

ConsoleInput::ConsoleInput(int fd) : fd_(fd) {}

bool ConsoleInput::fill() {
    const std::size_t want = blocks_ ? block_size : 1;
    if (ahead_.size() < want) ahead_.resize(want);
    for (;;) {
        const ssize_t n = sys::read(fd_, ahead_.data(), want);
        if (n > 0) {
            ahead_at_ = 0;
            ahead_end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) return false;
        if (errno != EINTR) {
            error_ = errno;
            return false;
        }
    }
}

LineResult ConsoleInput::next_line(std::string_view& line) {
    // No room for a line ends the run with report 98 for the console.
    const MemoryFor memory(console_input_unit);
    if (!started_) {
        struct stat status {};
        blocks_ = sys::fstat(fd_, status) == 0 && S_ISREG(status.st_mode);
        started_ = true;
        if (transcript_directory_ >= 0 && !blocks_ && sys::isatty(fd_) == 1) start_transcript();
    }
    line_.clear();
    bool any = false;
    bool fed = false;  // the line ended at a line feed
    for (;;) {
        if (ahead_at_ == ahead_end_ && !fill()) {
            if (error_ != 0) return {LineResult::Status::error, error_};
            if (!any) return {LineResult::Status::end_of_file, 0};
            break;  // a last line without a line feed
        }
        any = true;
        const std::string_view chunk(ahead_.data() + ahead_at_, ahead_end_ - ahead_at_);
        const std::size_t feed = chunk.find('\n');
        if (feed == std::string_view::npos) {
            line_.append(chunk);
            ahead_at_ = ahead_end_;
            continue;
        }
        line_.append(chunk.substr(0, feed));
        ahead_at_ += feed + 1;
        fed = true;
        break;
    }
    if (transcript_fd_ >= 0) add_to_transcript(fed);
    // A carriage return goes only with the line feed that follows it.
    line = fed ? without_carriage_return(line_) : std::string_view(line_);
    return {};
}

void ConsoleInput::start_transcript() {
    // An earlier transcript is never overwritten.
    if (!move_to_backup(transcript_directory_, transcript_name_)) return;
    transcript_fd_ = sys::openat(transcript_directory_, transcript_name_.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

void ConsoleInput::add_to_transcript(bool fed) {
    // A signal report waits until the line is written whole, or given up.
    const SignalReportsHeld held;
    // The line as typed: a carriage return before the line feed stays.
    const auto write_all = [this](const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = sys::write(transcript_fd_, data, size);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    };
    if (write_all(line_.data(), line_.size()) && (!fed || write_all("\n", 1))) {
        transcript_length_ += static_cast<off_t>(line_.size() + (fed ? 1 : 0));
        return;
    }
    // Given up: no piece of the line stays behind to be taken for an answer.
    sys::ftruncate(transcript_fd_, transcript_length_);
    sys::close(transcript_fd_);
    transcript_fd_ = -1;
}

LineResult TextLines::next_line(std::string_view& line) {
    if (rest_.empty()) return {LineResult::Status::end_of_file, 0};
    const std::size_t feed = rest_.find('\n');
    if (feed == std::string_view::npos) {
        line = rest_;  // no line feed: a carriage return stays
        rest_ = {};
    } else {
        line = without_carriage_return(rest_.substr(0, feed));
        rest_.remove_prefix(feed + 1);
    }
    return {};
}

}  // namespace kestrel::records
