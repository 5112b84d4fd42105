// The session engine over files held in memory: a table of answer scripts,
// each with the end the engine returns and the deck it writes; and what
// an observer is told of answers and lookups.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "records/console_input.h"
#include "rules/files.h"
#include "session/session_engine.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

using records::Report;
using session::Question;
using session::SessionEnd;

// A session's files in memory: the catalogue files and the saved line
// file as lists of records, the deck and the prompts as text.
class MemoryFiles final : public session::SessionFiles {
public:
    // Keyed by unit. look_up reaches it with operator[], so a unit that was given no list is
    // searched as an empty file.
    std::map<int, std::vector<std::string>> catalogue;
    std::vector<std::string> saved;
    std::map<std::string, std::vector<std::string>> models;
    std::string deck;
    std::string shown;
    std::vector<int> rewound;

    std::optional<session::UnitFailure> open_session_files() override { return std::nullopt; }
    void show(std::string_view record, bool line_end) override {
        shown.append(record);
        if (line_end) shown += '\n';
    }
    void write(int unit, std::string_view record, bool line_end) override {
        EXPECT_TRUE(line_end);
        if (unit == rules::deck_file) {
            deck.append(record) += '\n';
            return;
        }
        ASSERT_EQ(unit, rules::saved_line_file);
        // The saved line file ends after the first record written.
        if (!saved_written_) saved.resize(saved_at_);
        saved_written_ = true;
        saved.emplace_back(record);
        saved_at_ = saved.size();
    }
    bool read(int unit, std::string_view& record) override {
        if (unit == rules::saved_line_file) {
            if (saved_at_ >= saved.size()) return false;
            record = saved[saved_at_++];
            return true;
        }
        if (model_at_ >= model_->size()) return false;
        record = (*model_)[model_at_++];
        return true;
    }
    rules::ScanEnd look_up(int unit, const rules::TypedLine& typed,
                           rules::line_catalogue::Line& line, std::int32_t& counter) override {
        std::size_t at = 0;
        const std::vector<std::string>& records = catalogue[unit];
        const auto next_record = [&](std::string_view& record) {
            if (at >= records.size()) return false;
            record = records[at++];
            return true;
        };
        return rules::scan_catalogue(next_record, typed, line, counter);
    }
    void rewind(int unit) override { rewound.push_back(unit); }
    std::optional<session::UnitFailure> open_model(std::string_view name) override {
        const auto model = models.find(std::string(name.substr(0, name.find_last_not_of(' ') + 1)));
        if (model == models.end()) {
            return session::UnitFailure{Report::file_not_found, rules::model_file, ENOENT};
        }
        model_ = &model->second;
        model_at_ = 0;
        return std::nullopt;
    }
    void close_model() override { model_ = nullptr; }

private:
    std::size_t saved_at_ = 0;
    bool saved_written_ = false;
    const std::vector<std::string>* model_ = nullptr;
    std::size_t model_at_ = 0;
};

// Splits text at its newlines. A final newline adds no empty record, an empty line in the middle
// is kept as one, and a last line without a newline still counts: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> records_of(std::string_view text) {
    std::vector<std::string> records;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        records.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return records;
}

// What a normal end adds to the deck. The END card is written before the model name is read, so
// the scripts that fail at the model expect card("END") alone.
const std::string end_cards = card("END") + model_and_trailer_cards;

// The catalogue unit of a wavelength's band.
int unit_of(float wavelength) {
    return rules::line_catalogue::truncate(rules::line_catalogue::band_unit(wavelength, 0.0f));
}
const int found_line_unit = unit_of(500.1234f);

// A session over the catalogue of write_catalogue_with_found_line, the
// model file model.dat and the saved line file `saved`.
struct MemorySession {
    MemoryFiles files;
    rules::ProgramVariables v;
    SessionEnd end;

    explicit MemorySession(std::string_view answers, std::string_view saved = "",
                           std::vector<std::string> band_file =
                               records_of(catalogue({iron_line(500.2), iron_line(500.1234, 26.01),
                                                     iron_line(500.1234)}))) {
        files.catalogue[found_line_unit] = std::move(band_file);
        files.saved = records_of(saved);
        files.models["model.dat"] = records_of(model_text);
        records::TextLines lines(answers);
        end = session::run_session(v, lines, files);
    }
};

struct Script {
    std::string name;
    std::string answers;
    std::string saved;  // the saved line file before the session
    SessionEnd::Kind kind;
    int report;  // with Kind::report
    // The console for an answer that failed, otherwise the unit of the file that failed.
    int unit;
    int answer;  // the answer that caused it, 0 for none
    Question question;
    std::string deck;
};

class SessionEngine : public ::testing::TestWithParam<Script> {};

// The kind of end and the deck are compared for every script, so a session that stops on a report
// must still have written exactly the cards that came before it.
TEST_P(SessionEngine, EndsAndWritesTheDeckAsTheAnswersLead) {
    const Script& script = GetParam();
    const MemorySession run(script.answers, script.saved);
    EXPECT_EQ(run.end.kind, script.kind);
    EXPECT_EQ(run.files.deck, script.deck);
    // The remaining fields are compared for reports only; scripts with another end fill them with
    // zeros and star_name.
    if (script.kind != SessionEnd::Kind::report) return;
    EXPECT_EQ(static_cast<int>(run.end.report), script.report);
    EXPECT_EQ(run.end.unit, script.unit);
    ASSERT_EQ(run.end.answer.has_value(), script.answer != 0);
    // A failure in a file has no answer behind it, so the script's question is a filler there and
    // is not compared.
    if (!run.end.answer) return;
    EXPECT_EQ(run.end.answer->number, script.answer);
    EXPECT_EQ(run.end.answer->question, script.question);
}

constexpr auto normal = SessionEnd::Kind::normal_end;
constexpr auto short_end = SessionEnd::Kind::short_end;
constexpr auto reported = SessionEnd::Kind::report;
constexpr int console = records::console_input_unit;

INSTANTIATE_TEST_SUITE_P(
    Scripts, SessionEngine,
    ::testing::Values(
        Script{"FoundLineAndModel",
               vtur_block() + found_line_answers + to_normal_end + "model.dat\n", "", normal, 0, 0,
               0, Question::star_name, vtur_cards + found_line_cards + end_cards},
        Script{"StopAtOnce", vtur_block() + to_short_end, "", short_end, 0, 0, 0,
               Question::star_name, vtur_cards + short_ending()},
        Script{"LineNotFoundEndsTheLineData",
               vtur_block() + "1\n500.1234\n12.5\n26.02\nmodel.dat\n", "", normal, 0, 0, 0,
               Question::star_name, vtur_cards + header_card(12.5, 500.1234, "Sun") + end_cards},
        Script{"ReplayedEntryThenShortEnd", vtur_block("1") + to_short_end, found_line_saved_entry,
               short_end, 0, 0, 0, Question::star_name,
               vtur_cards + replayed_cards + short_ending()},
        Script{"TypoAtTheCount", "Sun\n1\n1x\n", "", reported, 59, console, 3,
               Question::velocity_count, card("VTUR")},
        Script{"AnswersEndBeforeTheWidth", vtur_block() + "1\n500.1234\n", "", reported, 24,
               console, 8, Question::equivalent_width, vtur_cards},
        Script{"NoModelNameLeft", vtur_block() + to_normal_end, "", reported, 24, console, 11,
               Question::model_name, vtur_cards + card("END")},
        Script{"ModelNotFound", vtur_block() + to_normal_end + "missing.dat\n", "", reported, 29,
               rules::model_file, 0, Question::star_name, vtur_cards + card("END")},
        Script{"ReplayCutShort", vtur_block("1"), "LINE\n   500.1234\n", reported, 24,
               rules::saved_line_file, 0, Question::star_name, vtur_cards},
        Script{"SavedValueThatDoesNotConvert", vtur_block("1"), "LINE\n   500.12x4\n", reported, 64,
               rules::saved_line_file, 0, Question::star_name, vtur_cards}),
    RowName());

// The scan has to convert the first record before it can reach the matching second one, so the
// session ends there. The report names the catalogue's unit and no answer, and the header card,
// written before the lookup, stays in the deck.
TEST(SessionEngine, AnUnreadableRecordBeforeTheMatchEndsTheSessionOnItsUnit) {
    std::vector<std::string> band = records_of(catalogue({iron_line(500.2), iron_line(500.1234)}));
    // The new text is 11 characters long, like the part it replaces, so the later columns keep
    // their places.
    band.front().replace(0, 11, "  500.2x000");
    const MemorySession run(vtur_block() + found_line_answers, "", band);
    EXPECT_EQ(run.end.kind, reported);
    EXPECT_EQ(run.end.report, Report::conversion_error);
    EXPECT_EQ(run.end.unit, found_line_unit);
    EXPECT_FALSE(run.end.answer);
    EXPECT_EQ(run.files.deck, vtur_cards + header_card(12.5, 500.1234, "Sun"));
}

TEST(SessionEngine, TheSavedLineFileHoldsTheFoundEntryAndTheCatalogueIsRewound) {
    const MemorySession run(vtur_block() + found_line_answers + to_short_end);
    std::string saved;
    for (const std::string& record : run.files.saved)
        saved += record + "\n";
    EXPECT_EQ(saved, found_line_saved_entry);
    EXPECT_EQ(run.files.rewound, std::vector<int>{found_line_unit});
    EXPECT_EQ(run.files.shown, std::string(prompt::star) + prompt::vtur_block +
                                   std::string(prompt::line) + prompt::line_entry +
                                   shown({prompt::line, prompt::prof, prompt::aver, prompt::curv,
                                          prompt::end_of_data, prompt::stop}));
}

// Tells what it is told, as text.
class Recorder final : public session::SessionObserver {
public:
    std::vector<std::string> told;
    void answered(const session::AnswerRead& a) override {
        const std::string_view text = a.last_text;
        told.push_back(std::to_string(a.place.number) + " " +
                       std::string(session::question_name(a.place.question)) + " lines " +
                       std::to_string(a.first_line) + "-" + std::to_string(a.last_line) +
                       " read \"" + std::string(text.substr(0, a.outcome.used)) + "\" ignored \"" +
                       std::string(text.substr(a.outcome.used)) + "\" report " +
                       std::to_string(a.outcome.report));
    }
    void looked_up(const session::LookupDone& l) override {
        told.push_back("lookup after answer " + std::to_string(l.code_answer.number) + " unit " +
                       std::to_string(l.unit) + " records " + std::to_string(l.records_read) +
                       (l.end == rules::ScanEnd::found ? " found" : " not found"));
    }
};

TEST(SessionEngine, AnObserverIsToldWhatEachAnswerReadAndIgnoredAndHowEachLookupEnded) {
    MemoryFiles files;
    files.catalogue[found_line_unit] =
        records_of(catalogue({iron_line(500.2), iron_line(500.1234, 26.01), iron_line(500.1234)}));
    rules::ProgramVariables v;
    records::TextLines lines("Sun\n0\n\n1  PROF: yes\n1\n500.1234\n0,62\n26.00\n1\n777\n1\n26\n");
    Recorder recorder;
    const SessionEnd end = session::run_session(v, lines, files, recorder);
    EXPECT_EQ(end.kind, reported);
    EXPECT_EQ(end.report, Report::end_of_file);
    EXPECT_EQ(
        recorder.told,
        (std::vector<std::string>{
            "1 star name lines 1-1 read \"Sun\" ignored \"\" report 0",
            "2 VTUR(bulence)? lines 2-2 read \"0\" ignored \"\" report 0",
            "3 PROF(ile)? lines 3-4 read \"1\" ignored \"  PROF: yes\" report 0",
            "4 LINE ? lines 5-5 read \"1\" ignored \"\" report 0",
            "5 wavelength lines 6-6 read \"500.1234\" ignored \"\" report 0",
            "6 equivalent width lines 7-7 read \"0\" ignored \",62\" report 0",
            "7 code lines 8-8 read \"26.00\" ignored \"\" report 0",
            "lookup after answer 7 unit " + std::to_string(found_line_unit) + " records 3 found",
            "8 LINE ? lines 9-9 read \"1\" ignored \"\" report 0",
            "9 wavelength lines 10-10 read \"777\" ignored \"\" report 0",
            "10 equivalent width lines 11-11 read \"1\" ignored \"\" report 0",
            "11 code lines 12-12 read \"26\" ignored \"\" report 0",
            "lookup after answer 11 unit " + std::to_string(unit_of(777.0f)) +
                " records 1 not found",
            "12 the name of the model file lines 0-0 read \"\" ignored \"\" report 24",
        }));
}

}  // namespace
}  // namespace kestrel::testing
