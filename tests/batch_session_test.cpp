// kestrel --lines: a batch session from a table of measured lines, end to
// end. Its deck and saved line file are those of the scripted session that
// types the lines found; a line not found is left out and told; a table or
// an option kestrel would refuse touches no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

namespace fs = std::filesystem;

// fort.16 holds lines at these wavelengths (iron, 26.00), fort.15 one.
const double catalogue_wavelengths[] = {500.2, 510.5, 520.25, 555.5, 590.125};

// The two band files are written after the empty catalogue, so that their lines are the ones a run
// finds.
void write_batch_catalogue(const Workspace& ws) {
    write_empty_catalogue(ws);
    std::string band16;
    // Written in the array's order, which makes 500.2 the first record of fort.16 and 510.5 the
    // second. The expected report below names those record numbers, so reordering the array would
    // break it.
    for (const double wl : catalogue_wavelengths)
        band16 += iron_line(wl).record() + "\n";
    ws.write("fort.16", band16);
    ws.write("fort.15", catalogue({iron_line(450.75, 26.01)}));
    ws.write("model.dat", model_text);
}

RunResult run_batch(Workspace& ws, std::vector<std::string> arguments,
                    std::string_view input = "") {
    ws.use_arguments(std::move(arguments));
    return ws.run(input);
}

TEST(BatchSession, ATableOfSectionsIsTheDeckOfItsScriptedSession) {
    Workspace batch;
    write_batch_catalogue(batch);
    batch.write("star.txt",
                "# wavelength width code\n"
                "PROF\n"
                "500.2  12.5 26.00\n"
                "AVER   # the second group\n"
                "450.75 3.25 26.01\n"
                "CURV 3 -7.5 0.5\n"
                "555.5  20   26\n");
    const RunResult run = run_batch(batch, {"--lines", "star.txt", "--star", "Sun", "--velocities",
                                            "1.5", "--model", "model.dat"});
    EXPECT_EQ(run.out, "");  // no prompt is shown
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);

    Workspace scripted;
    write_batch_catalogue(scripted);
    const RunResult typed =
        scripted.run(vtur_block() +
                     "0\n1\n1\n500.2\n12.5\n26.00\n0\n1\n1\n450.75\n"
                     "3.25\n26.01\n0\n0\n1\n3 -7.5 0.5\n1\n555.5\n20\n26\n0\n1\n"
                     "model.dat\n");
    EXPECT_EQ(typed.exit_status, 0) << typed.err;
    EXPECT_EQ(batch.read("fort.1"), scripted.read("fort.1"));
    EXPECT_EQ(batch.read("inplines.dat"), scripted.read("inplines.dat"));
}

// A width wider than abundance lines have is said, at its line among the
// table's notes, and goes into the deck as the dialogue would take it.
TEST(BatchSession, AWidthAbove50PicometresIsSaid) {
    Workspace ws;
    write_batch_catalogue(ws);
    ws.write("star.txt", "PROF\n500.2 84 26.00 # mA typed as pm\n510.5 50 26.00\n555.5 123.4 26\n");
    const RunResult run = run_batch(ws, {"--lines", "star.txt", "--star", "Sun", "--velocities",
                                         "1.5", "--model", "model.dat"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::string words =
        " pm is above 50 pm, wider than lines measured for abundances: a width in mA typed as "
        "pm?\n";
    EXPECT_EQ(run.err, "kestrel: star.txt:2: warning: a width of 84" + words +
                           "kestrel: star.txt:4: warning: a width of 123.4" + words);
    EXPECT_NE(ws.read("fort.1").find("LINE     84.00  500.2000"), std::string::npos)
        << ws.read("fort.1");
}

// Random tables: the batch deck and saved line file are those of the
// scripted session of the lines found, whichever lines are not found.
TEST(BatchSession, AgreesWithTheScriptedSessionOfTheLinesFound) {
    std::mt19937 random(20261214);
    for (int round = 0; round < 12; ++round) {
        const auto chance = [&](int percent) {
            return std::uniform_int_distribution<int>(0, 99)(random) < percent;
        };
        std::string table;
        std::string answers = vtur_block();
        bool any_missing = false;
        const auto add_lines = [&](int count) {
            std::string typed;
            for (int i = 0; i < count; ++i) {
                const double wl = catalogue_wavelengths[std::uniform_int_distribution<std::size_t>(
                    0, std::size(catalogue_wavelengths) - 1)(random)];
                const bool missing = chance(30);
                const std::string wavelength = decimal(missing ? wl + 0.5 : wl, 0, 4);
                const std::string width =
                    decimal(std::uniform_int_distribution<int>(1, 999)(random) / 10.0, 0, 1);
                table += wavelength + " " + width + " 26.00\n";
                if (missing) {
                    any_missing = true;
                } else {
                    typed += "1\n" + wavelength + "\n" + width + "\n26.00\n";
                }
            }
            answers += typed + "0\n";
        };
        add_lines(std::uniform_int_distribution<int>(0, 2)(random));  // after the velocities
        if (chance(50)) {
            table += "PROF\n";
            answers += "1\n";
            add_lines(std::uniform_int_distribution<int>(0, 3)(random));
        } else {
            answers += "0\n";
        }
        for (int aver = std::uniform_int_distribution<int>(0, 2)(random); aver > 0; --aver) {
            table += "AVER\n";
            answers += "1\n";
            add_lines(std::uniform_int_distribution<int>(0, 3)(random));
        }
        answers += "0\n";  // AVER no
        if (chance(50)) {
            table += "CURV 2 -6.25 0.75\n";
            answers += "1\n2 -6.25 0.75\n";
            add_lines(std::uniform_int_distribution<int>(0, 3)(random));
        } else {
            answers += "0\n";
        }
        answers += "1\nmodel.dat\n";

        Workspace batch;
        write_batch_catalogue(batch);
        const RunResult run = run_batch(
            batch, {"--lines", "-", "--star", "Sun", "--velocities", "1.5", "--model", "model.dat"},
            table);
        EXPECT_EQ(run.exit_status, any_missing ? 3 : 0) << table << run.err;
        Workspace scripted;
        write_batch_catalogue(scripted);
        const RunResult typed = scripted.run(answers);
        ASSERT_EQ(typed.exit_status, 0) << answers << typed.err;
        EXPECT_EQ(batch.read("fort.1"), scripted.read("fort.1")) << table;
        EXPECT_EQ(batch.read("inplines.dat"), scripted.read("inplines.dat")) << table;
    }
}

// A record found is read again where it stands when its cards are written:
// records of every shape give the cards the dialogue writes from them (a
// carriage return before the line feed, a record shorter than the layout,
// one longer, the last without a line feed), in any order of the table.
TEST(BatchSession, ARecordFoundOfAnyShapeGivesTheDialoguesCards) {
    CatalogueLine long_line = iron_line(510.5);
    long_line.other1 = "long";
    const std::string band16 = iron_line(500.2).record() + "\r\n" +
                               iron_line(505.75).record().substr(0, 98) + "\n" +
                               long_line.record() + std::string(300, '7') + "\n" +
                               iron_line(520.25).record() + "\r\r\n" + iron_line(555.5).record();
    const auto directory = [&](Workspace& ws) {
        write_empty_catalogue(ws);
        ws.write("fort.16", band16);
        ws.write("model.dat", model_text);
    };
    const char* lines[] = {"555.5", "505.75", "520.25", "510.5", "500.2", "555.5"};
    std::string table = "AVER\n";
    std::string answers = vtur_block() + "0\n0\n1\n";  // no line yet, no PROF, AVER
    for (const char* wavelength : lines) {
        table += std::string(wavelength) + " 12.5 26.00\n";
        answers += "1\n" + std::string(wavelength) + "\n12.5\n26.00\n";
    }
    answers += "0\n0\n0\n1\nmodel.dat\n";
    Workspace batch;
    directory(batch);
    batch.write("star.txt", table);
    const RunResult run = run_batch(batch, {"--lines", "star.txt", "--star", "Sun", "--velocities",
                                            "1.5", "--model", "model.dat"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    Workspace scripted;
    directory(scripted);
    const RunResult typed = scripted.run(answers);
    ASSERT_EQ(typed.exit_status, 0) << typed.err;
    EXPECT_EQ(batch.read("fort.1"), scripted.read("fort.1"));
    EXPECT_EQ(batch.read("inplines.dat"), scripted.read("inplines.dat"));
    EXPECT_NE(batch.read("fort.1").find("long"), std::string::npos);
}

TEST(BatchSession, ALineNotFoundIsLeftOutToldAndReported) {
    Workspace ws;
    write_batch_catalogue(ws);
    ws.write("t.txt", "AVER\n500.2 12.5 26.00\n614.3 3.0 26.00\n510.5 7.5 26.00\n5105 2.0 26.00\n");
    const RunResult run =
        run_batch(ws, {"--lines", "t.txt", "--star", "Sun", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_EQ(run.err,
              "kestrel: t.txt:3: 614.3 3.0 26.00 is not found: left out of the deck\n"
              "kestrel: t.txt:5: 5105 2.0 26.00 is not found: left out of the deck\n");
    EXPECT_EQ(
        ws.read("r.jsonl"),
        "{\"version\":2,\"table\":\"t.txt\",\"line\":2,\"section\":\"AVER\",\"wavelength\":"
        "\"500.2\",\"width\":\"12.5\",\"code\":\"26.00\",\"found\":true,\"record\":{\"file\":"
        "\"fort.16\",\"line\":1,\"wavelength\":500.2000,\"code\":26.00,\"gflog\":-1.234},"
        "\"candidates\":1,\"slip\":null,\"why\":null,\"codes_there\":null,"
        "\"as_typed\":{\"wavelength\":\"500.2\",\"width\":\"12.5\",\"code\":\"26.00\"},"
        "\"ep\":null,\"loggf\":null,\"ambiguous\":false,"
        "\"transitions\":[{\"file\":\"fort.16\",\"line\":1,\"wavelength\":500.2000,"
        "\"e_low_ev\":1.531,\"summed_gflog\":-1.534,\"strength\":-3.077,\"taken\":true}],"
        "\"chosen_by\":\"first\",\"field_overflow\":[]}\n"
        "{\"version\":2,\"table\":\"t.txt\",\"line\":3,\"section\":\"AVER\",\"wavelength\":"
        "\"614.3\",\"width\":\"3.0\",\"code\":\"26.00\",\"found\":false,\"record\":null,"
        "\"candidates\":0,\"slip\":null,\"why\":\"no-record\",\"codes_there\":null,"
        "\"as_typed\":{\"wavelength\":\"614.3\",\"width\":\"3.0\",\"code\":\"26.00\"},"
        "\"ep\":null,\"loggf\":null,\"ambiguous\":false,\"transitions\":[],"
        "\"chosen_by\":null,\"field_overflow\":[]}\n"
        "{\"version\":2,\"table\":\"t.txt\",\"line\":4,\"section\":\"AVER\",\"wavelength\":"
        "\"510.5\",\"width\":\"7.5\",\"code\":\"26.00\",\"found\":true,\"record\":{\"file\":"
        "\"fort.16\",\"line\":2,\"wavelength\":510.5000,\"code\":26.00,\"gflog\":-1.234},"
        "\"candidates\":1,\"slip\":null,\"why\":null,\"codes_there\":null,"
        "\"as_typed\":{\"wavelength\":\"510.5\",\"width\":\"7.5\",\"code\":\"26.00\"},"
        "\"ep\":null,\"loggf\":null,\"ambiguous\":false,"
        "\"transitions\":[{\"file\":\"fort.16\",\"line\":2,\"wavelength\":510.5000,"
        "\"e_low_ev\":1.531,\"summed_gflog\":-1.534,\"strength\":-3.077,\"taken\":true}],"
        "\"chosen_by\":\"first\",\"field_overflow\":[]}\n"
        "{\"version\":2,\"table\":\"t.txt\",\"line\":5,\"section\":\"AVER\",\"wavelength\":"
        "\"5105\",\"width\":\"2.0\",\"code\":\"26.00\",\"found\":false,\"record\":null,"
        "\"candidates\":0,\"slip\":{\"kinds\":[\"angstrom\"],\"words\":\"a wavelength typed "
        "in angstrom rather than nm\",\"wavelength\":\"510.5000\",\"code\":\"26.00\","
        "\"odds\":0.004},\"why\":\"no-record\",\"codes_there\":null,"
        "\"as_typed\":{\"wavelength\":\"5105\",\"width\":\"2.0\",\"code\":\"26.00\"},"
        "\"ep\":null,\"loggf\":null,\"ambiguous\":false,\"transitions\":[],"
        "\"chosen_by\":null,\"field_overflow\":[]}\n"
        "{\"summary\":\"kestrel\",\"end\":\"short\",\"report\":null,\"status\":3,"
        "\"lines\":4,\"lines_found\":2,\"lines_left_out\":{\"no-record\":2},\"ambiguous\":0}\n");
    const std::string deck = ws.read("fort.1");
    EXPECT_EQ(deck.find("614.3"), std::string::npos);
    EXPECT_TRUE(deck.ends_with(short_ending())) << deck;

    // kestrel-check gives the same records, as the data of its lookup findings.
    ws.use_binary(KESTREL_CHECK_BINARY);
    const RunResult check = run_batch(ws, {"--format=json", "--lines", "t.txt"});
    std::string data;
    for (std::size_t at = 0, end; (end = check.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
        const std::string line = check.out.substr(at, end - at);
        if (line.find("\"kind\":\"line-found\"") == std::string::npos &&
            line.find("\"kind\":\"line-not-found\"") == std::string::npos) {
            continue;
        }
        const std::size_t from = line.find("\"data\":") + 7;
        data += line.substr(from, line.size() - 1 - from) + "\n";
    }
    const std::string report = ws.read("r.jsonl");
    EXPECT_EQ(data, report.substr(0, report.rfind("{\"summary\""))) << check.out;
}

// A table or an option kestrel would refuse ends the run with status 2 and
// a message naming the table's line; no file is touched.
// Fe II at 520 nm as a survey list holds it: two transitions within the
// tolerance, the first (10.93 eV) not the one measured (2.891 eV).
CatalogueLine fe2_line(double wavelength, double gflog, double e_ev, double ep_ev) {
    CatalogueLine line = iron_line(wavelength, 26.01);
    line.gflog = gflog;
    line.e = rounded(e_ev * 8065.543937, 3);
    line.ep = rounded(ep_ev * 8065.543937, 3);
    return line;
}
const CatalogueLine fe2_first = fe2_line(520.0000, -1.236, 10.93, 12.86);
const CatalogueLine fe2_measured = fe2_line(520.0010, -3.570, 2.891, 4.82);

void write_two_transitions(const Workspace& ws) {
    write_empty_catalogue(ws);
    ws.write("fort.16", catalogue({iron_line(500.2), fe2_first, fe2_measured}));
}

// The JSON objects of a report, or of the line findings' data, by table line.
std::map<std::string, std::string> line_objects(const std::string& json_lines, bool findings) {
    std::map<std::string, std::string> objects;
    for (std::size_t at = 0, end; (end = json_lines.find('\n', at)) != std::string::npos;
         at = end + 1) {
        std::string line = json_lines.substr(at, end - at);
        if (findings) {
            if (line.find("\"kind\":\"line-found\"") == std::string::npos &&
                line.find("\"kind\":\"line-not-found\"") == std::string::npos) {
                continue;
            }
            line = line.substr(line.find("\"data\":") + 7);
            line.pop_back();  // the finding's closing brace
        }
        const std::size_t number = line.find("\"line\":");
        if (!line.starts_with("{\"version\"") || number == std::string::npos) continue;
        objects[line.substr(number + 7, line.find(',', number) - number - 7)] = line;
    }
    return objects;
}

// A row's ep chooses the transition; a row without one, in a window that
// leaves the measured line in doubt, is left out, or with --take-first
// takes the first match as the dialogue does; a row whose ep no transition
// has is left out. The saved line file holds the record chosen, and a
// replay gives it back. kestrel-check --lines tells each line as the
// report does, member for member.
TEST(BatchSession, TheRowsEpChoosesTheTransitionAmbiguousLinesAreLeftOut) {
    const std::string table =
        "wavelength,width,code,ep\n"
        "520.0005,5.5,26.01,2.891\n"
        "520.0005,4.0,26.01,\n"
        "520.0005,3.0,26.01,7.5\n"
        "500.2,12.5,26.00,\n";
    Workspace ws;
    write_two_transitions(ws);
    ws.write("t.txt", table);
    const std::vector<std::string> options = {"--section", "AVER"};
    std::vector<std::string> arguments = {"--lines", "t.txt",    "--star",
                                          "Sun",     "--report", "r.jsonl"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult run = run_batch(ws, arguments);
    EXPECT_EQ(run.exit_status, 3) << run.err;
    EXPECT_EQ(run.err,
              "kestrel: t.txt:3: 520.0005 4.0 26.01 is found among transitions of its window none "
              "clearly the one measured (give its ep, or --take-first to take the first match): "
              "left out of the deck\n"
              "kestrel: t.txt:4: 520.0005 3.0 26.01 is found, but no transition of its window has "
              "a lower level within 0.020 eV of its ep 7.500 eV: left out of the deck\n");
    const std::map<std::string, std::string> reported = line_objects(ws.read("r.jsonl"), false);
    ASSERT_EQ(reported.size(), 4u) << ws.read("r.jsonl");
    const std::string transitions =
        "\"transitions\":[{\"file\":\"fort.16\",\"line\":2,\"wavelength\":520.0000,"
        "\"e_low_ev\":10.930,\"summed_gflog\":-1.536,\"strength\":-12.553,\"taken\":%s},"
        "{\"file\":\"fort.16\",\"line\":3,\"wavelength\":520.0010,\"e_low_ev\":2.891,"
        "\"summed_gflog\":-3.870,\"strength\":-6.784,\"taken\":%s}]";
    const auto with = [&](const char* first, const char* second) {
        std::string text = transitions;
        text.replace(text.find("%s"), 2, first);
        text.replace(text.find("%s"), 2, second);
        return text;
    };
    EXPECT_NE(reported.at("2").find("\"found\":true,\"record\":{\"file\":\"fort.16\",\"line\":3,"),
              std::string::npos)
        << reported.at("2");
    EXPECT_TRUE(reported.at("2").ends_with("\"ep\":2.891,\"loggf\":null,\"ambiguous\":true," +
                                           with("false", "true") +
                                           ",\"chosen_by\":\"ep\",\"field_overflow\":[]}"))
        << reported.at("2");
    EXPECT_NE(reported.at("3").find("\"found\":false,\"record\":null,\"candidates\":2,"),
              std::string::npos);
    EXPECT_NE(reported.at("3").find("\"why\":\"ambiguous\""), std::string::npos);
    EXPECT_TRUE(reported.at("3").ends_with("\"ambiguous\":true," + with("false", "false") +
                                           ",\"chosen_by\":null,\"field_overflow\":[]}"))
        << reported.at("3");
    EXPECT_NE(reported.at("4").find("\"why\":\"ep-mismatch\""), std::string::npos);
    EXPECT_NE(ws.read("r.jsonl").find("\"lines_left_out\":{\"ambiguous\":1,\"ep-mismatch\":1},"
                                      "\"ambiguous\":3}"),
              std::string::npos)
        << ws.read("r.jsonl");
    // The deck and the saved line file hold the record chosen.
    const std::string chosen_cards = line_data_cards(fe2_measured, 152);
    EXPECT_NE(ws.read("fort.1").find(header_card(5.5, 520.0005, "Sun") + chosen_cards),
              std::string::npos)
        << ws.read("fort.1");
    EXPECT_EQ(ws.read("inplines.dat"), card("AVER") +
                                           saved_entry(520.0005, 5.5, fe2_measured, 152) +
                                           saved_entry(500.2, 12.5, iron_line(500.2), 151));

    // kestrel-check --lines: each line as the report tells it.
    ws.use_binary(KESTREL_CHECK_BINARY);
    std::vector<std::string> check = {"--format=json", "--lines", "t.txt"};
    check.insert(check.end(), options.begin(), options.end());
    const RunResult checked = run_batch(ws, check);
    EXPECT_EQ(checked.exit_status, 1);
    EXPECT_EQ(line_objects(checked.out, true), reported) << checked.out;
    EXPECT_NE(checked.out.find("\"kind\":\"ambiguous-transition\""), std::string::npos);

    // A replay gives the record chosen back, without the catalogue.
    Workspace replay;
    write_empty_catalogue(replay);
    replay.write("inplines.dat", saved_entry(520.0005, 5.5, fe2_measured, 152));
    const RunResult replayed = replay.run(vtur_block("1") + to_short_end);
    EXPECT_EQ(replayed.exit_status, 0) << replayed.err;
    EXPECT_NE(replay.read("fort.1").find(" -3.570 "), std::string::npos) << replay.read("fort.1");

    // --take-first: the first match, as the dialogue takes it.
    Workspace first;
    write_two_transitions(first);
    first.write("t.txt", "wavelength,width,code,ep\n520.0005,4.0,26.01,\n");
    const RunResult taken = run_batch(first, {"--lines", "t.txt", "--star", "Sun", "--report",
                                              "r.jsonl", "--section", "AVER", "--take-first"});
    EXPECT_EQ(taken.exit_status, 0) << taken.err;
    EXPECT_NE(first.read("r.jsonl").find("\"ambiguous\":true," + with("true", "false") +
                                         ",\"chosen_by\":\"take-first\",\"field_overflow\":[]}"),
              std::string::npos)
        << first.read("r.jsonl");
    Workspace dialogue;
    write_two_transitions(dialogue);
    const RunResult typed = dialogue.run("Sun\n0\n0\n1\n1\n520.0005\n4.0\n26.01\n0\n0\n0\n0\n1\n");
    EXPECT_EQ(typed.exit_status, 0) << typed.err;
    EXPECT_EQ(first.read("fort.1"), dialogue.read("fort.1"));
    EXPECT_EQ(first.read("inplines.dat"), dialogue.read("inplines.dat"));
}

// The record taken holds a value its deck card cannot write: the deck
// holds asterisks, as the dialogue's, and the report names the field.
TEST(BatchSession, TheReportNamesAFieldTheDeckCannotWrite) {
    Workspace ws;
    write_empty_catalogue(ws);
    std::string wide = iron_line(500.2).record();
    wide.replace(92, 6, "1234.5");  // GAMMAW, columns 93-98
    ws.write("fort.16", wide + "\n");
    ws.write("t.txt", "AVER\n500.2 12.5 26.00\n");
    const RunResult run = run_batch(ws, {"--lines", "t.txt", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(ws.read("fort.1").find(" 8.00 -5.00******K88"), std::string::npos)
        << ws.read("fort.1");
    EXPECT_NE(ws.read("r.jsonl").find("\"chosen_by\":\"first\",\"field_overflow\":[\"GAMMAW\"]}"),
              std::string::npos)
        << ws.read("r.jsonl");
}

// The summary says the model's layout once, as kestrel-check --model does:
// the deck's, with its TEFF; or another, with the records the copy cuts.
TEST(BatchSession, TheSummaryTellsTheModelsLayout) {
    Workspace ws;
    write_batch_catalogue(ws);
    ws.write("t.txt", "AVER\n500.2 12.5 26.00\n");
    ws.write("other.dat", "KURUCZ MODEL\n" + std::string(79, '1') + " 2.5\n");
    const RunResult run =
        run_batch(ws, {"--lines", "t.txt", "--model", "model.dat", "--report", "r.jsonl"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(ws.read("r.jsonl").find(
                  "\"ambiguous\":0,\"model_layout\":{\"file\":\"model.dat\",\"line\":1,"
                  "\"column\":null,\"severity\":\"note\",\"kind\":\"model-layout\","
                  "\"message\":\"in the deck's model layout: TEFF 5777, GRAVITY 4.44 (theta "
                  "0.872 for the strengths of lines)\",\"data\":{\"layout\":\"deck\","
                  "\"long_records\":0,\"teff\":5777}}}"),
              std::string::npos)
        << ws.read("r.jsonl");
    Workspace other;
    write_batch_catalogue(other);
    other.write("t.txt", "AVER\n500.2 12.5 26.00\n");
    other.write("other.dat", "KURUCZ MODEL\n" + std::string(79, '1') + " 2.5\n");
    run_batch(other, {"--lines", "t.txt", "--model", "other.dat", "--report", "r.jsonl"});
    EXPECT_NE(other.read("r.jsonl").find("\"model_layout\":{\"file\":\"other.dat\",\"line\":2,"
                                         "\"column\":81,\"severity\":\"warning\""),
              std::string::npos)
        << other.read("r.jsonl");
    EXPECT_NE(other.read("r.jsonl").find("\"data\":{\"layout\":\"other\",\"long_records\":1}}}"),
              std::string::npos);
}

TEST(BatchSession, ARefusedTableTouchesNoFile) {
    struct Case {
        const char* table;
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {"AVER\nPROF\n", {}, "t.txt:2:1: error: PROF after AVER"},
        {"CURV 3 -7.5 0.5\nCURV 3 -7.5 0.5\n", {}, "t.txt:2:1: error: CURV after CURV"},
        {"500.2 12.5 26.00\n", {}, "t.txt:1:1: error: a line before any section header"},
        {"PROF\n500.2 26.00\n", {}, "t.txt:2:1: error: expected \"wavelength width code\""},
        {"PROF\n50x0.2 12.5 26.00\n", {}, "t.txt:2:1: error: \"50x0.2\" at the wavelength prompt"},
        {"PROF\n500.2 12.5 Xx\n", {}, "t.txt:2:12: error: \"Xx\" at the code prompt"},
        {"CURV 3 -7.5\n", {}, "t.txt:1:1: error: expected \"CURV nablog fminlog dablog\""},
        {"PROF\n500.2 7,43 26.00\n", {}, "t.txt:2:7: error: \"7,43\" has a decimal comma"},
        {"wave ew ion\n500.2 1 26.1\n", {}, "the table has no section header"},
        {"PROF\n", {"--velocities", "1,2,3,4"}, "--velocities: at most 3 values"},
        {"PROF\n", {"--replay"}, "--replay needs --velocities"},
        {"PROF\n", {"--colour"}, "unrecognized argument '--colour'"},
        // Each option one value, checked as its question reads it.
        {"PROF\n",
         {"--velocities", "1.0 2.0,3.0"},
         "--velocities: \"1.0 2.0\" is not a plain number"},
        {"PROF\n", {"--velocities", "2*1.0,1.5"}, "--velocities: \"2*1.0\" is not a plain number"},
        {"PROF\n", {"--velocities", "1.0/,2.0"}, "--velocities: \"1.0/\" is not a plain number"},
        {"PROF\n", {"--velocities", "1.0,,2.0"}, "--velocities: an empty value"},
        {"PROF\n", {"--velocities", ",1.0"}, "--velocities: an empty value"},
        {"PROF\n", {"--velocities", "1.0,"}, "--velocities: an empty value"},
        {"PROF\n", {"--velocities", ""}, "--velocities: an empty value"},
        {"PROF\n", {"--velocities", " 1.0"}, "--velocities: \" 1.0\" is not a plain number"},
        {"PROF\n", {"--velocities", "1.0\t"}, "--velocities: \"1.0\\t\" is not a plain number"},
        {"PROF\n", {"--velocities", "1.0e"}, "--velocities: \"1.0e\" at the velocities prompt"},
        {"PROF\n", {"--velocities", "nan"}, "--velocities: \"nan\" is not a plain number"},
        {"PROF\n",
         {"--velocities", "1,2", "--velocities", "3"},
         "option '--velocities' given twice"},
        {"PROF\n", {"--star", "a", "--star", "b"}, "option '--star' given twice"},
        {"PROF\n", {"--star", "Sun\r"}, "--star: a name of one line"},
        {"PROF\n", {"--star", "Sun\nVega"}, "--star: a name of one line"},
        {"PROF\n", {"--model", "m.dat\nx"}, "--model: a name of one line"},
        {"PROF\n", {"--model", "m.dat\r"}, "--model: a name of one line"},
        {"PROF\n", {"--model", ""}, "--model: a file name is needed"},
        {"PROF\n", {"--model", "   "}, "--model: a file name is needed"},
        {"PROF\n", {"--model", std::string(81, 'm')}, "--model: at most 80 characters"},
        {"PROF\n", {"--model", "a", "--model", "b"}, "option '--model' given twice"},
    };
    for (const Case& c : cases) {
        Workspace ws;
        write_batch_catalogue(ws);
        ws.write("t.txt", c.table);
        std::vector<std::string> arguments = {"--lines", "t.txt"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const RunResult run = run_batch(ws, arguments);
        EXPECT_EQ(run.exit_status, 2) << c.table << c.message;
        EXPECT_TRUE(run.err.starts_with(std::string("kestrel: ") + c.message)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(ws.exists("fort.1")) << c.table;
        EXPECT_FALSE(ws.exists("inplines.dat")) << c.table;
    }
}

// What the batch session says of its table shows every byte safely,
// escaped as kestrel-check escapes it: an escape sequence, a bell or a NUL
// in a row or in the table's name never reaches the terminal as it is, nor
// cuts a message short.
TEST(BatchSession, WordsFromTheTableAreEscapedAsTheCheckerEscapesThem) {
    Workspace ws;
    write_batch_catalogue(ws);
    const std::string name = "t\x1b[2J.txt";
    ws.write(name, std::string("PROF\n500.2 12.5 2\x1b]0;x\x07") + '\0' + "y\n");
    RunResult run = run_batch(ws, {"--lines", name});
    EXPECT_EQ(run.exit_status, 2);
    ws.use_binary(KESTREL_CHECK_BINARY);
    ws.use_arguments({"--lines", name});
    const RunResult check = ws.run("");
    const std::string told = check.out.substr(0, check.out.find('\n') + 1);
    EXPECT_TRUE(told.starts_with("t\\033[2J.txt:2:12: error: \"2\\033]0;x\\007\\000y\"")) << told;
    EXPECT_EQ(run.err, "kestrel: " + told);

    ws.write(name, "PROF\n999.5 12.5 26.00\n");
    ws.use_binary(KESTREL_BINARY);
    run = run_batch(ws, {"--lines", name});
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_TRUE(run.err.starts_with("kestrel: t\\033[2J.txt:2: 999.5 12.5 26.00 ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\x1b'), 0) << run.err;
}

// Velocities as they are given: the card holds exactly those values, of
// any plain form the question reads.
TEST(BatchSession, VelocitiesArePlainNumbersGivenAsTheyAre) {
    struct Case {
        const char* velocities;
        const char* card;
    };
    const Case cases[] = {
        {"1.5", "    1 1.50\n"},
        {"1.0,2.0,3.0", "    3 1.00 2.00 3.00\n"},
        {"+1,-2.5", "    2 1.00-2.50\n"},
        {"1e0,2D0,.5", "    3 1.00 2.00 0.50\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velocities);
        Workspace ws;
        write_batch_catalogue(ws);
        ws.write("t.txt", "PROF\n");
        const RunResult run = run_batch(ws, {"--lines", "t.txt", "--velocities", c.velocities});
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_TRUE(ws.read("fort.1").starts_with(card("VTUR") + c.card)) << ws.read("fort.1");
    }
}

// --lines only counts first: anywhere else, the arguments are ignored as
// ever and the dialogue runs.
TEST(BatchSession, OnlyFirstOnTheCommandLine) {
    Workspace ws;
    write_catalogue_with_found_line(ws);
    // The table named here is not written, and it makes no difference, since the dialogue does not
    // open it.
    ws.use_arguments({"--star", "x", "--lines", "t.txt"});
    const RunResult run = ws.run(vtur_block() + found_line_answers + to_short_end);
    EXPECT_EQ(run.exit_status, 0);
    // The deck comes wholly from the typed answers.
    EXPECT_EQ(ws.read("fort.1"), vtur_cards + found_line_cards + short_ending());
}

}  // namespace
}  // namespace kestrel::testing
