// Real fields against an exact reference: every float is a whole number
// times a power of two, so value * 10^d can be formed exactly with a small
// big-integer, rounded half to even by looking at the bits shifted out, and
// turned into the field text by the field rules. write_real must agree on
// every one of many random values, widths and decimal counts.
#include "records/fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An unsigned integer of any size, 32-bit limbs, least significant first.
class BigUnsigned {
public:
    explicit BigUnsigned(std::uint64_t value) {
        for (; value != 0; value >>= 32)
            limbs_.push_back(static_cast<std::uint32_t>(value));
    }

    bool is_zero() const { return limbs_.empty(); }
    bool is_odd() const { return !limbs_.empty() && (limbs_[0] & 1u) != 0; }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t t = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
        trim();
    }

    void add_one() {
        for (std::uint32_t& limb : limbs_) {
            if (++limb != 0) return;
        }
        limbs_.push_back(1);
    }

    void shift_left(unsigned bits) {
        if (is_zero()) return;
        limbs_.insert(limbs_.begin(), bits / 32, 0u);
        const unsigned rest = bits % 32;
        if (rest == 0) return;
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint32_t next = limb >> (32 - rest);
            limb = (limb << rest) | carry;
            carry = next;
        }
        if (carry != 0) limbs_.push_back(carry);
    }

    bool bit(unsigned index) const {
        const std::size_t limb = index / 32;
        return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1u) != 0;
    }

    // True when any of the bits below `index` is set.
    bool any_bit_below(unsigned index) const {
        for (unsigned i = 0; i < index; ++i) {
            if (bit(i)) return true;
        }
        return false;
    }

    void shift_right(unsigned bits) {
        const std::size_t whole = bits / 32;
        if (whole >= limbs_.size()) {
            limbs_.clear();
            return;
        }
        limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
        const unsigned rest = bits % 32;
        if (rest != 0) {
            for (std::size_t i = 0; i < limbs_.size(); ++i) {
                const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - rest) : 0;
                limbs_[i] = (limbs_[i] >> rest) | high;
            }
        }
        trim();
    }

    // Divides by `divisor` in place and returns the remainder.
    std::uint32_t divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (auto it = limbs_.rbegin(); it != limbs_.rend(); ++it) {
            const std::uint64_t t = (remainder << 32) | *it;
            *it = static_cast<std::uint32_t>(t / divisor);
            remainder = t % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    std::string decimal() const {
        BigUnsigned n = *this;
        std::string digits;
        do {
            const std::uint32_t r = n.divide(10);
            digits += static_cast<char>('0' + r);
        } while (!n.is_zero());
        std::reverse(digits.begin(), digits.end());
        return digits;
    }

private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }
    std::vector<std::uint32_t> limbs_;
};

// The field for a finite `value` in `width` columns with `decimals`
// decimals, built from exact arithmetic.
std::string reference_field(float value, int width, int decimals) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const bool sign_bit = (bits >> 31) != 0;
    const std::uint32_t biased = (bits >> 23) & 0xffu;
    std::uint32_t mantissa = bits & 0x7fffffu;
    int exponent = -149;  // value = mantissa * 2^exponent
    if (biased != 0) {
        mantissa |= 0x800000u;
        exponent = static_cast<int>(biased) - 150;
    }

    // scaled = round_half_even(mantissa * 2^exponent * 10^decimals)
    BigUnsigned scaled(mantissa);
    for (int i = 0; i < decimals; ++i)
        scaled.multiply(10);
    if (exponent >= 0) {
        scaled.shift_left(static_cast<unsigned>(exponent));
    } else {
        const auto shift = static_cast<unsigned>(-exponent);
        const bool half = scaled.bit(shift - 1);
        const bool beyond_half = half && scaled.any_bit_below(shift - 1);
        scaled.shift_right(shift);
        if (beyond_half || (half && scaled.is_odd())) scaled.add_one();
    }

    std::string digits = scaled.decimal();
    const auto d = static_cast<std::size_t>(decimals);
    if (digits.size() < d + 1) digits.insert(0, d + 1 - digits.size(), '0');
    std::string integer_part = digits.substr(0, digits.size() - d);
    const std::string fraction = digits.substr(digits.size() - d);
    if (integer_part == "0") integer_part.clear();

    const bool negative = sign_bit && mantissa != 0;
    const auto w = static_cast<std::size_t>(width);
    const std::string_view sign = negative ? "-" : "";
    const std::size_t length = sign.size() + integer_part.size() + 1 + fraction.size();
    if (length > w) return std::string(w, '*');
    // A zero before the point when there is room for it.
    const std::string_view integer =
        integer_part.empty() && length < w ? std::string_view("0") : std::string_view(integer_part);
    std::string field(w - sign.size() - integer.size() - 1 - fraction.size(), ' ');
    field.append(sign).append(integer).append(".").append(fraction);
    return field;
}

TEST(RealOutputExact, RandomValuesWidthsAndDecimalsMatchExactRounding) {
    std::mt19937_64 random(0x6b657374);
    const auto below = [&random](std::uint64_t n) { return random() % n; };
    const auto pick_width = [&](int decimals) {
        // From the narrowest that could hold the point to 40 columns.
        return decimals + 1 + static_cast<int>(below(static_cast<std::uint64_t>(40 - decimals)));
    };

    int compared = 0;
    int failures = 0;
    const auto check = [&](float value, int width, int decimals) {
        if (!std::isfinite(value)) return;
        std::string field(static_cast<std::size_t>(width), '?');
        kestrel::records::write_real(field.data(), width, decimals, value);
        const std::string expected = reference_field(value, width, decimals);
        ++compared;
        if (field != expected && ++failures <= 20) {
            ADD_FAILURE() << "value bits 0x" << std::hex << std::bit_cast<std::uint32_t>(value)
                          << std::dec << " (" << value << "), width " << width << ", decimals "
                          << decimals << ": [" << field << "], exactly [" << expected << "]";
        }
    };
    const auto check_any_format = [&](float value) {
        const int width = 1 + static_cast<int>(below(40));
        check(value, width, static_cast<int>(below(static_cast<std::uint64_t>(width))));
    };

    for (int i = 0; i < 150000; ++i) {
        // Any bit pattern: huge and tiny magnitudes, subnormals, both signs.
        check_any_format(std::bit_cast<float>(static_cast<std::uint32_t>(random())));

        // Magnitudes whose digits show in 40 columns: 2^-40 to 2^60.
        const std::uint32_t biased = 87 + static_cast<std::uint32_t>(below(100));
        const auto bits =
            static_cast<std::uint32_t>((below(2) << 31) | (biased << 23) | below(1u << 23));
        check_any_format(std::bit_cast<float>(bits));

        // k / 2^n with k odd is an exact tie at n - 1 decimals; its neighbours
        // lie a hair to either side of the tie.
        const int n = 1 + static_cast<int>(below(30));
        const auto k = static_cast<float>(2 * below(1u << below(24)) + 1);
        const float tie = std::ldexp(below(2) != 0 ? -k : k, -n);
        if (n - 1 < 40) {
            const int decimals = n - 1;
            check(tie, pick_width(decimals), decimals);
            check(std::nextafter(tie, 0.0f), pick_width(decimals), decimals);
            check(std::nextafter(tie, tie * 2.0f), pick_width(decimals), decimals);
        }
        check_any_format(tie);

        // Small whole and half numbers around carries (9.5, 99.95, ...).
        const float small = static_cast<float>(static_cast<int>(below(20001)) - 10000) / 20.0f;
        const int decimals = static_cast<int>(below(3));
        check(small, decimals + 1 + static_cast<int>(below(6)), decimals);
    }
    EXPECT_EQ(failures, 0) << "of " << compared << " fields compared";
}

}  // namespace
