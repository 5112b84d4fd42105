#include "session/saved_lines.h"

#include "session/deck_records.h"

namespace kestrel::session {

using namespace rules;

void save_section_card(SessionFiles& files, const ProgramVariables& v) {
    write_to(files, saved_line_file, saved::section, v.CARD);
}

bool replay_saved_lines(Session& session) {
    SessionFiles& files = session.files;
    const auto next_record = [&files](std::string_view& record) {
        return files.read(saved_line_file, record);
    };
    const auto write_card = [&files](ReplayedCard card, const ProgramVariables& variables) {
        switch (card) {
            case ReplayedCard::aver: write_replayed_aver_card(files, variables); break;
            case ReplayedCard::line_header: write_line_header_card(files, variables); break;
            case ReplayedCard::first_line_data: write_first_line_data_card(files, variables); break;
            case ReplayedCard::second_line_data:
                write_second_line_data_card(files, variables);
                break;
        }
    };
    switch (replay_saved_entries(next_record, session.v, write_card)) {
        case ReplayEnd::end_of_file:
        case ReplayEnd::stopping_record: return true;
        case ReplayEnd::cut_short:
            return session.fail({records::Report::end_of_file,
                                 saved_line_file,
                                 0,
                                 {},
                                 records::Verdict::Cause::file_ended});
        case ReplayEnd::unreadable:
            return session.fail({records::Report::conversion_error,
                                 saved_line_file,
                                 0,
                                 {},
                                 records::Verdict::Cause::unreadable_record});
    }
    return true;
}

}  // namespace kestrel::session
