// What a model file holds, as its first record tells: the deck's model
// layout starts with a record "TEFF <temperature> GRAVITY <log g> ...", and
// its effective temperature sets θ = 5040 / Teff wherever line strengths
// are compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::rules {

struct ModelLayout {
    bool deck_layout = false;
    std::optional<double> teff;     // of a model in the deck's layout
    std::optional<double> gravity;  // log g
};

// The layout of a model file whose first record is `first_record`.
ModelLayout model_layout_of(std::string_view first_record);

// What the model copy makes of a model file, record by record: its first
// record (the layout), the records it drops (BEGIN) and copies, and the
// records it cuts at the deck's columns (text past column 80), within the
// records it reads at all.
class ModelRecords {
public:
    static constexpr std::size_t columns = 80;  // of a model record in the deck
    static constexpr std::size_t first_kept = 5;

    // The next record of the file; false when the copy reads no more (the
    // record limit reached: this record and the ones after are not copied).
    bool add(std::string_view record);

    std::uint64_t records() const { return records_; }
    std::uint64_t copied() const { return copied_; }
    std::uint64_t dropped() const { return dropped_; }
    const std::string& first_record() const { return first_record_; }
    ModelLayout layout() const { return model_layout_of(first_record_); }
    // The records cut at the deck's columns, and the lines of the first few.
    std::uint64_t long_records() const { return long_records_; }
    const std::vector<std::uint64_t>& first_long() const { return first_long_; }

private:
    std::uint64_t records_ = 0;
    std::uint64_t copied_ = 0;
    std::uint64_t dropped_ = 0;
    std::string first_record_;
    std::uint64_t long_records_ = 0;
    std::vector<std::uint64_t> first_long_;
};

// What is said of a model file's layout, by kestrel-check --model and the
// batch session's report alike: the deck's layout and its TEFF, or the
// first record of another; the records the copy cuts, with the first few.
// A warning for another layout or a record cut; a note otherwise.
struct ModelLayoutWords {
    bool warning = false;
    std::string text;
};
ModelLayoutWords model_layout_words(const ModelLayout& layout, const std::string& first_record,
                                    std::uint64_t long_records,
                                    const std::vector<std::uint64_t>& first_long);

// The layout of the model file named `typed_name` as kestrel would open
// it (a relative name from `directory` when one is given, the directory
// the session will run in), read quietly from its first record; not
// readable when it does not open as a regular file (a FIFO or a device is
// never read here, what it gave would be lost to the session), or is empty.
// Its records are read as the copy reads them (ModelRecords).
struct ModelRead {
    bool readable = false;
    ModelLayout layout;
    std::string first_record;
    std::uint64_t long_records = 0;  // cut by the copy at the deck's columns
    std::vector<std::uint64_t> first_long;
};
ModelRead read_model_file(const std::string& typed_name, const std::string& directory = {});

}  // namespace kestrel::rules
