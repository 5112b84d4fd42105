// The console input on real file descriptors: how lines are cut, how much
// of a pipe or a file is consumed, and how a failed read is told.
#include "records/console_input.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::records {
namespace {

// Every line a source gives until its end, then a check that the end stays.
std::vector<std::string> all_lines(LineSource& source) {
    std::vector<std::string> lines;
    std::string_view line;
    for (;;) {
        const LineResult result = source.next_line(line);
        if (result.status != LineResult::Status::line) {
            EXPECT_EQ(result.status, LineResult::Status::end_of_file);
            break;
        }
        lines.emplace_back(line);
    }
    EXPECT_EQ(source.next_line(line).status, LineResult::Status::end_of_file);
    return lines;
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        ASSERT_GT(n, 0) << "write: errno " << errno;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// A pipe whose write end is closed once the text is in it.
int pipe_holding(std::string_view text) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    write_all(ends[1], text);
    ::close(ends[1]);
    return ends[0];
}

// A regular file holding the text, opened for reading.
class TextFile {
public:
    explicit TextFile(std::string_view text) {
        path_ = testing::TempDir() + "console_input_XXXXXX";
        const int fd = ::mkstemp(path_.data());
        EXPECT_GE(fd, 0);
        write_all(fd, text);
        ::close(fd);
        fd_ = ::open(path_.c_str(), O_RDONLY);
        EXPECT_GE(fd_, 0);
    }
    ~TextFile() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
};

struct LinesCase {
    std::string text;
    std::vector<std::string> lines;
};

const std::vector<LinesCase>& line_cases() {
    static const std::vector<LinesCase> cases = {
        {"", {}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"one\r\ntwo", {"one", "two"}},
        {"\n\n", {"", ""}},
        {"\r\n", {""}},
        {"  lead, and / trail  \n", {"  lead, and / trail  "}},
        // Only the one carriage return right before the line feed goes.
        {"a\r\r\n", {"a\r"}},
        {"x\ry\n", {"x\ry"}},
        {"\rz\n", {"\rz"}},
        // A last line without a line feed keeps all its characters.
        {"last\r", {"last\r"}},
        {"tab\there\n", {"tab\there"}},
    };
    return cases;
}

TEST(ConsoleInput, CutsLinesTheSameFromEverySource) {
    for (const LinesCase& c : line_cases()) {
        SCOPED_TRACE("text [" + c.text + "]");
        {
            TextLines memory(c.text);
            EXPECT_EQ(all_lines(memory), c.lines) << "in memory";
        }
        {
            const int fd = pipe_holding(c.text);
            ConsoleInput pipe(fd);
            EXPECT_EQ(all_lines(pipe), c.lines) << "pipe";
            ::close(fd);
        }
        {
            TextFile file(c.text);
            ConsoleInput regular(file.fd());
            EXPECT_EQ(all_lines(regular), c.lines) << "regular file";
        }
    }
}

// A script may feed kestrel its answers followed by input for whoever reads
// standard input next: a pipe or a socket is never read past the line used.
TEST(ConsoleInput, LeavesTheRestOfAPipeOrSocketUnread) {
    const std::string_view text = "12 3\n\nrest of\ninput\n";
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    int socket_ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socket_ends), 0);
    for (const int* ends : {pipe_ends, socket_ends}) {
        write_all(ends[1], text);
        ::close(ends[1]);
        ConsoleInput input(ends[0]);
        std::string_view line;
        ASSERT_EQ(input.next_line(line).status, LineResult::Status::line);
        EXPECT_EQ(line, "12 3");
        ASSERT_EQ(input.next_line(line).status, LineResult::Status::line);
        EXPECT_EQ(line, "");
        EXPECT_EQ(input.unread(), 0u);

        std::string rest(64, '\0');
        const ssize_t n = ::read(ends[0], rest.data(), rest.size());
        ASSERT_GE(n, 0);
        rest.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(rest, "rest of\ninput\n");
        ::close(ends[0]);
    }
}

// A line typed in pieces (as on a terminal or a slow pipe) is one line.
TEST(ConsoleInput, JoinsALineThatArrivesInPieces) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ConsoleInput input(ends[0]);
    write_all(ends[1], "50");
    write_all(ends[1], "0.1 ");
    write_all(ends[1], "2\r");
    write_all(ends[1], "\nnext");
    std::string_view line;
    ASSERT_EQ(input.next_line(line).status, LineResult::Status::line);
    EXPECT_EQ(line, "500.1 2");
    ::close(ends[1]);
    ASSERT_EQ(input.next_line(line).status, LineResult::Status::line);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(input.next_line(line).status, LineResult::Status::end_of_file);
    ::close(ends[0]);
}

TEST(ConsoleInput, ReadsARegularFileAheadInBlocks) {
    TextFile file("one\ntwo\nthree\n");
    ConsoleInput input(file.fd());
    std::string_view line;
    ASSERT_EQ(input.next_line(line).status, LineResult::Status::line);
    EXPECT_EQ(line, "one");
    // The whole small file came in one block; what was not used is told.
    EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), 14);
    EXPECT_EQ(input.unread(), 10u);
    ASSERT_EQ(input.next_line(line).status, LineResult::Status::line);
    EXPECT_EQ(line, "two");
    EXPECT_EQ(input.unread(), 6u);
    ASSERT_EQ(input.next_line(line).status, LineResult::Status::line);
    EXPECT_EQ(line, "three");
    EXPECT_EQ(input.unread(), 0u);
    EXPECT_EQ(input.next_line(line).status, LineResult::Status::end_of_file);
}

// Lines that straddle the blocks of the read-ahead come out whole.
TEST(ConsoleInput, LinesLongerThanABlock) {
    const std::string first(100'000, 'a');
    const std::string second(70'000, 'b');
    TextFile file(first + "\r\n" + second + "\nend");
    ConsoleInput input(file.fd());
    EXPECT_EQ(all_lines(input), (std::vector<std::string>{first, second, "end"}));
}

TEST(ConsoleInput, ReadErrorCarriesItsErrorCode) {
    const int directory = ::open(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    {
        ConsoleInput input(directory);
        std::string_view line;
        const LineResult result = input.next_line(line);
        EXPECT_EQ(result.status, LineResult::Status::error);
        EXPECT_EQ(result.os_error, EISDIR);
    }
    ::close(directory);  // now a closed descriptor
    ConsoleInput input(directory);
    std::string_view line;
    const LineResult result = input.next_line(line);
    EXPECT_EQ(result.status, LineResult::Status::error);
    EXPECT_EQ(result.os_error, EBADF);
}

}  // namespace
}  // namespace kestrel::records
