// The records of a catalogue file whose values the deck's cards cannot
// write in their columns, grouped by field for the directory check: each
// such value is written into the deck as asterisks (rules/deck_overflow.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/deck_overflow.h"
#include "rules/findings.h"

namespace kestrel::rules {

class FieldOverflows {
public:
    static constexpr std::size_t first_kept = 5;

    FieldOverflows();
    // Record `line` of the file, its text as read.
    void note(std::string_view record, std::uint64_t line) {
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            if (rules::overflows(record, columns_[k])) add(k, record, line);
        }
    }
    // The same for a record whose numeric fields are all plain, its
    // columns as the scan has them: nearly every such record is known to
    // fit by a quick look at a few of its bytes, and only the others are
    // converted. `asked`: the scan has already found in place that its
    // columns have what rules::plain_masks_asking_fit asks.
    void note_plain(std::string_view columns, std::uint64_t line, bool asked = false) {
        if (asked ? rules::plain_asked_record_fits(columns) : rules::plain_record_fits(columns))
            return;
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            if (!rules::plain_field_fits(columns, columns_[k]) &&
                rules::overflows(columns, columns_[k])) {
                add(k, columns, line);
            }
        }
    }
    // One warning of kind field-overflow for each field with such records.
    void tell(const std::string& file, Findings& findings) const;

private:
    struct Field {
        std::uint64_t records = 0;
        std::vector<std::uint64_t> first_lines;
        std::string value;  // the first, as the record writes it
    };
    void add(std::size_t k, std::string_view record, std::uint64_t line);

    const std::vector<rules::DeckColumn>& columns_;
    std::vector<Field> fields_;
};

// The finding of the fields of a record taken (a lookup's) that the deck's
// cards cannot write; none when every field fits.
void tell_record_overflow(const rules::line_catalogue::Line& record, const std::string& file,
                          std::uint64_t line, Findings& findings);

}  // namespace kestrel::rules
