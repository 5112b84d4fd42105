#include "rules/catalogue_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "records/fields.h"
#include "records/record_file.h"
#include "records/reports.h"
#include "rules/catalogue.h"
#include "rules/catalogue_scan.h"
#include "rules/column_shift.h"
#include "rules/component_groups.h"
#include "rules/energy_check.h"
#include "rules/field_overflow.h"
#include "rules/finding_runs.h"
#include "rules/key_slot.h"
#include "rules/progress.h"
#include "rules/record_columns.h"
#include "rules/unreadable_field.h"
#include "rules/wavelength_window.h"

namespace kestrel::rules {

namespace {

const line_catalogue::Band* band_of(int unit) {
    for (const line_catalogue::Band& band : line_catalogue::bands) {
        if (band.unit == unit) return &band;
    }
    return nullptr;
}

// True when some wavelength typed in `unit`'s band lies within the
// tolerance of `wavelength`: the nearest typed wavelength in the band is
// the one to try.
bool findable_in_band(float wavelength, int unit) {
    if (std::isnan(wavelength)) return false;
    const line_catalogue::Band* band = band_of(unit);
    if (band == nullptr) return false;
    float lowest = band->lowest;
    float highest = std::numeric_limits<float>::infinity();
    if (band + 1 != std::end(line_catalogue::bands)) {
        highest = std::nextafter((band + 1)->lowest, -std::numeric_limits<float>::infinity());
    }
    const float nearest = std::fmin(std::fmax(wavelength, lowest), highest);
    return line_catalogue::within_tolerance(wavelength, nearest) &&
           line_catalogue::band_unit(nearest, 0.0f) == static_cast<float>(unit);
}

// A level energy of a plain record, from its text (the columns of a
// record ready for a lookup may be only the lookup's); 0 for a record cut
// within the field.
double energy(const rules::ReadyRecord& ready, const records::ItemSpan& span) {
    const std::string_view view =
        ready.columns.size() >= span.column + span.width ? ready.columns : ready.text;
    if (view.size() < span.column + span.width) return 0;
    return EnergyCheck::plain_double(view.substr(span.column, span.width));
}

// The records of the same wavelength seen last, for telling repeats: real
// lists are in wavelength order, so a repeat follows its first record
// within the records of that wavelength. Bounded, so memory stays constant.
class SameWavelength {
public:
    // The line of an earlier record with the same WL and CODE texts (the
    // CODE text as its key), or 0. Equal texts are equal values.
    std::uint64_t earlier(std::string_view wavelength_field, std::uint64_t code,
                          std::uint64_t line) {
        constexpr std::size_t width = rules::WavelengthWindow::width;
        static_assert(width > sizeof(std::uint64_t) && width <= sizeof(rules::WavelengthText));
        // Its columns as two words, as they are.
        rules::WavelengthText wavelength;
        std::memcpy(&wavelength.high, wavelength_field.data(), sizeof wavelength.high);
        wavelength.low = rules::wavelength_text::columns_after_eight(wavelength_field.data());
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
    rules::WavelengthText wavelength_{~std::uint64_t{0}, ~std::uint64_t{0}};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> codes_;
};

// A set of keys that stays small and in the cache: open addressing, the
// key 0 held apart. It holds at most `limit` keys, so that memory stays
// bounded whatever the file: later new keys are only counted as more.
template <class Key>
class FlatSet {
public:
    static constexpr std::size_t limit = 1 << 16;

    // True when `key` is new.
    bool insert(Key key) {
        if (key == 0) {
            const bool added = !has_zero_;
            has_zero_ = true;
            return added;
        }
        std::size_t at = slot(key);
        while (slots_[at] != 0) {
            if (slots_[at] == key) return false;
            at = (at + 1) & (slots_.size() - 1);
        }
        if (count_ == limit) {
            full_ = true;
            return false;
        }
        slots_[at] = key;
        if (++count_ * 2 > slots_.size()) grow();
        return true;
    }
    std::size_t size() const { return count_ + (has_zero_ ? 1 : 0); }
    bool full() const { return full_; }

private:
    std::size_t slot(Key key) const {
        return key_slot(static_cast<std::uint64_t>(key),
                        static_cast<unsigned>(std::countr_zero(slots_.size())));
    }
    void grow() {
        std::vector<Key> old(slots_.size() * 2, 0);
        old.swap(slots_);
        for (const Key key : old) {
            if (key == 0) continue;
            std::size_t at = slot(key);
            while (slots_[at] != 0)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = key;
        }
    }

    std::vector<Key> slots_ = std::vector<Key>(64, 0);
    std::size_t count_ = 0;
    bool has_zero_ = false;
    bool full_ = false;
};

// The species codes of a file: their texts, each new one converted, and
// the distinct values those give.
class SpeciesCodes {
public:
    // A CODE text `field`, `key` its code_key.
    void add_text(std::string_view field, std::uint64_t key) {
        // A file has few codes: each is soon among the recent ones, and a
        // record's code is looked for in the whole set only when it is not.
        // Two slots a key, the newer first, so that two codes of one slot
        // do not keep turning each other out; both are compared at once
        // (the lesser difference is none when either holds the code), for
        // one branch that the processor can guess whichever slot holds it.
        const std::size_t at = 2 * key_slot(key, 6);
        if (std::min(recent_[at] ^ key, recent_[at + 1] ^ key) == 0) return;
        recent_[at + 1] = recent_[at];
        recent_[at] = key;
        if (texts_.insert(key)) {
            float value = 0;
            records::read_real(field, line_catalogue::code_field.decimals, value);
            add_value(value);
        }
    }
    void add_value(float value) { values_.insert(bits(value)); }
    std::size_t count() const { return values_.size(); }
    bool more() const { return texts_.full() || values_.full(); }

private:
    static std::uint32_t bits(float value) {
        std::uint32_t b;
        std::memcpy(&b, &value, sizeof b);
        return value == 0.0f ? 0 : b;  // -0.0 and 0.0 are one code
    }
    FlatSet<std::uint64_t> texts_;
    FlatSet<std::uint32_t> values_;
    // 128 recent keys, two in each of 64 slots; a CODE text is ASCII, so
    // that no key is all ones.
    std::array<std::uint64_t, 128> recent_ = [] {
        std::array<std::uint64_t, 128> none;
        none.fill(~std::uint64_t{0});
        return none;
    }();
};

}  // namespace

std::string band_words(int unit) {
    const line_catalogue::Band* band = band_of(unit);
    if (band == nullptr) return "no band";
    if (band == std::begin(line_catalogue::bands)) {
        return "wavelengths below " + fixed((band + 1)->lowest, 0) + " nm";
    }
    if (band + 1 == std::end(line_catalogue::bands)) {
        return "wavelengths from " + fixed(band->lowest, 0) + " nm up";
    }
    return "wavelengths from " + fixed(band->lowest, 0) + " to " + fixed((band + 1)->lowest, 0) +
           " nm";
}

UnreadableField unreadable_field(std::string_view record) {
    const std::optional<std::size_t> item = line_catalogue::unreadable_item(record);
    if (!item) return {};
    const records::ItemSpan& span = line_catalogue::spans[*item];
    const std::string_view field = line_catalogue::item_text(record, *item);
    std::string words = "field " + std::string(line_catalogue::item_names[*item]) + " (";
    if (!line_catalogue::item_meanings[*item].empty()) {
        words += line_catalogue::item_meanings[*item];
        words += ", ";
    }
    words += "columns " + std::to_string(span.column + 1) + "-" +
             std::to_string(span.column + span.width) + ") \"" + std::string(field) + "\"";
    return {words, span.column + 1, *item, std::string(line_catalogue::item_names[*item]),
            std::string(field)};
}

namespace {

// The usual length of a file's records, by a running majority vote in
// constant memory: a length that most records have wins.
class UsualLength {
public:
    void vote(std::size_t length) {
        if (votes_ == 0) usual_ = length;
        votes_ += length == usual_ ? 1 : -1;
    }
    std::size_t usual() const { return usual_; }

private:
    std::size_t usual_ = 0;
    std::int64_t votes_ = 0;
};

// True when a record holds only blanks and tabs.
bool blank(std::string_view record) {
    return record.find_first_not_of(" \t") == std::string_view::npos;
}

// Units of WL's last decimal as nanometres, "614.3410".
std::string nanometres_of(std::int64_t units) {
    return fixed(static_cast<double>(units) / rules::wavelength_text::units_per_nm,
                 line_catalogue::wavelength_field.decimals);
}

std::string column_shift_words(const ColumnShift& shift) {
    const std::string where = shift.from == shift.to
                                  ? "at column " + std::to_string(shift.from)
                                  : "somewhere in columns " + std::to_string(shift.from) + " to " +
                                        std::to_string(shift.to);
    return shift.missing ? "a column seems missing " + where +
                               ": with a blank put in there, the first record of these reads "
                               "cleanly"
                         : "a column seems extra " + where +
                               ": with one column taken out there, the first record of these "
                               "reads cleanly";
}

}  // namespace

void check_catalogue(const CatalogueFile& file, Findings& findings) {
    RecordFile in;
    if (!in.open(file.path)) return;  // the start-up check has told why
    check_catalogue_records(file, in, findings);
}

void check_catalogue_records(const CatalogueFile& file, RecordFile& in, Findings& findings) {
    Progress progress(file.name, in.size(), findings);

    std::uint64_t beyond_limit = 0;
    // The range: of usual WL texts (in units of their last decimal, which
    // order as they do), and of the values of any other.
    std::int64_t lowest_units = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest_units = std::numeric_limits<std::int64_t>::min();
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    SpeciesCodes species;
    SameWavelength same_wavelength;
    ComponentGroups groups;
    EnergyCheck energies;
    FindingRuns runs(file.name, findings);
    UsualLength usual_length;
    std::uint64_t repeats = 0;
    std::uint64_t repeat_line = 0;
    std::uint64_t repeated_line = 0;
    std::string reference;  // the first record that reads, as a sample of the file's columns
    line_catalogue::Line line;
    const line_catalogue::Band* band = band_of(file.unit);
    const float band_end = band + 1 != std::end(line_catalogue::bands)
                               ? (band + 1)->lowest
                               : std::numeric_limits<float>::infinity();
    // Usual texts well inside the band (by a hundredth of a nm) can be
    // found without a closer look.
    const std::int64_t inside_from = rules::usual_units_near(band->lowest, 100);
    const std::int64_t inside_to = rules::usual_units_near(band_end, -100);
    const std::size_t last_width = line_catalogue::spans.back().width;

    const auto outside_band = [&](float wavelength) {
        if (findable_in_band(wavelength, file.unit)) return;
        runs.add(
            in.line(), 0,
            Finding(Severity::warning, kinds::outside_band,
                    {file.name, in.line(), line_catalogue::wavelength_column + 1},
                    "wavelength " + fixed(wavelength, 4) + " nm lies outside this file's band (" +
                        band_words(file.unit) + ") by more than the tolerance of " +
                        fixed(line_catalogue::tolerance, 3) +
                        " nm: a lookup reads only the band file of the typed wavelength, "
                        "so no typed line can find this record"),
            "wavelengths outside this file's band (" + band_words(file.unit) +
                ") by more than the tolerance, the first " + fixed(wavelength, 4) +
                " nm: no typed line can find these records");
    };
    // Repeats and groups, from the WL and CODE columns of a record that reads.
    const auto neighbours = [&](std::string_view wl_field, std::uint64_t code,
                                std::int64_t wavelength) {
        if (const std::uint64_t first = same_wavelength.earlier(wl_field, code, in.line())) {
            if (repeats++ == 0) {
                repeat_line = in.line();
                repeated_line = first;
            }
        }
        groups.add(code, wavelength, in.line());
    };

    // A record much shorter than the file's usual ones (asked at every
    // record, told rarely).
    const auto much_shorter = [&](std::string_view text) {
        return text.size() + last_width < usual_length.usual();
    };
    const auto tell_short_record = [&](std::string_view text) {
        const std::string usual = std::to_string(usual_length.usual());
        runs.add(in.line(), 0,
                 Finding(Severity::warning, kinds::short_records,
                         {file.name, in.line(), text.size() + 1},
                         "the record ends at column " + std::to_string(text.size()) +
                             ", much shorter than this file's usual " + usual +
                             " columns: kestrel reads the missing columns as blanks (numbers "
                             "as 0)")
                     .with_number("columns", std::to_string(text.size())),
                 "records much shorter than this file's usual " + usual +
                     " columns, the first ending at column " + std::to_string(text.size()) +
                     ": kestrel reads the missing columns as blanks (numbers as 0)");
    };

    FieldOverflows overflows;  // values the deck cannot write
    // Its lines checked in place also for the quick look at overflows.
    rules::ReadyRecords<RecordFile> records(in, rules::plain_masks_asking_fit());
    while (const rules::ReadyRecord* next = records.next()) {
        const rules::ReadyRecord& ready = *next;
        const std::string_view record = ready.text;
        if ((in.line() & 0xfff) == 0) progress.at(in.bytes());
        if (in.line() > static_cast<std::uint64_t>(line_catalogue::scan_limit)) {
            ++beyond_limit;
            continue;
        }
        const std::string_view wl_field = ready.wavelength_columns();
        const bool usual = rules::usual_wavelength(wl_field);
        // A blank line shorter than the layout reads as a plain record, but
        // is told as what it is (a WL written the usual way is never blank).
        if (ready.plain && (usual || record.size() >= rules::examined_columns || !blank(record))) {
            usual_length.vote(record.size());
            // Every field converts; WL and CODE are judged by their text,
            // and converted only when the text cannot tell.
            const std::string_view code_field =
                ready.columns.substr(line_catalogue::code_column, code_width);
            std::int64_t units = 0;
            if (usual) {
                units = usual_units(wl_field);
                lowest_units = std::min(lowest_units, units);
                highest_units = std::max(highest_units, units);
                if (units < inside_from || units >= inside_to) {
                    outside_band(
                        rules::plain_record.real(ready.columns, line_catalogue::wavelength_item));
                }
            } else {
                const float wavelength =
                    rules::plain_record.real(ready.columns, line_catalogue::wavelength_item);
                if (std::isfinite(wavelength)) {
                    lowest = std::fmin(lowest, wavelength);
                    highest = std::fmax(highest, wavelength);
                }
                outside_band(wavelength);
                units = ComponentGroups::units(wavelength);
            }
            const std::uint64_t code = code_key(ready.columns);
            species.add_text(code_field, code);
            neighbours(wl_field, code, units);
            // The columns ready for a lookup may be only the lookup's: the
            // energies are read from the record as it stands.
            if (!energies.takes(in.line())) {
                // a record the energy check passes over
            } else if (usual && record.size() >= ep_span.column + ep_span.width) {
                energies.add_usual(in.line(), code, units, record.data() + e_span.column,
                                   record.data() + ep_span.column);
            } else {
                energies.add(in.line(), code,
                             static_cast<double>(rules::plain_record.real(
                                 ready.columns, line_catalogue::wavelength_item)),
                             energy(ready, e_span), energy(ready, ep_span));
            }
            if (reference.empty()) reference.assign(record);
            if (much_shorter(record)) tell_short_record(record);
            overflows.note_plain(ready.columns, in.line(), ready.asked);
            continue;
        }
        if (blank(record)) {
            runs.add(in.line(), 0,
                     Finding(Severity::warning, kinds::blank_lines, {file.name, in.line(), 0},
                             "a blank line: kestrel reads it as a record with every field blank, "
                             "of wavelength 0.0000 nm and species code 0.00"),
                     "blank lines: kestrel reads each as a record with every field blank, of "
                     "wavelength 0.0000 nm and species code 0.00");
            continue;
        }
        usual_length.vote(record.size());
        if (!line_catalogue::read_fields(record, line)) {
            const UnreadableField field = unreadable_field(record);
            std::optional<Finding> shift;
            if (runs.starts_told_run(in.line(), kinds::unreadable_records, field.item)) {
                if (const std::optional<ColumnShift> found = column_shift(record, reference)) {
                    shift.emplace(Severity::note,
                                  found->missing ? kinds::column_missing : kinds::column_extra,
                                  Place{file.name, in.line(), found->from},
                                  column_shift_words(*found));
                    shift->with_number("from_column", std::to_string(found->from))
                        .with_number("to_column", std::to_string(found->to));
                }
            }
            const std::string report =
                std::to_string(static_cast<int>(records::Report::conversion_error));
            runs.add(in.line(), field.item,
                     Finding(Severity::error, kinds::unreadable_records,
                             {file.name, in.line(), field.column},
                             field.words +
                                 " does not convert: a lookup that reaches this record "
                                 "ends the session with report " +
                                 report)
                         .with("field", field.name)
                         .with("text", field.text),
                     field.words.substr(0, field.words.find(" \"")) +
                         " does not convert in any of them, the first \"" + field.text +
                         "\": a lookup that reaches one ends the session with report " + report,
                     std::move(shift));
            continue;
        }
        if (std::isfinite(line.WL)) {
            lowest = std::fmin(lowest, line.WL);
            highest = std::fmax(highest, line.WL);
        }
        species.add_value(line.CODE);
        outside_band(line.WL);
        if (reference.empty()) reference.assign(record);
        // Kestrel reads a short record as if padded with blanks, as the
        // preparation has padded it.
        neighbours(ready.wavelength_columns(), code_key(ready.columns),
                   ComponentGroups::units(line.WL));
        if (energies.takes(in.line())) {
            energies.add(in.line(), code_key(ready.columns), line.WL, line.E, line.EP);
        }
        if (much_shorter(record)) tell_short_record(record);
        overflows.note(record, in.line());
    }
    runs.finish();
    groups.finish();
    const std::uint64_t errors = runs.errors();
    const std::uint64_t warnings = runs.warnings();
    if (repeats > 0) {
        findings.add(
            Finding(Severity::note, kinds::repeats,
                    {file.name, repeat_line, line_catalogue::wavelength_column + 1},
                    counted(repeats, "record") + (repeats == 1 ? " repeats" : " repeat") +
                        " the wavelength and species code of an earlier record (the "
                        "first: this one, of line " +
                        std::to_string(repeated_line) +
                        "): a lookup always finds the earlier one, so " +
                        (repeats == 1 ? "it is" : "they are") +
                        " never the match (repeats are found among the records of one wavelength "
                        "that follow each other, as in a list sorted by wavelength)")
                .with_number("records", std::to_string(repeats))
                .with_number("first_line", std::to_string(repeat_line))
                .with_number("earlier_line", std::to_string(repeated_line)));
    }
    const std::uint64_t warnings_before_overflows = findings.warnings();
    overflows.tell(file.name, findings);
    const std::uint64_t overflow_warnings = findings.warnings() - warnings_before_overflows;
    if (groups.groups() > 0) {
        const ComponentGroups::Group& g = groups.example();
        findings.add(
            Finding(
                Severity::note, kinds::component_groups, {file.name, g.first_line, 0, g.last_line},
                counted(groups.groups(), "group") +
                    " of records of one species code that one typed wavelength reaches "
                    "together, of which a lookup takes only the first (the largest: " +
                    counted(g.records, "record") + " between lines " +
                    std::to_string(g.first_line) + " and " + std::to_string(g.last_line) + ", " +
                    nanometres_of(g.first_wavelength) + " to " + nanometres_of(g.last_wavelength) +
                    " nm; kestrel-check WAVELENGTH CODE gives their summed gf; groups are found "
                    "among neighbouring records, as in a list sorted by wavelength)")
                .with_number("groups", std::to_string(groups.groups()))
                .with_number("records", std::to_string(g.records)));
    }
    // What the energy check tells counts in the file's summary as the
    // file's own findings do.
    const std::uint64_t errors_before_energies = findings.errors();
    const std::uint64_t warnings_before_energies = findings.warnings();
    energies.tell(file.name, findings);
    const std::uint64_t energy_errors = findings.errors() - errors_before_energies;
    const std::uint64_t energy_warnings = findings.warnings() - warnings_before_energies;
    std::uint64_t read_errors = 0;
    if (in.error() != 0) {
        ++read_errors;
        findings.error({file.name, in.line() + 1, 0},
                       std::string("reading the file failed (") + std::strerror(in.error()) +
                           "): a lookup in " + band_words(file.unit) +
                           " ends the session with report " +
                           std::to_string(static_cast<int>(records::Report::read_error)));
    }
    std::uint64_t limit_warnings = 0;
    if (beyond_limit > 0) {
        ++limit_warnings;
        findings.add(Finding{
            Severity::warning,
            kinds::beyond_scan_limit,
            {file.name, static_cast<std::uint64_t>(line_catalogue::scan_limit) + 1, 0},
            counted(beyond_limit, "record") + " from here on lie beyond the scan limit of " +
                grouped(line_catalogue::scan_limit) + " records: no lookup reads them"}
                         .with_number("records", std::to_string(beyond_limit))
                         .with_number("scan_limit", std::to_string(line_catalogue::scan_limit)));
    }
    if (lowest_units <= highest_units) {
        // The usual texts' range, converted once.
        for (const std::int64_t units : {lowest_units, highest_units}) {
            float value = 0;
            records::read_real(rules::usual_wavelength_text(units),
                               line_catalogue::wavelength_field.decimals, value);
            lowest = std::fmin(lowest, value);
            highest = std::fmax(highest, value);
        }
    }
    const std::uint64_t records_read = in.line();
    std::string summary = counted(records_read, "record") + ", " + grouped(in.bytes()) + " bytes";
    if (lowest <= highest) {
        summary += ", " + fixed(lowest, 4) + " to " + fixed(highest, 4) + " nm";
    }
    summary += ", " + std::string(species.more() ? "more than " : "") +
               counted(species.count(), "species code") + "; " +
               counted(errors + read_errors + energy_errors, "error") + ", " +
               counted(warnings + limit_warnings + energy_warnings + overflow_warnings, "warning");
    findings.add(Finding(Severity::note, kinds::catalogue_summary, {file.name, 0, 0}, summary));
}

}  // namespace kestrel::rules
