#include "catalogue/recognise.h"

#include <vector>

#include "catalogue/block_list_reader.h"
#include "catalogue/chemical_formula.h"
#include "catalogue/line_fields.h"
#include "catalogue/table_reader.h"
#include "catalogue/vald_reader.h"
#include "rules/catalogue.h"

namespace kestrel::catalogue {

bool looks_like_catalogue_record(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.size() < 100 || text.size() > 200) return false;
    if (text.find(',') != std::string_view::npos) return false;
    rules::line_catalogue::Line line;
    return rules::line_catalogue::read_fields(text, line) && line.WL > 0 && line.CODE > 0;
}

namespace {

bool numeric_words(std::string_view text, std::size_t at_least) {
    std::vector<std::string_view> words;
    split_fields(text, Separator::blanks, '\0', words);
    for (const std::string_view word : words) {
        if (!number_of(word)) return false;
    }
    return words.size() >= at_least;
}

}  // namespace

std::optional<Format> recognise(const std::vector<std::string>& lines) {
    std::size_t records = 0;
    std::size_t numeric = 0;
    std::size_t considered = 0;
    std::string_view first;
    for (const std::string& line : lines) {
        const std::string_view t = trimmed(line);
        if (t.empty()) continue;
        if (t.starts_with("# begin request") || t.find("WL_air(") != t.npos ||
            t.find("WL_vac(") != t.npos || t.find("Wavelength region") != t.npos ||
            looks_like_vald_record(t)) {
            return Format::vald;
        }
        if (t.front() == '#') continue;
        if (first.empty()) {
            first = t;
            if (looks_like_turbospectrum_header(t)) return Format::turbospectrum;
            if (looks_like_table_header(t)) return Format::table;
        }
        ++considered;
        if (looks_like_catalogue_record(line)) ++records;
        if (numeric_words(t, 4)) ++numeric;
    }
    if (considered == 0) return std::nullopt;
    if (records * 2 > considered) return Format::records;
    if (numeric > 0) return Format::moog;
    return std::nullopt;
}

}  // namespace kestrel::catalogue
