// One read of a band file for many lines keeps where each line's record
// stands, and the record read again from there is the record the read
// took, whatever its shape; a place that no longer holds it is refused.
// A batch session with a report reads each band file once, the slips'
// candidates of its lines with them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kestrel/band_reads.h"
#include "kestrel/batch_session.h"
#include "records/decimal_text.h"
#include "records/record_file.h"
#include "rules/air_vacuum.h"
#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"

namespace kestrel::front {

using namespace rules;
namespace {

// A whole record from the catalogue's layout, every field given.
std::string record_text(float wavelength, const char* other1, float code = 26.00f) {
    line_catalogue::Line line;
    line.WL = wavelength;
    line.GFLOG = -1.234f;
    line.CODE = code;
    line.E = 12345.678f;
    line.XJ = 2;
    line.LABEL = "a5D";
    line.EP = 32345.678f;
    line.XJP = 3;
    line.LABELP = "z5F";
    line.GAMMAR = 8;
    line.REF = "K88";
    line.ISO1 = 56;
    line.X1 = -0.1f;
    line.OTHER1 = other1;
    line.ALPHA = 0.25f;
    std::string text;
    std::apply(
        [&](const auto&... fields) {
            records::format_records([&](std::string_view r, bool) { text = r; },
                                    line_catalogue::record, fields...);
        },
        line_catalogue::fields_of(std::as_const(line)));
    return text;
}

class BandFile {
public:
    explicit BandFile(const std::string& text) {
        char name[] = "/tmp/kestrel-band-XXXXXX";
        const int fd = ::mkstemp(name);
        path_ = name;
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }
    ~BandFile() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Shape {
    float wavelength;
    std::string record;   // as the read takes it
    std::string in_file;  // as the file holds it
};

TEST(BandReads, TheRecordFoundIsReadAgainWhereItStands) {
    const std::string shorter = record_text(505.75f, "o1").substr(0, 98);
    const std::vector<Shape> shapes = {
        {500.2f, record_text(500.2f, "crlf"), record_text(500.2f, "crlf") + "\r\n"},
        {505.75f, shorter, shorter + "\n"},
        {510.5f, record_text(510.5f, "long") + std::string(300, '7'),
         record_text(510.5f, "long") + std::string(300, '7') + "\n"},
        {520.25f, record_text(520.25f, "cr") + "\r", record_text(520.25f, "cr") + "\r\r\n"},
        {555.5f, record_text(555.5f, "last"), record_text(555.5f, "last")},  // no line feed
    };
    // Records of another line first, so that the first shape runs over the
    // end of the reader's first block (256 KiB).
    const std::string filler = record_text(400.0f, "filler") + "\n";
    const std::size_t fillers = (256 * 1024 - 50) / filler.size();
    std::string text = filler.substr(0, filler.size() - 1) +
                       std::string(256 * 1024 - 50 - fillers * filler.size(), ' ') + "\n";
    for (std::size_t k = 1; k < fillers; ++k)
        text += filler;
    ASSERT_EQ(text.size(), 256u * 1024 - 50);
    for (const Shape& shape : shapes)
        text += shape.in_file;
    const BandFile band(text);
    for (const bool with_details : {false, true}) {
        std::vector<LineFound> found(shapes.size());
        std::vector<LineDetails> details(shapes.size());
        std::vector<LineFound*> lines;
        for (std::size_t i = shapes.size(); i-- > 0;) {  // in another order than the file's
            found[i].lookup.typed = {shapes[i].wavelength, 26.00f};
            if (with_details) found[i].details = &details[i];
            lines.push_back(&found[i]);
        }
        ASSERT_TRUE(read_band(band.path(), lines, {.components = with_details}));
        const int fd = ::open(band.path().c_str(), O_RDONLY);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            SCOPED_TRACE(shapes[i].wavelength);
            ASSERT_EQ(found[i].lookup.end, ScanEnd::found);
            EXPECT_EQ(found[i].lookup.counter, static_cast<std::int32_t>(fillers + i + 1));
            line_catalogue::Line again;
            ASSERT_TRUE(read_found_record(fd, found[i].record_at, found[i].lookup.typed, again));
            line_catalogue::Line expected;
            ASSERT_TRUE(line_catalogue::read_fields(shapes[i].record, expected));
            EXPECT_EQ(line_catalogue::fields_of(again), line_catalogue::fields_of(expected));
            if (with_details) {
                EXPECT_EQ(details[i].taken_wavelength, expected.WL);
                EXPECT_EQ(details[i].taken_gflog, expected.GFLOG);
                EXPECT_EQ(details[i].candidates, 1u);
            }
        }
        // Where another record stands, or past the file's end: not the record.
        line_catalogue::Line none;
        EXPECT_FALSE(read_found_record(fd, found[1].record_at, found[0].lookup.typed, none));
        EXPECT_FALSE(read_found_record(fd, text.size(), found[0].lookup.typed, none));
        EXPECT_FALSE(read_found_record(fd, found[0].record_at + 1, found[0].lookup.typed, none));
        ::close(fd);
    }
}

TEST(BandReads, ABatchSessionLooksItsSlipsCandidatesUpAsTheirOwnScans) {
    // 5105 is 510.5 typed in angstrom: the candidate lies in band 16, as
    // 500.2 does; its swapped reading (26.00 nm) in band 10, its air and
    // vacuum readings in band 18, the line's own.
    const std::string table = "AVER\n500.2 12.5 26.00\n5105 2.0 26.00\n";
    auto prepared = BatchSession::prepare({"--lines", "t.txt", "--report", "r.jsonl"}, &table);
    ASSERT_TRUE(std::holds_alternative<BatchSession>(prepared));
    BatchSession& session = std::get<BatchSession>(prepared);

    const BandFile empty("");
    // Band 16: the lines of 500.2 and 510.5, then two records in 510.5's
    // slip window, one of its code; then a record that does not convert,
    // before the record of 500.2 read as air.
    std::string unreadable = record_text(505.0f, "u");
    unreadable[3] = 'x';
    const auto as_air = static_cast<float>(std::stod(records::fixed(air_to_vacuum(500.2), 4)));
    const BandFile band16(record_text(500.2f, "a") + "\n" + record_text(510.5f, "b") + "\n" +
                          record_text(510.7f, "c", 26.01f) + "\n" + record_text(510.8f, "d") +
                          "\n" + unreadable + "\n" + record_text(as_air, "e") + "\n");
    std::vector<std::vector<int>> steps;
    std::vector<float> looked_up;
    while (!session.reads().empty()) {
        std::vector<bool> made;
        std::vector<int>& units = steps.emplace_back();
        for (const BandRead& read : session.reads()) {
            units.push_back(read.unit);
            const std::string& path = read.unit == 16 ? band16.path() : empty.path();
            made.push_back(read_band(path, read.lines, read.settings, read.candidates));
            if (read.unit != 16) continue;
            // Each candidate's lookup ends as its own scan of the file would.
            for (const CandidateFound* candidate : read.candidates) {
                SCOPED_TRACE(candidate->lookup.typed.wavelength);
                records::RecordFile in;
                ASSERT_TRUE(in.open(band16.path()));
                line_catalogue::Line line;
                std::int32_t counter = 0;
                EXPECT_EQ(candidate->lookup.end,
                          scan_catalogue(in, candidate->lookup.typed, line, counter));
                EXPECT_EQ(candidate->lookup.counter, counter);
                if (candidate->lookup.typed.wavelength == 510.5f) {
                    EXPECT_EQ(candidate->lookup.end, ScanEnd::found);
                    EXPECT_EQ(candidate->code_nearby, 2u);
                }
                if (candidate->lookup.typed.wavelength == as_air) {
                    EXPECT_EQ(candidate->lookup.end, ScanEnd::unreadable);
                    EXPECT_EQ(candidate->code_nearby, 2u);  // 500.2 and itself
                }
                looked_up.push_back(candidate->lookup.typed.wavelength);
            }
        }
        session.reads_made(made);
    }
    EXPECT_NE(std::find(looked_up.begin(), looked_up.end(), 510.5f), looked_up.end());
    EXPECT_EQ(std::find(looked_up.begin(), looked_up.end(), as_air), looked_up.end());
    EXPECT_EQ(steps, (std::vector<std::vector<int>>{{16, 18}, {10, 16, 18}}));
    const BatchCounts counts = session.counts();
    EXPECT_EQ(counts.found, 1u);
    EXPECT_EQ(counts.left_out, (std::map<std::string, std::uint64_t>{{"no-record", 1}}));
}

}  // namespace
}  // namespace kestrel::front
