// Whether the processor has the wider instructions that the record layer's
// hot paths (the plain check, the search for line ends) use where it has
// them. KESTREL_HAS_AVX2_PATH is defined where an AVX2 path can be built at
// all; has_avx2 then says whether this processor runs it.
// KESTREL_HAS_SSE2_PATH is defined where SSE2 is there at build time. A
// build with KESTREL_PORTABLE defined (the CMake option of that name) has
// neither: every hot path takes its portable code, as on a processor
// without them.
#pragma once

#if !defined(KESTREL_PORTABLE) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KESTREL_HAS_AVX2_PATH 1

namespace kestrel::records {
inline const bool has_avx2 = __builtin_cpu_supports("avx2");
}  // namespace kestrel::records
#endif

#if !defined(KESTREL_PORTABLE) && defined(__SSE2__)
#include <emmintrin.h>
#define KESTREL_HAS_SSE2_PATH 1
#endif
