#include "records/line_feed.h"

#include <cstdint>
#include <cstring>

#include "records/wide_instructions.h"

namespace kestrel::records {

namespace {

const char* by_library(const char* from, std::size_t size) {
    if (size == 0) return nullptr;  // `from` may be no text at all
    return static_cast<const char*>(std::memchr(from, '\n', size));
}

#if defined(KESTREL_HAS_AVX2_PATH)
__attribute__((target("avx2"))) const char* by_avx2(const char* from, std::size_t size) {
    const __m256i feed = _mm256_set1_epi8('\n');
    const char* const end = from + size;
    const char* at = from;
    for (; end - at >= 64; at += 64) {
        const __m256i low =
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), feed);
        const __m256i high =
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), feed);
        if (!_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_or_si256(low, high))) {
            const std::uint64_t bits =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
                std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
            return at + __builtin_ctzll(bits);
        }
    }
    if (end - at >= 32) {
        // The last 64 characters or fewer: two steps of 32, the second
        // ending at the end and overlapping the first.
        const std::uint32_t first = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), feed)));
        if (first != 0) return at + __builtin_ctz(first);
        const char* last = end - 32;
        const std::uint32_t second = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(last)), feed)));
        return second != 0 ? last + __builtin_ctz(second) : nullptr;
    }
    return by_library(at, static_cast<std::size_t>(end - at));
}
#endif

}  // namespace

const char* find_line_feed(const char* from, std::size_t size) {
#if defined(KESTREL_HAS_AVX2_PATH)
    if (has_avx2) return by_avx2(from, size);
#endif
    return by_library(from, size);
}

}  // namespace kestrel::records
