// One read of a band file for many lines keeps where each line's record
// stands, and the record read again from there is the record the read
// took, whatever its shape; a place that no longer holds it is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kestrel/band_reads.h"
#include "rules/catalogue.h"

namespace kestrel::front {

using namespace rules;
namespace {

// A whole record from the catalogue's layout, every field given.
std::string record_text(float wavelength, const char* other1) {
    line_catalogue::Line line;
    line.WL = wavelength;
    line.GFLOG = -1.234f;
    line.CODE = 26.00f;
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

}  // namespace
}  // namespace kestrel::front
