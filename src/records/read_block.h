// The block a file is read into. The system copies a file's text into it
// from the page cache, and on some processors that copy runs several times
// slower when the block starts a few bytes past a page boundary, as a large
// allocation of the heap does (16 bytes past it, after the heap's own
// header): a block that starts on a page boundary is read at the speed of
// the memory.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace kestrel::records {

inline constexpr std::size_t read_block_alignment = 4096;

struct ReadBlockDelete {
    void operator()(char* block) const {
        ::operator delete[](block, std::align_val_t{read_block_alignment});
    }
};

using ReadBlock = std::unique_ptr<char[], ReadBlockDelete>;

// A block of `size` bytes that starts on a page boundary; its bytes are
// not set. Throws std::bad_alloc as new does.
inline ReadBlock make_read_block(std::size_t size) {
    return ReadBlock(static_cast<char*>(
        ::operator new[](size, std::align_val_t{read_block_alignment})));
}

}  // namespace kestrel::records
