#include "rules/column_shift.h"

#include <string>

#include "rules/catalogue.h"

namespace kestrel::rules {

namespace {

// The columns where `a` and `b` agree on being blank or not.
std::size_t same_blanks(std::string_view a, std::string_view b) {
    std::size_t same = 0;
    for (std::size_t at = 0; at < std::min(a.size(), b.size()); ++at)
        if ((a[at] == ' ') == (b[at] == ' ')) ++same;
    return same;
}

}  // namespace

std::optional<ColumnShift> column_shift(std::string_view record, std::string_view reference) {
    line_catalogue::Line line;
    const std::size_t columns = std::min(record.size(), line_catalogue::record_width);
    // The columns where a change makes the record read and gives it the
    // reference's blanks best, as one range: the first and the last.
    for (const bool missing : {true, false}) {
        ColumnShift shift;
        shift.missing = missing;
        std::size_t best = 0;
        std::string changed;
        for (std::size_t at = 0; at < columns; ++at) {
            changed.assign(record.substr(0, at));
            if (missing) {
                changed += ' ';
                changed.append(record.substr(at));
            } else {
                changed.append(record.substr(at + 1));
            }
            if (!line_catalogue::read_fields(changed, line)) continue;
            const std::size_t score = same_blanks(changed, reference) + 1;
            if (score > best) {
                best = score;
                shift.from = at + 1;
            }
            if (score == best) shift.to = at + 1;
        }
        if (shift.from != 0) return shift;
    }
    return std::nullopt;
}

}  // namespace kestrel::rules
