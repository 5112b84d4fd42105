#include "catalogue/recognise.h"

#include "catalogue/species_formula.h"
#include "catalogue/turbospectrum_reader.h"
#include "catalogue/vald_reader.h"
#include "rules/catalogue.h"

namespace kestrel::importer {

bool looks_like_catalogue_record(std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.size() < 100 || text.size() > 200) return false;
    if (text.find(',') != std::string_view::npos) return false;
    deck::catalogue::Line line;
    return deck::catalogue::read_fields(text, line) && line.WL > 0 && line.CODE > 0;
}

namespace {

bool numeric_words(std::string_view text, std::size_t at_least) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > at) {
            if (!number_of(text.substr(at, end - at))) return false;
            ++count;
        }
        at = end;
    }
    return count >= at_least;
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
        if (first.empty()) {
            first = t;
            if (looks_like_turbospectrum_header(t)) return Format::turbospectrum;
        }
        ++considered;
        if (looks_like_catalogue_record(line)) ++records;
        if (numeric_words(t, 4)) ++numeric;
    }
    if (considered == 0) return std::nullopt;
    if (records * 2 > considered) return Format::records;
    // A header row of words over rows of numbers: a table; a title over
    // rows of numbers: a MOOG list.
    if (!first.empty() && !numeric_words(first, 1) && numeric * 2 >= considered - 1) {
        const bool separated = first.find(',') != first.npos || first.find('\t') != first.npos;
        std::size_t words = 0;
        for (std::size_t at = 0; at < first.size();) {
            while (at < first.size() && (first[at] == ' ' || first[at] == ',' || first[at] == '\t'))
                ++at;
            std::size_t end = at;
            while (end < first.size() && first[end] != ' ' && first[end] != ',' &&
                   first[end] != '\t')
                ++end;
            if (end > at) ++words;
            at = end;
        }
        const bool names_roles = first.find("wave") != first.npos ||
                                 first.find("lambda") != first.npos ||
                                 first.find("WL") != first.npos || first.find("Wave") != first.npos;
        if (numeric >= 1 && (separated || names_roles) && words >= 3) return Format::table;
        if (numeric >= 1) return Format::moog;
    }
    if (numeric > 0) return Format::moog;
    return std::nullopt;
}

}  // namespace kestrel::importer
