// Whether the processor has AVX2, the wider instructions that the record
// layer's hot paths (the plain check, the search for line ends) use where it
// has them. KESTREL_HAS_AVX2_PATH is defined where such a path can be built
// at all; has_avx2 then says whether this processor runs it.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KESTREL_HAS_AVX2_PATH 1

namespace kestrel::records {
inline const bool has_avx2 = __builtin_cpu_supports("avx2");
}  // namespace kestrel::records
#endif
