// The fast way from decimal digits to a binary real: an integer that the
// real holds exactly, multiplied or divided by a power of ten that it holds
// exactly, is one correctly rounded operation, the nearest real to the
// decimal. Every reader of a real field takes it first (records/fields.cpp,
// and the plain fields' own reader, records/plain_fields.cpp).
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace kestrel::records {

// The powers of ten that a float (to 10^10) and a double (to 10^22) hold
// exactly.
inline constexpr float exact_float_powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                               1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
inline constexpr double exact_double_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// digits * 10^exponent into `value`, rounded once, when the digits (at most
// 2^24 for a float, 2^53 for a double) and the power are exact; false, and
// `value` untouched, when they are not and the full way must be taken.
template <class Real>
inline bool exact_decimal(std::uint64_t digits, std::int64_t exponent, Real& value) {
    static_assert(std::is_same_v<Real, float> || std::is_same_v<Real, double>);
    constexpr int exact_bits = std::numeric_limits<Real>::digits;
    constexpr std::int64_t exact_power = std::is_same_v<Real, float> ? 10 : 22;
    if (digits > (std::uint64_t{1} << exact_bits) || exponent < -exact_power ||
        exponent > exact_power) {
        return false;
    }
    const Real* powers = nullptr;
    if constexpr (std::is_same_v<Real, float>) {
        powers = exact_float_powers;
    } else {
        powers = exact_double_powers;
    }
    const auto m = static_cast<Real>(digits);
    value = exponent < 0 ? m / powers[-exponent] : m * powers[exponent];
    return true;
}

}  // namespace kestrel::records
