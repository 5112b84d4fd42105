// Where a 64-bit key goes in a small table of 2^bits slots: the top bits of
// its product with the golden ratio, so that keys differing in any byte (a
// field's text read as a number) spread over every slot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel::rules {

constexpr std::size_t key_slot(std::uint64_t key, unsigned bits) {
    return bits == 0 ? 0 : static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> (64 - bits));
}

}  // namespace kestrel::rules
