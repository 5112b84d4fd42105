#include "rules/model_layout.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "records/decimal_text.h"
#include "records/layout.h"
#include "rules/findings.h"
#include "rules/lines_table.h"
#include "rules/model_record.h"
#include "rules/program_variables.h"
#include "rules/transitions.h"

namespace kestrel::rules {

namespace {

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
            ++at;
        const std::size_t from = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r')
            ++at;
        if (at > from) words.push_back(text.substr(from, at - from));
    }
    return words;
}

std::optional<double> number(std::string_view word) {
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ModelLayout model_layout_of(std::string_view first_record) {
    ModelLayout layout;
    const std::vector<std::string_view> words = words_of(first_record);
    if (words.size() < 4 || words[0] != "TEFF" || words[2] != "GRAVITY") return layout;
    const std::optional<double> teff = number(words[1]);
    const std::optional<double> gravity = number(words[3]);
    if (!teff || !gravity || !(*teff > 0)) return layout;
    layout.deck_layout = true;
    layout.teff = teff;
    layout.gravity = gravity;
    return layout;
}

bool ModelRecords::add(std::string_view record) {
    ++records_;
    if (records_ == 1) first_record_ = std::string(record);
    if (records_ > static_cast<std::uint64_t>(model::record_limit)) return false;
    // As the copy reads it: MODCARD, the first five characters of C.
    ProgramVariables v;
    records::parse_record(record, model::record, v.C);
    records::write_into(v.MODCARD, model::first_five, v.C);
    if (v.MODCARD == v.BEGIN) {
        ++dropped_;
        return true;
    }
    ++copied_;
    if (record.size() > columns &&
        record.find_first_not_of(' ', columns) != std::string_view::npos) {
        if (first_long_.size() < first_kept) first_long_.push_back(records_);
        ++long_records_;
    }
    return true;
}

ModelLayoutWords model_layout_words(const ModelLayout& layout, const std::string& first_record,
                                    std::uint64_t long_records,
                                    const std::vector<std::uint64_t>& first_long) {
    using records::fixed;
    ModelLayoutWords words;
    std::string& text = words.text;
    if (layout.deck_layout) {
        text = "in the deck's model layout: TEFF " + fixed(*layout.teff, 0) + ", GRAVITY " +
               fixed(*layout.gravity, 2) + " (theta " + fixed(theta_of(layout.teff), 3) +
               " for the strengths of lines)";
    } else {
        text =
            "not in the deck's model layout (a first record \"TEFF ... GRAVITY ...\"): it "
            "starts " +
            in_quotes(first_record.substr(0, 60)) +
            "; the copy takes it as it stands, and lines are compared at theta 1.008";
    }
    if (long_records > 0) {
        text += "; " + grouped(long_records) + (long_records == 1 ? " record" : " records") +
                " longer than " + std::to_string(ModelRecords::columns) +
                " columns: the copy keeps columns 1-" + std::to_string(ModelRecords::columns) +
                ", and a value cut there silently changes: line" + (long_records > 1 ? "s " : " ");
        for (std::size_t k = 0; k < first_long.size(); ++k)
            text += (k > 0 ? ", " : "") + std::to_string(first_long[k]);
        if (long_records > first_long.size()) {
            text += " and " + grouped(long_records - first_long.size()) + " more";
        }
    }
    words.warning = !layout.deck_layout || long_records > 0;
    return words;
}

}  // namespace kestrel::rules
