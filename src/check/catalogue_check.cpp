#include "check/catalogue_check.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

#include "check/progress.h"
#include "check/record_file.h"
#include "deck/catalogue.h"
#include "deck/catalogue_scan.h"
#include "records/fields.h"
#include "records/reports.h"

namespace kestrel::check {

namespace catalogue = deck::catalogue;

namespace {

std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

const catalogue::Band* band_of(int unit) {
    for (const catalogue::Band& band : catalogue::bands) {
        if (band.unit == unit) return &band;
    }
    return nullptr;
}

// True when some wavelength typed in `unit`'s band lies within the
// tolerance of `wavelength`: the nearest typed wavelength in the band is
// the one to try.
bool findable_in_band(float wavelength, int unit) {
    if (std::isnan(wavelength)) return false;
    const catalogue::Band* band = band_of(unit);
    if (band == nullptr) return false;
    float lowest = band->lowest;
    float highest = std::numeric_limits<float>::infinity();
    if (band + 1 != std::end(catalogue::bands)) {
        highest = std::nextafter((band + 1)->lowest, -std::numeric_limits<float>::infinity());
    }
    const float nearest = std::fmin(std::fmax(wavelength, lowest), highest);
    return catalogue::within_tolerance(wavelength, nearest) &&
           catalogue::band_unit(nearest, 0.0f) == static_cast<float>(unit);
}

// The records of the same wavelength seen last, for telling repeats: real
// lists are in wavelength order, so a repeat follows its first record
// within the records of that wavelength. Bounded, so memory stays constant.
class SameWavelength {
public:
    // The line of an earlier record with this wavelength and code, or 0.
    std::uint64_t earlier(std::uint32_t wavelength, std::uint32_t code, std::uint64_t line) {
        if (wavelength != wavelength_) {
            wavelength_ = wavelength;
            codes_.clear();
        }
        for (const auto& [seen, at] : codes_) {
            if (seen == code) return at;
        }
        if (codes_.size() < limit) codes_.push_back({code, line});
        return 0;
    }

private:
    static constexpr std::size_t limit = 256;
    std::uint32_t wavelength_ = 0xffffffff;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> codes_;
};

std::uint32_t bits(float value) {
    std::uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return value == 0.0f ? 0 : b;  // -0.0 and 0.0 compare equal
}

}  // namespace

std::string band_words(int unit) {
    const catalogue::Band* band = band_of(unit);
    if (band == nullptr) return "no band";
    if (band == std::begin(catalogue::bands)) {
        return "wavelengths below " + number((band + 1)->lowest, 0) + " nm";
    }
    if (band + 1 == std::end(catalogue::bands)) {
        return "wavelengths from " + number(band->lowest, 0) + " nm up";
    }
    return "wavelengths from " + number(band->lowest, 0) + " to " + number((band + 1)->lowest, 0) +
           " nm";
}

UnreadableField unreadable_field(std::string_view record) {
    for (std::size_t item = 0; item < catalogue::spans.size(); ++item) {
        const records::ItemSpan& span = catalogue::spans[item];
        const std::string_view field = span.column >= record.size()
                                           ? std::string_view{}
                                           : record.substr(span.column, span.width);
        bool ok = true;
        if (span.kind == records::ItemSpan::Kind::real) {
            float value = 0;
            ok = records::read_real(field, span.decimals, value);
        } else if (span.kind == records::ItemSpan::Kind::integer) {
            std::int32_t value = 0;
            ok = records::read_integer(field, value);
        }
        if (ok) continue;
        return {"field " + std::string(catalogue::item_names[item]) + " (columns " +
                    std::to_string(span.column + 1) + "-" +
                    std::to_string(span.column + span.width) + ") \"" + std::string(field) + "\"",
                span.column + 1};
    }
    return {};
}

void check_catalogue(const CatalogueFile& file, Findings& findings) {
    RecordFile in;
    if (!in.open(file.path)) return;  // the start-up check has told why
    Progress progress(file.name, in.size());

    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
    std::uint64_t beyond_limit = 0;
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    std::unordered_set<std::uint32_t> species;
    SameWavelength same_wavelength;
    catalogue::Line line;

    std::string_view record;
    while (in.next(record)) {
        if ((in.line() & 0xfff) == 0) progress.at(in.bytes());
        if (in.line() > static_cast<std::uint64_t>(catalogue::scan_limit)) {
            ++beyond_limit;
            continue;
        }
        float wavelength = 0;
        float code = 0;
        if (deck::plain_record.plain(record)) {
            wavelength = deck::plain_record.real(record, catalogue::wavelength_item);
            code = deck::plain_record.real(record, catalogue::code_item);
        } else if (catalogue::read_fields(record, line)) {
            wavelength = line.WL;
            code = line.CODE;
        } else {
            const UnreadableField field = unreadable_field(record);
            ++errors;
            findings.error({file.name, in.line(), field.column},
                           field.words +
                               " does not convert: a lookup that reaches this record ends the "
                               "session with report " +
                               std::to_string(static_cast<int>(records::Report::conversion_error)));
            continue;
        }
        if (std::isfinite(wavelength)) {
            lowest = std::fmin(lowest, wavelength);
            highest = std::fmax(highest, wavelength);
        }
        species.insert(bits(code));
        if (!findable_in_band(wavelength, file.unit)) {
            ++warnings;
            findings.warning({file.name, in.line(), catalogue::wavelength_column + 1},
                             "wavelength " + number(wavelength, 4) +
                                 " nm lies outside this file's band (" + band_words(file.unit) +
                                 ") by more than the tolerance of " +
                                 number(catalogue::tolerance, 3) +
                                 " nm: a lookup reads only the band file of the typed "
                                 "wavelength, so no typed line can find this record");
        }
        if (const std::uint64_t first =
                same_wavelength.earlier(bits(wavelength), bits(code), in.line())) {
            findings.note({file.name, in.line(), catalogue::wavelength_column + 1},
                          "repeats the wavelength and species code of line " +
                              std::to_string(first) +
                              ", which a lookup always finds first: this record is never the "
                              "match");
        }
    }
    if (in.error() != 0) {
        ++errors;
        findings.error({file.name, in.line() + 1, 0},
                       std::string("reading the file failed (") + std::strerror(in.error()) +
                           "): a lookup in " + band_words(file.unit) +
                           " ends the session with report " +
                           std::to_string(static_cast<int>(records::Report::read_error)));
    }
    if (beyond_limit > 0) {
        ++warnings;
        findings.warning({file.name, static_cast<std::uint64_t>(catalogue::scan_limit) + 1, 0},
                         counted(beyond_limit, "record") +
                             " from here on lie beyond the scan limit of " +
                             grouped(catalogue::scan_limit) + " records: no lookup reads them");
    }
    const std::uint64_t records_read = in.line();
    std::string summary = counted(records_read, "record") + ", " + grouped(in.bytes()) + " bytes";
    if (lowest <= highest) {
        summary += ", " + number(lowest, 4) + " to " + number(highest, 4) + " nm";
    }
    summary += ", " + counted(species.size(), "species code") + "; " + counted(errors, "error") +
               ", " + counted(warnings, "warning");
    findings.note({file.name, 0, 0}, summary);
}

}  // namespace kestrel::check
