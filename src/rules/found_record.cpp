#include "rules/found_record.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "records/line_feed.h"

namespace kestrel::rules {

bool read_found_record(int fd, std::uint64_t record_at, const TypedLine& typed,
                       line_catalogue::Line& line) {
    // The record's columns, a carriage return and its line feed: whatever
    // follows them in a longer line is never read.
    constexpr std::size_t wanted = line_catalogue::record_width + 2;
    char text[wanted];
    std::size_t size = 0;
    while (size < wanted) {
        const ssize_t n =
            ::pread(fd, text + size, wanted - size, static_cast<off_t>(record_at + size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    std::string_view record(text, size);
    // As the read took it: the line without its line end, a carriage
    // return before a line feed dropped.
    if (const std::size_t feed = record.find('\n'); feed != std::string_view::npos) {
        record = records::without_carriage_return(record.substr(0, feed));
    }
    return line_catalogue::read_fields(record, line) &&
           line_catalogue::matches(line.WL, line.CODE, typed.wavelength, typed.code);
}

}  // namespace kestrel::rules
