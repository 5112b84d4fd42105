/*
 * Sorts a table's lines by their first word and word count alone, and checks the values in a
 * separate step by running the words through the free-form reader that answers go through. Every
 * check returns its reason as text, and an empty text means no objection. The only state kept from
 * row to row is the current section in SectionOrder, so headers must be entered in the order they
 * stand in the table.
 */
#include "rules/lines_table.h"

#include <cctype>
#include <cstdint>
#include <span>
#include <cstring>

#include "records/answers.h"
#include "records/console_input.h"
#include "records/reports.h"

namespace kestrel::deck {

std::vector<std::string> table_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r", at)) != std::string_view::npos) {
        // At the last word `end` may be npos: substr then stops at the end of the text, and the
        // next search from npos finds nothing, which ends the loop.
        const std::size_t end = text.find_first_of(" \t\r", at);
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

namespace {

// Only `word` is folded, so `upper` must already be in capitals. The cast keeps bytes above 127
// from reaching toupper as negative values, for which it is undefined.
bool same_word(std::string_view word, std::string_view upper) {
    if (word.size() != upper.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(word[i])) != upper[i]) return false;
    }
    return true;
}

// The words of a report, without the unit and file it names.
std::string report_words(int report) {
    std::string text(records::report_text(static_cast<records::Report>(report)));
    for (const char* tail : {", unit", " for unit"}) {
        const std::size_t at = text.find(tail);
        if (at != std::string::npos) text.resize(at);
    }
    return text;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string words;
    words.reserve(text.size() + 2);
    words += '"';
    words += text;
    words += '"';
    return words;
}

namespace {

// Reads `answer` as kestrel's free-form reader reads it into `items`; why it
// would be refused, or give too few values, in words.
std::string refusal(std::string_view answer, std::string_view prompt,
                    std::span<const records::AnswerItem> items) {
    records::TextLines input(answer);
    const records::AnswerOutcome outcome = records::parse_free_form(input, items);
    // Tested before the general case because the input here holds the answer alone, so running out
    // of values needs its own wording.
    if (outcome.report == 24) {
        return quoted(answer) + " at the " + std::string(prompt) + " prompt gives too few values: " +
               "kestrel would read the next line for the rest";
    }
    if (outcome.report != 0) {
        return quoted(answer) + " at the " + std::string(prompt) +
               " prompt: kestrel refuses it with report " + std::to_string(outcome.report) + " (" +
               report_words(outcome.report) + ")";
    }
    return {};
}

}  // namespace

std::string_view section_word(TableSection section) {
    switch (section) {
        case TableSection::prof: return "PROF";
        case TableSection::aver: return "AVER";
        case TableSection::curv: return "CURV";
    }
    return "CURV";
}

std::string_view section_word(std::optional<TableSection> section) {
    return section ? section_word(*section) : "VTUR";
}

TableRow read_table_row(std::string_view text) {
    TableRow row;
    // A '#' cuts the text even inside a word: "500.1 26.0#x" gives two words. A line that is all
    // comment gives none and stays blank.
    row.words = table_words(text.substr(0, text.find('#')));
    if (row.words.empty()) return row;
    for (const TableSection section :
         {TableSection::prof, TableSection::aver, TableSection::curv}) {
        if (!same_word(row.words.front(), section_word(section))) continue;
        row.kind = TableRow::Kind::header;
        // Set before the parameters are counted, so a malformed header still tells its section:
        // "CURV 5 -3" comes back malformed, with section curv and the two words left in `words`.
        row.header_word = true;
        row.section = section;
        row.words.erase(row.words.begin());
        const std::size_t wanted = section == TableSection::curv ? 3 : 0;
        if (row.words.size() != wanted) {
            row.kind = TableRow::Kind::malformed;
            row.problem = section == TableSection::curv
                              ? "expected \"CURV nablog fminlog dablog\""
                              : "expected " + quoted(section_word(section)) + " alone";
        }
        return row;
    }
    if (row.words.size() == 2 || row.words.size() == 3) {
        row.kind = TableRow::Kind::line;
    } else {
        row.kind = TableRow::Kind::malformed;
        row.problem = "expected \"wavelength [width] code\" or a section header (PROF, AVER, "
                      "CURV nablog fminlog dablog), found " +
                      std::to_string(row.words.size()) + " words";
    }
    return row;
}

std::string SectionOrder::enter(TableSection section) {
    const auto rank = [](TableSection s) { return static_cast<int>(s); };
    // A rising rank lets a section be skipped: PROF then CURV is 0 < 2. AVER after AVER has equal
    // ranks and needs the clause of its own; a second PROF or CURV fails both.
    const bool can = !current_ || rank(*current_) < rank(section) ||
                     (section == TableSection::aver && *current_ == TableSection::aver);
    std::string why;
    if (!can) {
        why = std::string(section_word(section)) + " after " +
              std::string(section_word(*current_)) +
              ": a pass of the dialogue gives at most one PROF, then AVER sections, then at "
              "most one CURV";
    }
    // Moves on even when the section is refused, so the rows below belong to the header above them
    // and the next header is judged against it: after CURV, a PROF is refused but an AVER
    // following it is accepted.
    current_ = section;
    return why;
}

std::string refused_answer(std::string_view answer, std::string_view prompt) {
    // A value no answer can give marks "no value read".
    float value = 0;
    // The pattern is a NaN, which compares unequal even to itself, so the test after the reading
    // is made on the bits, with memcpy carrying them both ways.
    const std::uint32_t unset = 0x7fc0dead;
    std::memcpy(&value, &unset, sizeof value);
    const records::AnswerItem items[] = {records::AnswerItem(value)};
    std::string why = refusal(answer, prompt, items);
    if (!why.empty()) return why;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits == unset) {
        return quoted(answer) + " at the " + std::string(prompt) +
               " prompt gives no value: kestrel would keep the one typed before";
    }
    return {};
}

// The words are joined by single blanks and read as one answer, into an integer and two reals like
// the program variables of the same names. The values themselves are dropped; only the reason for
// a refusal is returned.
std::string refused_curv_parameters(const std::vector<std::string>& parameters) {
    std::string answer;
    for (const std::string& word : parameters) {
        if (!answer.empty()) answer += ' ';
        answer += word;
    }
    std::int32_t nablog = 0;
    float fminlog = 0;
    float dablog = 0;
    const records::AnswerItem items[] = {records::AnswerItem(nablog), records::AnswerItem(fminlog),
                                         records::AnswerItem(dablog)};
    return refusal(answer, "CURV parameter", items);
}

}  // namespace kestrel::deck
