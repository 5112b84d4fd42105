// The block a file is read into. The system copies a file's text into it
// from the page cache, and on some processors that copy runs several times
// slower when the block starts a few bytes past a page boundary, as a large
// allocation of the heap does (16 bytes past it, after the heap's own
// header): a block that starts on a page boundary is read at the speed of
// the memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace kestrel::records {

inline constexpr std::size_t read_block_alignment = 4096;

// The bytes past a block's end that may be read: the check of a block's
// lines (records/plain_lines.h) reads a line's columns 32 at a time, and
// so past the text read into the block; what it reads there never decides
// anything, but is set (to zeros) where it is not the text of a read.
inline constexpr std::size_t read_slack = 256;

struct ReadBlockDelete {
    void operator()(char* block) const {
        ::operator delete[](block, std::align_val_t{read_block_alignment});
    }
};

using ReadBlock = std::unique_ptr<char[], ReadBlockDelete>;

// A block of `size` bytes that starts on a page boundary, and read_slack
// more after them; the bytes of the block are not set. Throws
// std::bad_alloc as new does.
inline ReadBlock make_read_block(std::size_t size) {
    ReadBlock block(static_cast<char*>(
        ::operator new[](size + read_slack, std::align_val_t{read_block_alignment})));
    std::memset(block.get() + size, 0, read_slack);
    return block;
}

}  // namespace kestrel::records
