// Fixed-length, blank-padded text variables and the two text rules that
// every part of kestrel shares: assignment (cut or blank-fill to the
// declared length) and comparison (the shorter text extended with blanks).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace kestrel::records {

// Assigns `source` to `target`: its characters, then blanks up to the
// target's length; a longer source is cut at the target's length.
constexpr void assign_text(char* target, std::size_t length, std::string_view source) {
    const std::size_t n = std::min(length, source.size());
    std::copy_n(source.data(), n, target);
    std::fill(target + n, target + length, ' ');
}

// True when the two texts are equal after the shorter one has been
// extended with blanks to the length of the longer.
constexpr bool texts_equal(std::string_view a, std::string_view b) {
    if (a.size() < b.size()) std::swap(a, b);
    if (a.substr(0, b.size()) != b) return false;
    return a.substr(b.size()).find_first_not_of(' ') == std::string_view::npos;
}

// A text variable of declared length N. It always holds exactly N
// characters; a fresh one is all blanks.
template <std::size_t N>
struct Text {
    static_assert(N > 0, "a text variable has at least one character");
    static constexpr std::size_t length = N;

    std::array<char, N> chars;

    constexpr Text() { chars.fill(' '); }
    // Implicit on purpose: a constant text reads like the program's own
    // DATA statement, Text<80> STOP = "STOP".
    constexpr Text(std::string_view source) { assign(source); }  // NOLINT
    template <std::size_t M>
    constexpr Text(const char (&source)[M])  // NOLINT
        : Text(std::string_view(source, M - 1)) {}

    constexpr Text& operator=(std::string_view source) {
        assign(source);
        return *this;
    }
    template <std::size_t M>
    constexpr Text& operator=(const char (&source)[M]) {
        return *this = std::string_view(source, M - 1);
    }
    constexpr void assign(std::string_view source) { assign_text(chars.data(), N, source); }
    constexpr std::string_view view() const { return {chars.data(), N}; }

    // Equality with blank extension, for texts of any length.
    template <std::size_t M>
    constexpr bool operator==(const Text<M>& other) const {
        return texts_equal(view(), other.view());
    }
    constexpr bool operator==(std::string_view other) const { return texts_equal(view(), other); }
};

template <class T>
inline constexpr bool is_text = false;
template <std::size_t N>
inline constexpr bool is_text<Text<N>> = true;

}  // namespace kestrel::records
