#include "session/saved_lines.h"

#include "session/deck_records.h"

namespace kestrel::deck {

void save_section_card(const ProgramVariables& v) {
    records::write_record(saved_line_file, saved::section, v.CARD);
}

void replay_saved_lines(ProgramVariables& v) {
    const auto next_record = [](std::string_view& record) {
        return records::read_text_or_end(saved_line_file, record);
    };
    const auto write_card = [](ReplayedCard card, const ProgramVariables& variables) {
        switch (card) {
            case ReplayedCard::aver: write_replayed_aver_card(variables); break;
            case ReplayedCard::line_header: write_line_header_card(variables); break;
            case ReplayedCard::first_line_data: write_first_line_data_card(variables); break;
            case ReplayedCard::second_line_data: write_second_line_data_card(variables); break;
        }
    };
    switch (replay_saved_entries(next_record, v, write_card)) {
        case ReplayEnd::end_of_file:
        case ReplayEnd::stopping_record: return;
        case ReplayEnd::cut_short:
            records::report_on_unit(records::Report::end_of_file, saved_line_file);
        case ReplayEnd::unreadable:
            records::report_on_unit(records::Report::conversion_error, saved_line_file);
    }
}

}  // namespace kestrel::deck
