// kestrel-check and kestrel agree: faults are planted at random in
// generated catalogue files and saved line files, kestrel runs on them (a
// typed line that matches nothing reads the whole band file; a replay reads
// the whole saved line file) and kestrel-check runs on the same files. The
// checker finds an error exactly when kestrel ends with a report, with the
// same report number, and its first error names the record kestrel stopped
// at. Lookups agree too: the checker finds a line exactly when kestrel
// does, and gives the cards kestrel writes. And a dry run of random answers
// files predicts how kestrel's session on them ends and what its deck holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

using Records = std::vector<std::string>;

std::string joined(const Records& records, std::size_t count) {
    std::string file;
    for (std::size_t r = 0; r < count && r < records.size(); ++r)
        file += records[r] + "\n";
    return file;
}

// A random catalogue line of band 15, with codes from a short list so that
// typed lines meet other codes nearby.
CatalogueLine random_line(std::mt19937& rng, double wavelength) {
    const double codes[] = {26.00, 26.01, 22.00, 8.00};
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    return {.wl = wavelength,
            .gflog = -5 + 5 * unit(rng),
            .code = codes[rng() % 4],
            .e = 40000 * unit(rng),
            .xj = static_cast<double>(rng() % 9) / 2,
            .label = "a5D",
            .ep = 60000 * unit(rng),
            .xjp = static_cast<double>(rng() % 9) / 2,
            .labelp = "z5F",
            .gammar = 8 * unit(rng),
            .gammas = -6 * unit(rng),
            .gammaw = -7 * unit(rng),
            .ref = "K88",
            .nblo = static_cast<int>(rng() % 10),
            .iso1 = static_cast<int>(rng() % 60),
            .x1 = -unit(rng),
            .lande = static_cast<int>(rng() % 3000),
            .alpha = unit(rng)};
}

// Sorted wavelengths, some of them close together: a repeat, or about two
// thirds of the tolerance or twice that above the one before.
Records random_catalogue(std::mt19937& rng, std::size_t count) {
    const double close = rounded(tolerance * 0.65, 4);
    Records records;
    double wavelength = 400.0 + std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    for (std::size_t r = 0; r < count; ++r) {
        wavelength += (rng() % 3 == 0) ? close * static_cast<double>(rng() % 3) : 2.5;
        records.push_back(random_line(rng, wavelength).record());
    }
    return records;
}

// One random fault in a record: some are faults by kestrel's rules, some
// are not (blanks and digits are welcome in a numeric field).
void plant(std::mt19937& rng, std::string& record) {
    const std::string characters = "x.-+EeD *,/1\t";
    const std::size_t column = rng() % (record.size() + 1);
    switch (rng() % 6) {
        case 0:
            if (column < record.size()) record[column] = characters[rng() % characters.size()];
            break;
        case 1:
            if (column < record.size()) record.erase(column, 1);
            break;
        case 2: record.insert(column, 1, characters[rng() % characters.size()]); break;
        case 3: record.resize(column); break;
        case 4: record.clear(); break;
        default: record.insert(column, "\r"); break;
    }
}

// The first line of the checker's output that is an error, or "".
std::string first_error(const std::string& out) {
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        if (line.find(": error: ") != std::string::npos) return line;
        at = end + 1;
    }
    return "";
}

struct KestrelRun {
    int status;
    std::string deck;
};

// kestrel in a fresh workspace with the band file and saved line file given.
KestrelRun run_kestrel(const std::string& band15, const std::string& saved,
                       const std::string& answers) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.15", band15);
    ws.write("model.dat", "");
    ws.write("0", "");  // the model file too, when a line is not found (see lookup_answers)
    if (!saved.empty()) ws.write("inplines.dat", saved);
    const RunResult run = ws.run(answers);
    return {run.exit_status, ws.exists("fort.1") ? ws.read("fort.1") : ""};
}

// kestrel-check in a fresh workspace with the same files.
RunResult run_check(const std::string& band15, const std::string& saved,
                    std::vector<std::string> arguments = {}) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("fort.15", band15);
    if (!saved.empty()) ws.write("inplines.dat", saved);
    ws.use_binary(KESTREL_CHECK_BINARY);
    ws.use_arguments(std::move(arguments));
    return ws.run("");
}

// The smallest number of leading records of `records` on which
// `ends_with_report` holds: the record kestrel stopped at.
template <class Ends>
std::size_t stopping_record(const Records& records, Ends&& ends_with_report) {
    std::size_t low = 1;
    std::size_t high = records.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (ends_with_report(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// A PROF section with one line entry. After a line that is not found the
// model file prompt comes at once and takes the next answer, "0", as the
// model file's name; after a found line, "0" is the no at the next LINE
// question, and the model file prompt comes later.
std::string lookup_answers(const std::string& wavelength, const std::string& code) {
    return "Sun\n0\n1\n1\n" + wavelength + "\n10\n" + code + "\n0\n0\n0\n1\nmodel.dat\n";
}

const std::string no_match = lookup_answers("450.00005", "99.99");

// The band file of one seed: `count` random records, `faults` of them with
// a fault planted.
Records seeded_catalogue(std::mt19937& rng, std::size_t count, unsigned faults) {
    Records records = random_catalogue(rng, count);
    for (unsigned fault = 0; fault < faults; ++fault)
        plant(rng, records[rng() % count]);
    return records;
}

TEST(Agreement, UnreadableCatalogueRecords) {
    int reports = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const Records records = seeded_catalogue(rng, 30, 1 + seed % 3);
        const std::string band = joined(records, records.size());

        const KestrelRun kestrel = run_kestrel(band, "", no_match);
        const RunResult check = run_check(band, "");
        const std::string error = first_error(check.out);
        ASSERT_TRUE(kestrel.status == 0 || kestrel.status == 64) << kestrel.status;
        EXPECT_EQ(kestrel.status == 64, !error.empty()) << check.out;
        EXPECT_EQ(check.exit_status, kestrel.status == 0 ? 0 : 1) << check.out;
        if (kestrel.status != 64 || error.empty()) continue;
        ++reports;
        EXPECT_NE(error.find("report 64"), std::string::npos) << error;
        const std::size_t stopped = stopping_record(records, [&](std::size_t count) {
            return run_kestrel(joined(records, count), "", no_match).status == 64;
        });
        EXPECT_TRUE(error.starts_with("fort.15:" + std::to_string(stopped) + ":")) << error;
    }
    EXPECT_GT(reports, 10);  // the planted faults are mostly refused
}

TEST(Agreement, LookupsFindTheSameRecord) {
    int found = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const Records records = seeded_catalogue(rng, 20, seed % 3 == 0 ? 1 : 0);
        const std::string band = joined(records, records.size());
        for (int typed = 0; typed < 4; ++typed) {
            // Near a record: on it, inside or just outside the tolerance.
            const std::string& near = records[rng() % records.size()];
            // (a step is 0.0001 nm, the catalogue's last decimal)
            const double offsets[] = {0.0, tolerance * 3 / 4, -(tolerance - 0.0001),
                                      tolerance + 0.0001, tolerance + 0.00001};
            char wavelength[32];
            std::snprintf(wavelength, sizeof wavelength, "%.5f",
                          std::atof(near.substr(0, 11).c_str()) + offsets[rng() % 5]);
            const std::string code = rng() % 2 == 0 ? near.substr(18, 6) : "26.01";
            SCOPED_TRACE(std::string(wavelength) + " " + code);

            const KestrelRun kestrel = run_kestrel(band, "", lookup_answers(wavelength, code));
            const RunResult check = run_check(band, "", {"--cards", wavelength, code});
            const std::string header_end = "Sun" + std::string(53, ' ') + "\n";
            const std::size_t after_header = kestrel.deck.find(header_end);
            ASSERT_NE(after_header, std::string::npos) << kestrel.deck;
            const std::string after = kestrel.deck.substr(after_header + header_end.size());
            const bool kestrel_found = kestrel.status == 0 && !after.starts_with("END ");
            EXPECT_EQ(check.exit_status, kestrel_found ? 0 : 1) << check.out;
            if (kestrel.status == 64) {
                EXPECT_NE(first_error(check.out).find("report 64"), std::string::npos) << check.out;
            }
            if (!kestrel_found) continue;
            ++found;
            // The two line-data cards, as the checker quotes them.
            const std::string first = after.substr(0, after.find('\n'));
            const std::string second = after.substr(
                first.size() + 1, after.find('\n', first.size() + 1) - first.size() - 1);
            EXPECT_NE(check.out.find("note: \"" + first + "\"\n"), std::string::npos) << check.out;
            EXPECT_NE(check.out.find("note: \"" + second + "\"\n"), std::string::npos) << check.out;
        }
    }
    EXPECT_GT(found, 10);
}

// Saved entries of random lines, with faults: a record dropped, the file
// cut short, a value replaced, a not-found line's three records, a section
// card.
TEST(Agreement, SavedLineFilesEndTheReplayAlike) {
    const std::string answers = "Vega\n1\n0\n\n1\n0\n0\n0\n0\n1\nmodel.dat\n";
    int reports = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::string text;
        for (int e = 0; e < 4; ++e) {
            const CatalogueLine line = random_line(rng, 400.0 + 10.0 * e);
            text += saved_entry(line.wl, 5.0 + e, line, 151);
            if (rng() % 4 == 0) text += "AVER\n";
        }
        Records records;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            records.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        const std::size_t r = rng() % records.size();
        switch (seed % 5) {
            case 0: records.erase(records.begin() + static_cast<long>(r)); break;
            case 1: records.resize(r + 1); break;
            case 2: records[r] = rng() % 2 ? " **********" : "  12.3x"; break;
            case 3:
                records.insert(records.begin() + static_cast<long>(r),
                               {"LINE", "   600.0000", "    10.0000"});
                break;
            default:
                records.insert(records.begin() + static_cast<long>(r), card("PROF").substr(0, 80));
                break;
        }
        const std::string saved = joined(records, records.size());

        const KestrelRun kestrel = run_kestrel("", saved, answers);
        const RunResult check = run_check("", saved);
        const std::string error = first_error(check.out);
        EXPECT_EQ(kestrel.status != 0, !error.empty()) << kestrel.status << "\n" << check.out;
        if (kestrel.status == 0 || error.empty()) continue;
        ++reports;
        EXPECT_NE(error.find("report " + std::to_string(kestrel.status)), std::string::npos)
            << error;
        EXPECT_TRUE(error.starts_with("inplines.dat:")) << error;
        if (kestrel.status != 64) continue;
        // The record kestrel stopped at: the fewest leading records that
        // still end with report 64 (fewer end the file inside an entry).
        const std::size_t stopped = stopping_record(records, [&](std::size_t count) {
            return run_kestrel("", joined(records, count), answers).status == 64;
        });
        // The checker names the bad value, or the entry that lacks records
        // before the keyword that stopped kestrel.
        const std::size_t line = std::stoul(error.substr(error.find(':') + 1));
        EXPECT_LE(line, stopped) << error;
        EXPECT_TRUE(line == stopped ||
                    error.find("-" + std::to_string(stopped - 1) + " has") != std::string::npos)
            << error << " stopped at " << stopped;
    }
    EXPECT_GT(reports, 10);
}

// ---- Special files -----------------------------------------------------------

namespace fs = std::filesystem;

// Devices, FIFOs, a sparse file, links and one file under two names, each
// where kestrel meets it. The checker reads nothing that is not a regular
// file, and has an error whenever kestrel would not end with 0: with the
// same report number wherever the file is a regular file.
struct SpecialFile {
    const char* name;
    std::function<void(Workspace&)> prepare;
    bool regular;  // the file kestrel stops at is a regular file (or none yet)
};

class SpecialFiles : public ::testing::TestWithParam<SpecialFile> {};

// A replay, PROF yes (the first saved record), and a line at 650 nm looked
// up in fort.17; it is not found, so the model file prompt comes next.
const std::string special_answers = "Sun\n1\n1\n1.5\n1\n0\n1\n1\n650.0\n10\n26.00\nmodel.dat\n";

void prepare_special(Workspace& ws, const SpecialFile& c) {
    write_empty_catalogue(ws);
    ws.write("model.dat", "");
    c.prepare(ws);
}

TEST_P(SpecialFiles, TheCheckerHasAnErrorWheneverKestrelStops) {
    const SpecialFile& c = GetParam();
    const SystemDevicesHeld devices;  // some rows give kestrel /dev/zero or /dev/full
    Workspace session;
    prepare_special(session, c);
    const RunResult kestrel = session.run(special_answers);

    Workspace checked;
    prepare_special(checked, c);
    checked.use_binary(KESTREL_CHECK_BINARY);
    const RunResult check = checked.run("");
    const std::string error = first_error(check.out);
    EXPECT_EQ(check.exit_status, kestrel.exit_status == 0 ? 0 : 1) << kestrel.err << check.out;
    EXPECT_EQ(error.empty(), kestrel.exit_status == 0) << kestrel.err << check.out;
    if (c.regular && kestrel.exit_status != 0) {
        EXPECT_TRUE(std::regex_search(
            error, std::regex("report " + std::to_string(kestrel.exit_status) + "\\b")))
            << kestrel.err << error;
    }
}

void link_to(Workspace& ws, const char* target, const char* name) {
    fs::remove(ws.path(name));
    fs::create_symlink(target, ws.path(name));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SpecialFiles,
    ::testing::Values(
        SpecialFile{"CatalogueFileIsDevZero",
                    [](Workspace& ws) { link_to(ws, "/dev/zero", "fort.17"); }, false},
        SpecialFile{"CatalogueFileIsDevUrandom",
                    [](Workspace& ws) { link_to(ws, "/dev/urandom", "fort.17"); }, false},
        // A line longer than 2^31 - 1 characters, without the disk space.
        SpecialFile{"SparseCatalogueFileWithAnEndlessLine",
                    [](Workspace& ws) {
                        ws.write("fort.17", "");
                        fs::resize_file(ws.path("fort.17"), (1ull << 31) + 16);
                        const int fd = ::open(ws.path("fort.17").c_str(), O_WRONLY | O_APPEND);
                        const std::string line = "\n" + iron_line(650.0).record() + "\n";
                        EXPECT_EQ(::write(fd, line.data(), line.size()),
                                  static_cast<ssize_t>(line.size()));
                        ::close(fd);
                    },
                    true},
        SpecialFile{"SavedLineFileIsDevFull",
                    [](Workspace& ws) { link_to(ws, "/dev/full", "inplines.dat"); }, false},
        SpecialFile{"SavedLineFileIsDevZero",
                    [](Workspace& ws) { link_to(ws, "/dev/zero", "inplines.dat"); }, false},
        SpecialFile{"SavedLineFileIsAFifo",
                    [](Workspace& ws) { ::mkfifo(ws.path("inplines.dat").c_str(), 0600); }, false},
        SpecialFile{"SavedLineFileLinksIntoNoDirectory",
                    [](Workspace& ws) { link_to(ws, "nowhere/inplines.dat", "inplines.dat"); },
                    true},
        SpecialFile{"DeckIsTheSavedLineFileNotYetMade",
                    [](Workspace& ws) { ws.set_env("FORT1", "inplines.dat"); }, true},
        SpecialFile{"CatalogueFileIsTheSavedLineFileNotYetMade",
                    [](Workspace& ws) { ws.set_env("FORT15", "inplines.dat"); }, true},
        SpecialFile{"DeckIsACatalogueFileNotYetMade",
                    [](Workspace& ws) {
                        fs::remove(ws.path("fort.15"));
                        ws.set_env("FORT1", "fort.15");
                    },
                    true},
        SpecialFile{"CatalogueFileIsTheBackup",
                    [](Workspace& ws) {
                        ws.write("inplines.dat~", "");
                        ws.set_env("FORT17", "inplines.dat~");
                    },
                    true},
        SpecialFile{"DeckIsTheTranscript",
                    [](Workspace& ws) { ws.set_env("FORT1", "kestrel-answers.txt"); }, true},
        SpecialFile{"OneCatalogueFileUnderTwoNames",
                    [](Workspace& ws) {
                        fs::remove(ws.path("fort.17"));
                        fs::create_hard_link(ws.path("fort.16"), ws.path("fort.17"));
                    },
                    true}),
    RowName());

// A FIFO given as a catalogue file or as the model is never opened: the
// writer waiting on it is neither woken nor killed by the checker.
TEST(SpecialFiles, AFifoIsNeverOpened) {
    Workspace ws;
    write_empty_catalogue(ws);
    fs::remove(ws.path("fort.17"));
    ASSERT_EQ(::mkfifo(ws.path("fort.17").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(ws.path("model.fifo").c_str(), 0600), 0);
    std::atomic<int> opened{0};
    const auto writer = [&opened](fs::path fifo) {
        return std::thread([&opened, fifo] {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
            ++opened;
            if (fd >= 0) ::close(fd);
        });
    };
    std::thread catalogue_writer = writer(ws.path("fort.17"));
    std::thread model_writer = writer(ws.path("model.fifo"));
    ws.use_binary(KESTREL_CHECK_BINARY);
    ws.use_arguments({"--model", "model.fifo"});
    const RunResult check = ws.run("");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(opened.load(), 0);
    EXPECT_EQ(check.exit_status, 1) << check.out;
    EXPECT_NE(check.out.find("fort.17: error: a FIFO, not a file: it is not opened here"),
              std::string::npos)
        << check.out;
    // Let the writers go.
    for (const char* name : {"fort.17", "model.fifo"}) {
        const int fd = ::open(ws.path(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fd >= 0) ::close(fd);
    }
    catalogue_writer.join();
    model_writer.join();
}

// A random answers file for a catalogue of `records`: a VTUR block, then
// PROF, AVER and CURV sections of a few lines each drawn from the
// catalogue, and the model; with slips planted (a typo, a decimal comma, a
// species written as a name, a line of no record, answers that end early).
std::string random_answers(std::mt19937& rng, const Records& records) {
    std::vector<std::string> answers = {"Star", "1", "2", "1.5 2.0", "0"};
    const auto add_lines = [&] {
        for (auto n = rng() % 3; n > 0; --n) {
            const std::string& record = records[rng() % records.size()];
            answers.insert(answers.end(), {"1", record.substr(0, 11), std::to_string(rng() % 40),
                                           record.substr(18, 6)});
        }
        answers.emplace_back("0");
    };
    add_lines();
    for (const char* section : {"PROF", "AVER", "CURV"}) {
        if (rng() % 2 == 0) {
            answers.emplace_back("0");
            continue;
        }
        answers.emplace_back("1");
        if (std::string(section) == "CURV") answers.emplace_back("8 -7.0 0.25");
        add_lines();
        if (std::string(section) == "AVER") answers.emplace_back("0");  // AVER asked again
    }
    answers.insert(answers.end(), {"1", "model.dat"});
    const char* slips[] = {"1x", "12,5", "0,62", "Fe II", "450.00005", "26.01 1", "", "3*"};
    for (auto slip = rng() % 3; slip > 0; --slip)
        answers[rng() % answers.size()] = slips[rng() % std::size(slips)];
    if (rng() % 4 == 0) answers.resize(rng() % answers.size());
    std::string text;
    for (const std::string& answer : answers)
        text += answer + "\n";
    return text;
}

// The sections of a deck with the LINE groups of each, before its first
// END card, as "PROF 2 AVER 0 ".
std::string sections_of(const std::string& deck) {
    std::string sections;
    int groups = -1;  // no section yet
    for (std::size_t at = 0; at < deck.size() && deck.compare(at, 4, "END ") != 0;) {
        const std::string word = deck.substr(at, 4);
        if (word == "VTUR" || word == "PROF" || word == "AVER" || word == "CURV") {
            if (groups >= 0) sections += std::to_string(groups) + " ";
            sections += word + " ";
            groups = 0;
        } else if (word == "LINE") {
            ++groups;
        }
        at = deck.find('\n', at) + 1;
        if (at == 0) break;
    }
    if (groups >= 0) sections += std::to_string(groups) + " ";
    return sections;
}

// The same, from the dry run's outline of the deck.
std::string sections_said(const std::string& outline) {
    std::string sections;
    const std::regex section("(VTUR|PROF|AVER|CURV) \\(([0-9]+) LINE group");
    for (std::sregex_iterator it(outline.begin(), outline.end(), section), end; it != end; ++it)
        sections += (*it)[1].str() + " " + (*it)[2].str() + " ";
    return sections;
}

TEST(Agreement, DryRunPredictsTheSessionsEndAndDeck) {
    int reports = 0;
    int normal_ends = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Now and then an unreadable record, which ends the lookups that reach it.
        const Records records = seeded_catalogue(rng, 20, seed % 4 == 0 ? 1 : 0);
        const std::string band = joined(records, records.size());
        const std::string answers = random_answers(rng, records);
        SCOPED_TRACE(answers);

        const KestrelRun kestrel = run_kestrel(band, "", answers);
        Workspace ws;
        write_empty_catalogue(ws);
        ws.write("fort.15", band);
        ws.write("model.dat", "");
        ws.write("0", "");
        ws.use_binary(KESTREL_CHECK_BINARY);
        ws.use_arguments({"--answers", "-"});
        const RunResult check = ws.run(answers);

        std::smatch said;
        if (kestrel.status == 0) {
            ++normal_ends;
            EXPECT_NE(check.out.find("the session ends here"), std::string::npos) << check.out;
            EXPECT_EQ(check.out.find("the session would end"), std::string::npos) << check.out;
        } else {
            ++reports;
            ASSERT_TRUE(std::regex_search(check.out, said,
                                          std::regex("would end (here )?with report ([0-9]+)")))
                << check.out;
            EXPECT_EQ(said[2].str(), std::to_string(kestrel.status)) << check.out;
        }
        const bool not_found = check.out.find(" not found, its LINE card") != std::string::npos;
        EXPECT_EQ(check.exit_status, kestrel.status == 0 && !not_found ? 0 : 1) << check.out;
        ASSERT_TRUE(std::regex_search(
            check.out, said, std::regex("the deck would hold ([0-9]+) cards? in all: (.*)")))
            << check.out;
        EXPECT_EQ(std::stoul(said[1].str()), static_cast<std::size_t>(std::count(
                                                 kestrel.deck.begin(), kestrel.deck.end(), '\n')))
            << check.out << kestrel.deck;
        EXPECT_EQ(sections_said(said[2].str()), sections_of(kestrel.deck))
            << check.out << kestrel.deck;
    }
    EXPECT_GT(reports, 5);
    EXPECT_GT(normal_ends, 5);
}

}  // namespace
}  // namespace kestrel::testing
