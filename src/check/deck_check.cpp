#include "check/deck_check.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "records/backups.h"
#include "records/record_file.h"
#include "records/text.h"
#include "rules/cards.h"
#include "rules/files.h"
#include "rules/program_variables.h"

namespace kestrel::check {

using rules::Findings;

namespace cards = rules::cards;

namespace {

// Where the fields of each card with numbers stand, from its layout.
constexpr auto velocity_spans = records::item_spans(cards::velocities_3);
constexpr auto curv_spans = records::item_spans(cards::curv_parameters);
constexpr auto header_spans = records::item_spans(cards::line_header);
constexpr auto first_data_spans = records::item_spans(cards::first_line_data);
constexpr auto second_data_spans = records::item_spans(cards::second_line_data);

// The first numeric field of a card filled with asterisks: a value too
// wide for its columns. Returns its first column (from 1), or 0.
std::size_t asterisk_field(std::string_view record, std::span<const records::ItemSpan> spans) {
    // The break relies on the spans being in ascending column order: once one starts past the end
    // of a short record, the later ones do too. A field cut off by the end of the record is still
    // searched, since substr clips its width.
    for (const records::ItemSpan& span : spans) {
        if (span.kind != records::ItemSpan::Kind::real &&
            span.kind != records::ItemSpan::Kind::integer) {
            continue;
        }
        if (span.column >= record.size()) break;
        const std::string_view field = record.substr(span.column, span.width);
        // Span columns count from 0 and findings from 1, so a field at span column 10 is told as
        // column 11. This also leaves 0 free to mean that nothing was found.
        if (field.find('*') != std::string_view::npos) return span.column + 1;
    }
    return 0;
}

bool is_card(std::string_view record, const records::Text<80>& card) {
    return records::texts_equal(record, card.view());
}

// What a record of the deck is, by what came before it.
enum class Expect { anything, velocities, curv_parameters, first_data, second_data, model };

}  // namespace

void check_existing_deck(const std::string& name, const std::string& path,
                         const FilesBesideDeck& beside, Findings& findings) {
    RecordFile in;
    if (!in.open(path) || !in.regular()) return;
    check_deck_records(name, in, beside, findings);
}

void check_deck_records(const std::string& name, RecordFile& in, const FilesBesideDeck& beside,
                        Findings& findings) {
    const rules::ProgramVariables constants;  // the closing cards
    Expect expect = Expect::anything;
    std::uint64_t last_header = 0;  // the line of the last LINE card
    bool last_header_has_data = true;
    std::string last_header_words;
    std::uint64_t records_read = 0;
    std::string before_last;
    std::string last;

    std::string_view record;
    while (in.next(record)) {
        ++records_read;
        before_last = last;
        last.assign(record);
        std::span<const records::ItemSpan> spans;
        std::string_view what;
        switch (expect) {
            case Expect::velocities:
                spans = velocity_spans;
                what = "velocity card";
                expect = Expect::anything;
                break;
            case Expect::curv_parameters:
                spans = curv_spans;
                what = "CURV parameter card";
                expect = Expect::anything;
                break;
            case Expect::first_data:
                if (is_card(record, constants.END)) {  // the line was not found
                    expect = Expect::model;
                    break;
                }
                spans = first_data_spans;
                what = "first line-data card";
                last_header_has_data = true;
                expect = Expect::second_data;
                break;
            case Expect::second_data:
                spans = second_data_spans;
                what = "second line-data card";
                expect = Expect::anything;
                break;
            case Expect::model:
                // Copied model records are the model's own text, up to MOL1.
                if (is_card(record, constants.MOL1)) expect = Expect::anything;
                break;
            case Expect::anything:
                if (record.starts_with("VTUR")) {
                    expect = Expect::velocities;
                } else if (record.starts_with("CURV")) {
                    expect = Expect::curv_parameters;
                } else if (record.starts_with("LINE") && record.size() > 4) {
                    spans = header_spans;
                    what = "LINE card";
                    last_header = in.line();
                    last_header_has_data = false;
                    last_header_words = std::string(record.substr(4, 20));
                    expect = Expect::first_data;
                } else if (is_card(record, constants.END)) {
                    expect = Expect::model;
                }
                break;
        }
        if (spans.empty()) continue;
        if (const std::size_t column = asterisk_field(record, spans)) {
            findings.warning({name, in.line(), column},
                             "asterisks in the " + std::string(what) +
                                 ": a value was too wide for its columns (velocities typed in "
                                 "m/s rather than km/s, a width in mA rather than pm?)");
        }
    }
    if (records_read == 0) {
        findings.note({name, 0, 0},
                      "the deck is empty: a session ended before it wrote its first card (at "
                      "start-up, or at the star name)");
    }
    if (last_header > 0 && last_header == records_read) {
        findings.note({name, last_header, 0},
                      "the session ended inside the entry of this LINE card, before its line "
                      "was looked up or while it was");
    } else if (last_header > 0 && !last_header_has_data) {
        findings.warning({name, last_header, 0},
                         "this LINE card has no line data: its line (width and wavelength \"" +
                             last_header_words +
                             "\") was not found in the catalogue, which ended the line data "
                             "there; kestrel-check WAVELENGTH CODE tells why");
    }
    if (beside.session_running) {
        // The deck may be the one that session is writing now.
        findings.note({name, 0, 0},
                      "a kestrel session is running in this directory: this deck may be the one "
                      "it is writing; nothing is advised while it runs");
        return;
    }
    const bool complete = is_card(before_last, constants.END) && is_card(last, constants.STOP);
    if (complete) {
        findings.note({name, 0, 0}, "the deck is complete: it ends with its END and STOP cards");
        return;
    }
    if (records_read > 0) {
        findings.warning({name, records_read, 0},
                         "the deck ends here without its END and STOP cards: the session that "
                         "wrote it ended early");
    }
    findings.note({name, 0, 0}, "to run the session again: remove " + name);
    // Which session made the backup and the transcript cannot be known
    // here: each is told with what shows whether it belongs to this deck.
    const std::string saved = rules::saved_line_file_name;
    const std::string backup = records::backup_name(saved);
    if (beside.saved_lines_backup) {
        findings.note({name, 0, 0},
                      backup +
                          " holds the saved lines as they were before the last session that "
                          "wrote to them, which need not be the one that left this deck (a "
                          "session that saved nothing leaves an older backup): see what "
                          "that session changed with diff " +
                          backup + " " + saved +
                          ", and only if it is this deck's, put back the saved lines with mv " +
                          backup + " " + saved);
    }
    if (beside.transcript) {
        const std::string transcript = rules::transcript_file_name;
        findings.note({name, 0, 0},
                      transcript +
                          " is the last terminal session's, which need not be the one that left "
                          "this deck (a session run from a script keeps none): if it is, correct " +
                          transcript + " where the session went wrong (kestrel-check --answers " +
                          transcript + " names the line), then run kestrel < " + transcript);
    }
}

}  // namespace kestrel::check
