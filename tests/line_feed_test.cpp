// The search for a line's end finds what the C library's search finds, for
// a line feed at every place in texts of every length up to a few steps of
// the wide search, and never reads past the text: each text ends a page,
// the next page unmapped, so that a read beyond it ends the test.
#include "records/line_feed.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

using kestrel::records::find_line_feed;

TEST(LineFeed, FoundWhereTheLibraryFindsItAndNothingPastTheTextIsRead) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapped =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* const pages = static_cast<char*>(mapped);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    char* const page_end = pages + page;
    for (std::size_t size = 0; size <= 300; ++size) {
        char* const text = page_end - size;
        // No line feed, then one at each place, then two.
        std::memset(text, 'x', size);
        ASSERT_EQ(find_line_feed(text, size), nullptr) << size;
        for (std::size_t at = 0; at < size; ++at) {
            std::memset(text, '0', size);
            text[at] = '\n';
            ASSERT_EQ(find_line_feed(text, size), text + at) << size << " " << at;
            if (at + 1 < size) text[size - 1] = '\n';
            ASSERT_EQ(find_line_feed(text, size), text + at) << size << " " << at;
        }
    }
    // A line feed just past the text is not in it.
    std::memset(pages, '\n', page);
    for (std::size_t size = 0; size <= 200; ++size) {
        std::memset(pages, 'x', size);
        EXPECT_EQ(find_line_feed(pages, size), nullptr) << size;
    }
    munmap(mapped, 2 * page);
}

}  // namespace
