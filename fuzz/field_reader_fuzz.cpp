// Fuzzes the fixed-column field readers with arbitrary bytes.
//
// The input is one catalogue record, read by the catalogue layout, and also
// one raw real or integer field. Nothing may crash, and these must hold:
// - blanks never matter inside a numeric field, and a record shorter than
//   its layout reads as if padded with blanks;
// - every value a reader produces writes into a field of any width without
//   touching a column outside it or leaving one unwritten;
// - a real or integer written wide enough reads back as the same value;
// - a record written from what was read, unless a field overflowed to
//   asterisks, reads back, and writing it again is stable; its text fields
//   hold the columns of the input;
// - the quick plain-field check of the catalogue scan never calls a field
//   plain that the full input rules reject, and a plain real converts to
//   the same value by both roads;
// - the lines of a block taken in place, many at a time, are those found
//   one by one, with the same verdicts.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "records/fields.h"
#include "records/layout.h"
#include "records/plain_fields.h"
#include "records/plain_lines.h"
#include "records/read_block.h"
#include "records/text.h"
#include "rules/catalogue.h"

namespace {

using namespace kestrel::records;

// The catalogue record, one spectral line in 166 columns, and its fields.
constexpr auto catalogue_record = kestrel::rules::line_catalogue::record;
using Catalogue = kestrel::rules::line_catalogue::Line;
using kestrel::rules::line_catalogue::fields_of;
using kestrel::rules::line_catalogue::spans;

constexpr std::size_t catalogue_length = kestrel::rules::line_catalogue::record_width;

// The spans of one kind of field, in layout order.
template <ItemSpan::Kind kind>
constexpr auto spans_of() {
    constexpr std::size_t count = [] {
        std::size_t n = 0;
        for (const ItemSpan& span : spans)
            n += span.kind == kind ? 1 : 0;
        return n;
    }();
    std::array<ItemSpan, count> found{};
    std::size_t at = 0;
    for (const ItemSpan& span : spans) {
        if (span.kind == kind) found[at++] = span;
    }
    return found;
}
constexpr auto text_spans = spans_of<ItemSpan::Kind::text>();
constexpr auto real_spans = spans_of<ItemSpan::Kind::real>();

constexpr auto catalogue_plain = plain_check(catalogue_record);

// The values of one type among a record's fields, in layout order.
template <class Value>
std::vector<Value> values_of(const Catalogue& c) {
    std::vector<Value> values;
    std::apply(
        [&](const auto&... fields) {
            (
                [&](const auto& field) {
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, Value>) {
                        values.push_back(field);
                    }
                }(fields),
                ...);
        },
        fields_of(c));
    return values;
}
std::vector<float> reals(const Catalogue& c) {
    return values_of<float>(c);
}
std::vector<std::int32_t> integers(const Catalogue& c) {
    return values_of<std::int32_t>(c);
}

bool read_catalogue(std::string_view record, Catalogue& c) {
    return kestrel::rules::line_catalogue::read_fields(record, c);
}

std::string write_catalogue(const Catalogue& c) {
    std::string out;
    std::apply(
        [&](const auto&... fields) {
            format_records([&](std::string_view record, bool) { out.append(record); },
                           catalogue_record, fields...);
        },
        fields_of(c));
    return out;
}

[[noreturn]] void fail(const char* what, std::string_view a = {}, std::string_view b = {}) {
    std::fprintf(stderr, "field_reader_fuzz: %s\n  [%.*s]\n  [%.*s]\n", what,
                 static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
    std::abort();
}

bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same(const Catalogue& a, const Catalogue& b) {
    const auto ar = reals(a), br = reals(b);
    for (std::size_t i = 0; i < ar.size(); ++i) {
        if (!same_bits(ar[i], br[i])) return false;
    }
    return integers(a) == integers(b) && a.LABEL == b.LABEL && a.LABELP == b.LABELP &&
           a.REF == b.REF && a.OTHER1 == b.OTHER1 && a.OTHER2 == b.OTHER2;
}

std::string without_blanks(std::string_view field) {
    std::string out;
    for (const char c : field) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

// A field buffer with guard bytes on both sides: a writer must fill exactly
// its `width` columns.
constexpr int guard = 16;
constexpr char unwritten = '\x01';

struct FieldBuffer {
    char bytes[max_field_width + 2 * guard];
    char* field() { return bytes + guard; }

    void prepare() { std::memset(bytes, unwritten, sizeof bytes); }
    void check(int width, const char* who) const {
        for (int i = 0; i < static_cast<int>(sizeof bytes); ++i) {
            const bool inside = i >= guard && i < guard + width;
            if (inside == (bytes[i] == unwritten)) {
                fail(inside ? "a column of the field was left unwritten"
                            : "a column outside the field was written",
                     who, {bytes + guard, static_cast<std::size_t>(width)});
            }
        }
    }
};

struct RealFormat {
    int width;
    int decimals;
};
// The catalogue's own formats, the deck's, and the extremes.
constexpr RealFormat real_formats[] = {{1, 0},  {2, 0},   {3, 1},   {4, 3},    {5, 1},
                                       {6, 2},  {7, 3},   {10, 4},  {11, 4},   {12, 3},
                                       {40, 0}, {64, 30}, {256, 0}, {256, 255}};

// Writes `value` in every format, then checks that a wide field reads back
// as the same value (12 decimals hold every float from 0.001 up exactly
// enough to come back to it).
void check_real_writes(float value) {
    FieldBuffer buffer;
    for (const RealFormat format : real_formats) {
        buffer.prepare();
        write_real(buffer.field(), format.width, format.decimals, value);
        buffer.check(format.width, "write_real");
    }
    constexpr int width = 64;
    buffer.prepare();
    write_real(buffer.field(), width, 12, value);
    const std::string_view written(buffer.field(), width);
    float back = 0;
    if (!read_real(written, 12, back)) fail("a written real does not read back", written);
    const bool comes_back = std::isnan(value)                              ? std::isnan(back)
                            : (value == 0.0f || std::fabs(value) >= 1e-3f) ? back == value
                                                                           : true;
    if (!comes_back) fail("a written real reads back as another value", written);
}

void check_integer_writes(std::int32_t value) {
    FieldBuffer buffer;
    for (int width = 1; width <= 12; ++width) {
        buffer.prepare();
        write_integer(buffer.field(), width, value);
        buffer.check(width, "write_integer");
        const std::string_view written(buffer.field(), static_cast<std::size_t>(width));
        if (written.find('*') != std::string_view::npos) continue;
        std::int32_t back = 0;
        if (!read_integer(written, back) || back != value) {
            fail("a written integer does not read back as itself", written);
        }
    }
}

// One-field layouts for the quick check of a single raw field.
constexpr auto plain_real_11_4 = plain_check(layout(real(11, 4)));
constexpr auto plain_real_6_2 = plain_check(layout(real(6, 2)));
constexpr auto plain_real_12_0 = plain_check(layout(real(12, 0)));
constexpr auto plain_integer_6 = plain_check(layout(integer(6)));
constexpr auto plain_integer_9 = plain_check(layout(integer(9)));

template <std::size_t Count>
void check_plain_real(const PlainCheck<Count>& check, std::string_view bytes, std::size_t width,
                      int decimals) {
    if (!check.plain(bytes)) return;
    const std::string_view field = bytes.substr(0, width);
    float value = 0;
    if (!read_real(field, decimals, value)) fail("a real field called plain does not read", field);
    if (!same_bits(plain_real(field, decimals), value)) {
        fail("a plain real converts unlike the full reader", field);
    }
}

template <std::size_t Count>
void check_plain_integer(const PlainCheck<Count>& check, std::string_view bytes,
                         std::size_t width) {
    if (!check.plain(bytes)) return;
    const std::string_view field = bytes.substr(0, width);
    std::int32_t value = 0;
    if (!read_integer(field, value)) fail("an integer field called plain does not read", field);
}

// One raw field as a real (in float and in double) and as an integer.
void fuzz_single_fields(std::string_view field) {
    const std::string squeezed = without_blanks(field);
    for (const int decimals : {0, 1, 2, 3, 4, 9, 40}) {
        float value = 0;
        const bool ok = read_real(field, decimals, value);
        float squeezed_value = 0;
        if (read_real(squeezed, decimals, squeezed_value) != ok ||
            (ok && !same_bits(value, squeezed_value))) {
            fail("blanks changed how a real field reads", field, squeezed);
        }
        double wide = 0;
        if (read_double(field, decimals, wide) != ok) {
            fail("read_real and read_double disagree on a field's syntax", field);
        }
        double squeezed_wide = 0;
        if (ok &&
            (!read_double(squeezed, decimals, squeezed_wide) || !same_bits(wide, squeezed_wide))) {
            fail("blanks changed how a real field reads in double precision", field, squeezed);
        }
        if (ok) check_real_writes(value);
    }
    std::int32_t integer = 0;
    const bool ok = read_integer(field, integer);
    std::int32_t squeezed_integer = 0;
    if (read_integer(squeezed, squeezed_integer) != ok || (ok && integer != squeezed_integer)) {
        fail("blanks changed how an integer field reads", field, squeezed);
    }
    if (ok) check_integer_writes(integer);

    check_plain_real(plain_real_11_4, field, 11, 4);
    check_plain_real(plain_real_6_2, field, 6, 2);
    check_plain_real(plain_real_12_0, field, 12, 0);
    check_plain_integer(plain_integer_6, field, 6);
    check_plain_integer(plain_integer_9, field, 9);
}

bool numeric_overflow(std::string_view record) {
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (record[i] != '*') continue;
        bool in_text = false;
        for (const ItemSpan& span : text_spans)
            in_text |= i >= span.column && i < span.column + span.width;
        if (!in_text) return true;
    }
    return false;
}

void fuzz_catalogue_record(std::string_view record) {
    Catalogue read;
    const bool ok = read_catalogue(record, read);

    // A short record reads as if it were padded with blanks.
    if (record.size() < catalogue_length) {
        std::string padded(record);
        padded.resize(catalogue_length, ' ');
        Catalogue from_padded;
        if (read_catalogue(padded, from_padded) != ok || !same(read, from_padded)) {
            fail("a short record reads unlike its blank-padded copy", record, padded);
        }
    }
    if (catalogue_plain.plain(record)) {
        if (!ok) fail("a record called plain does not read", record);
        const auto values = reals(read);
        for (std::size_t i = 0; i < real_spans.size(); ++i) {
            const ItemSpan& span = real_spans[i];
            const std::string_view field = record.substr(span.column, span.width);
            if (!same_bits(plain_real(field, span.decimals), values[i])) {
                fail("a plain real converts unlike the full reader", field);
            }
        }
    }
    if (!ok) return;

    for (const float value : reals(read))
        check_real_writes(value);
    for (const std::int32_t value : integers(read))
        check_integer_writes(value);

    const std::string first = write_catalogue(read);
    if (first.size() != catalogue_length) fail("a catalogue record is not 166 columns", first);
    std::string input(record.substr(0, catalogue_length));
    input.resize(catalogue_length, ' ');
    for (const ItemSpan& span : text_spans) {
        if (first.compare(span.column, span.width, input, span.column, span.width) != 0) {
            fail("a text field was not carried through", input, first);
        }
    }
    if (numeric_overflow(first)) return;  // asterisks never read back

    // Reading what was written can drop the sign of a value that rounded to
    // zero (-0.000 reads as a zero); after one more pass nothing changes.
    Catalogue again;
    if (!read_catalogue(first, again)) fail("a written record does not read back", first);
    const std::string second = write_catalogue(again);
    Catalogue third_values;
    if (!read_catalogue(second, third_values))
        fail("a rewritten record does not read back", second);
    const std::string third = write_catalogue(third_values);
    if (second != third) fail("writing a record back is not stable", second, third);
}

// The input's first line three times, as a file's records run in one
// length, then the rest: the lines taken in place, in a block with its
// slack, are those found one by one, with the same verdicts.
void fuzz_lines_in_place(std::string_view bytes) {
    const std::size_t first_end = std::min(bytes.find('\n'), bytes.size());
    const std::string first(bytes.substr(0, first_end));
    const std::string text = first + "\n" + first + "\n" + first + "\n" + std::string(bytes);
    const ReadBlock block = make_read_block(text.size());
    std::memcpy(block.get(), text.data(), text.size());
    const std::string_view in_place(block.get(), text.size());
    const std::string_view copy(text);  // without the slack: read one by one
    std::array<BlockLine, 8> alone{};
    std::array<BlockLine, 8> taken{};
    LineShape shape;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t want =
            detail::take_lines_one_by_one(copy.substr(at), catalogue_plain.masks, alone);
        const std::size_t got =
            take_lines(in_place.substr(at), catalogue_plain.masks, shape, taken);
        if (got != want) {
            fail("the lines taken in place are not those found one by one", copy.substr(at));
        }
        if (got == 0) break;  // a line longer than any taken, or no line end
        for (std::size_t i = 0; i < got; ++i) {
            const BlockLine& a = taken[i];
            const BlockLine& b = alone[i];
            if (a.start != b.start || a.length != b.length || a.bytes != b.bytes ||
                a.plain != b.plain) {
                fail("a line taken in place differs from the line found alone",
                     copy.substr(at + b.start, b.bytes));
            }
        }
        at += taken[got - 1].start + taken[got - 1].bytes;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz_catalogue_record(bytes);
    fuzz_single_fields(bytes.substr(0, 64));
    fuzz_lines_in_place(bytes);
    return 0;
}
