#include "catalogue/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "catalogue/block_list_reader.h"
#include "catalogue/conversion.h"
#include "catalogue/external_sort.h"
#include "catalogue/moog_reader.h"
#include "catalogue/recognise.h"
#include "catalogue/record_values.h"
#include "catalogue/table_reader.h"
#include "catalogue/vald_reader.h"
#include "catalogue/work_files.h"
#include "records/fields.h"
#include "records/json.h"
#include "records/record_file.h"
#include "records/terminal_text.h"
#include "rules/bands.h"
#include "rules/cards.h"
#include "rules/catalogue.h"
#include "rules/catalogue_check.h"
#include "rules/catalogue_medium.h"
#include "rules/deck_overflow.h"
#include "rules/findings.h"
#include "rules/unreadable_field.h"

namespace kestrel::catalogue {

namespace {

using rules::counted;
using rules::Finding;
using rules::Findings;
using rules::grouped;
using rules::Place;
using rules::Severity;

constexpr const char* program = "kestrel-catalogue";
constexpr std::size_t band_count = std::size(line_catalogue::bands);
// How many of a group's lines a report quotes.
constexpr std::size_t quoted_lines = 3;

std::string band_file_name(std::size_t band) {
    return "fort." + std::to_string(line_catalogue::bands[band].unit);
}

// Lines of one kind, counted, the first few quoted as FILE:LINE: text.
struct Group {
    std::uint64_t count = 0;
    std::uint64_t first_line = 0;
    std::vector<std::string> quoted;
    void add(const std::string& file, std::uint64_t line, std::string_view text = {}) {
        if (count++ == 0) first_line = line;
        if (quoted.size() < quoted_lines) {
            std::string q = file + ":" + std::to_string(line) + ":";
            if (!text.empty()) q += " " + std::string(text.substr(0, 160));
            quoted.push_back(std::move(q));
        }
    }
};

// Groups by a name (a reason, a field), in the order each first came.
struct Groups {
    std::vector<std::pair<std::string, Group>> all;
    Group& operator[](std::string_view name) {
        for (auto& [n, g] : all) {
            if (n == name) return g;
        }
        all.emplace_back(std::string(name), Group{});
        return all.back().second;
    }
};

struct InputTally {
    std::string name;
    InputFacts facts;
    Format format = Format::records;
    std::uint64_t read = 0;
    std::uint64_t written = 0;
    std::uint64_t refused = 0;
    std::array<std::uint64_t, band_count> bands{};
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    Groups refusals;
    Groups blank_texts;  // by field
    Group upper_computed;
    Group lower_computed;
    Group packed_rounded;
    Group packed_dropped;
    Group factor_dropped;
    Group switched_energies;  // MOOG's cm⁻¹ switch
    Group components;
    Group block_counts;  // blocks whose header's count is not their lines'
    std::uint64_t to_air = 0;
    std::uint64_t to_vacuum = 0;
    bool name_in_other1 = true;
};

using rules::DeckColumn;

// A progress line on a terminal while a large file is read or the band
// files are written.
class ProgressLine {
public:
    ProgressLine(std::string what, std::uint64_t size)
        : what_(records::terminal_text(what)), size_(size) {
        shown_ = size_ >= (64ull << 20) && ::isatty(STDERR_FILENO) == 1;
    }
    ~ProgressLine() {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void at(std::uint64_t done) {
        if (!shown_ || done < next_) return;
        const std::uint64_t percent = std::min<std::uint64_t>(done * 100 / size_, 100);
        std::fprintf(stderr, "\r%s: %s: %llu%%", program, what_.c_str(),
                     static_cast<unsigned long long>(percent));
        std::fflush(stderr);
        drawn_ = true;
        next_ = (percent + 1) * size_ / 100;
    }

private:
    std::string what_;
    std::uint64_t size_;
    bool shown_ = false;
    bool drawn_ = false;
    std::uint64_t next_ = 0;
};

// The band files, written beside their final names and renamed into place
// at the end.
struct BandFiles {
    std::string dir;
    std::array<std::FILE*, band_count> out{};
    // Given none, the C library buffers 4 KB, whatever size is asked for.
    std::array<std::unique_ptr<char[]>, band_count> buffers;
    static constexpr std::size_t buffer_size = 1 << 20;
    std::array<std::uint64_t, band_count> lines{};
    std::array<double, band_count> lowest{};
    std::array<double, band_count> highest{};

    // Bytes written to each file, and of them those the disk was asked to
    // take: a file's data goes to the disk as it is written, and the sync
    // at the end has little left to wait for.
    std::array<std::uint64_t, band_count> written{};
    std::array<std::uint64_t, band_count> synced{};
    static constexpr std::uint64_t writeback = 8 << 20;
    void write_back(std::size_t band) {
        if (std::fflush(out[band]) != 0) return;  // the error stays for close()
        ::sync_file_range(::fileno(out[band]), static_cast<off_t>(synced[band]),
                          static_cast<off_t>(written[band] - synced[band]), SYNC_FILE_RANGE_WRITE);
        synced[band] = written[band];
    }

    std::string final_path(std::size_t band) const { return dir + "/" + band_file_name(band); }
    std::string new_path(std::size_t band) const {
        return dir + "/." + band_file_name(band) + ".kestrel-catalogue";
    }
    bool open() {
        for (std::size_t b = 0; b < band_count; ++b) {
            work_files::add(new_path(b));
            out[b] = std::fopen(new_path(b).c_str(), "wx");
            if (out[b] == nullptr) return false;
            buffers[b].reset(new char[buffer_size]);
            std::setvbuf(out[b], buffers[b].get(), _IOFBF, buffer_size);
        }
        return true;
    }
    bool close() {
        // The files reach the disk together: each is synced on a thread
        // of its own.
        std::array<int, band_count> errors{};
        std::vector<std::future<void>> syncs;
        for (std::size_t b = 0; b < band_count; ++b) {
            std::FILE* f = out[b];
            if (f == nullptr) continue;
            auto sync = [f, &error = errors[b]] {
                if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0 || std::ferror(f)) {
                    error = errno != 0 ? errno : EIO;
                }
            };
            try {
                syncs.push_back(std::async(std::launch::async, sync));
            } catch (const std::system_error&) {
                sync();
            }
        }
        for (auto& s : syncs)
            s.get();
        bool ok = true;
        for (std::size_t b = 0; b < band_count; ++b) {
            std::FILE*& f = out[b];
            if (f == nullptr) continue;
            if (std::fclose(f) != 0 && errors[b] == 0) errors[b] = errno;
            f = nullptr;
            if (errors[b] != 0 && ok) {
                ok = false;
                errno = errors[b];
            }
        }
        return ok;
    }
    void remove_new() {
        close();
        for (std::size_t b = 0; b < band_count; ++b)
            std::remove(new_path(b).c_str());
    }
};

// Lines made into records and tallied: for one file read in turn, or for
// a run of its lines converted on a thread of their own.
class Converter final : public LineSink {
public:
    explicit Converter(const Options& options) : options_(options) {}
    Converter(const Options& options, const ConversionSettings& settings, InputTally& tally,
              ExternalSort::Space& space)
        : options_(options), tally_(&tally), settings_(settings), space_(&space) {}

    // Where the records of the next lines go, and their tally.
    void start(InputTally& tally, ExternalSort* sort) {
        tally_ = &tally;
        sort_ = sort;
        source_ = 0;
    }
    // The records of the lines to come are kept as their source lines,
    // of the list `source` (0: as records), each made again when written.
    void keep_source_lines(int source) { source_ = source; }
    int source() const { return source_; }
    // The line the reader is given next, as the file has it.
    void next_line(std::string_view text) { line_text_ = text; }
    ConversionSettings& settings() { return settings_; }
    bool failed() const { return failed_; }
    int error() const { return error_; }

    // LineSink: a transition of the file being read.
    void take(const SourceLine& line, const InputFacts& facts) override;
    void refuse(std::uint64_t line, std::string_view reason, std::string_view text) override;
    void block_count_differs(std::uint64_t line, std::string_view text) override {
        tally_->block_counts.add(tally_->name, line, text);
    }
    // A line of a file of catalogue records.
    void take_record(std::uint64_t line, std::string_view text);

private:
    // Sorts a record in: as it is, or as `source_text` with `source_nm`
    // its line's number.
    bool accept(std::string_view record, double source_nm, std::string_view source_text = {});

    const Options& options_;
    InputTally* tally_ = nullptr;
    ConversionSettings settings_;
    ExternalSort* sort_ = nullptr;
    ExternalSort::Space* space_ = nullptr;
    std::string record_;
    int source_ = 0;
    std::string_view line_text_;
    bool failed_ = false;
    int error_ = 0;
};

// What a list's records are made again from when the band files are
// written: its reader as it read the lines kept, and the settings.
struct SourceList {
    std::unique_ptr<LineReader> reader;
    ConversionSettings settings;
};

// The records of the sort made whole: a source line made into its record
// again, as its list's reader and the conversion made it the first time.
class RecordMaker final : public LineSink {
public:
    explicit RecordMaker(const std::vector<SourceList>& lists) : lists_(lists) {}
    // False when a source line gives no record now (it did when read).
    bool make(SortedRecord& r) {
        if (r.source == 0) return true;
        const auto at = static_cast<std::size_t>(r.source - 1);
        if (readers_.size() <= at) readers_.resize(lists_.size());
        if (!readers_[at]) readers_[at] = lists_[at].reader->clone();
        settings_ = &lists_[at].settings;
        made_ = false;
        readers_[at]->read(r.line, r.text, *this);
        if (!made_) return false;
        r.text = record_;
        r.source_nm = source_nm_;
        return true;
    }
    void take(const SourceLine& line, const InputFacts& facts) override {
        const Conversion c = convert(line, facts, *settings_);
        made_ = c.refusal.empty() && write_record(c.values, record_).written;
        source_nm_ = c.written_nm;
    }
    void refuse(std::uint64_t, std::string_view, std::string_view) override { made_ = false; }
    void block_count_differs(std::uint64_t, std::string_view) override {}

private:
    const std::vector<SourceList>& lists_;
    std::vector<std::unique_ptr<LineReader>> readers_;  // this maker's own
    const ConversionSettings* settings_ = nullptr;
    std::string record_;
    double source_nm_ = 0;
    bool made_ = false;
};

class Import final {
public:
    explicit Import(const Options& options)
        : options_(options),
          colour_(options.colour == ColourChoice::always ||
                  (options.colour == ColourChoice::automatic && rules::colour_wanted(stderr))),
          text_(stderr, colour_),
          narrower_(rules::narrower_deck_columns()) {}

    int run();

private:
    int could_not(const std::string& why);
    bool prepare_dir();
    bool read_input(const std::string& name);
    bool read_in_chunks(records::RecordFile& in, std::unique_ptr<LineReader>& reader, InputTally& t,
                        std::uint64_t& number, ProgressLine& progress, bool& carried);
    bool write_bands();
    bool rename_bands();
    void tell(const Finding& finding) { text_.add(finding); }
    void tell_input(const InputTally& t);
    void tell_totals();
    void check_bands();

    const Options& options_;
    bool colour_;
    Findings text_;
    std::FILE* report_ = nullptr;
    std::unique_ptr<Findings> json_;
    std::vector<DeckColumn> narrower_;
    std::string work_dir_;
    bool made_dir_ = false;
    std::unique_ptr<ExternalSort> sort_;
    std::vector<InputTally> tallies_;
    std::vector<SourceList> sources_;
    Converter converter_{options_};
    int error_ = 0;
    BandFiles bands_;
    // Over all inputs, counted as the band files are written.
    Group repeats_;
    Group rounding_repeats_;
    std::uint64_t dropped_repeats_ = 0;
    Groups deck_overflow_;
    std::vector<std::string> overflow_values_;
};

void Converter::refuse(std::uint64_t line, std::string_view reason, std::string_view text) {
    ++tally_->read;
    ++tally_->refused;
    tally_->refusals[reason].add(tally_->name, line, records::terminal_text(text));
}

void Converter::take(const SourceLine& line, const InputFacts& facts) {
    const Conversion c = convert(line, facts, settings_);
    if (!c.refusal.empty()) {
        refuse(line.line, c.refusal, {});
        return;
    }
    const WrittenRecord w = write_record(c.values, record_);
    if (!w.written) {
        const std::size_t at = w.unfit_item;
        refuse(
            line.line,
            std::string(line_catalogue::item_names[at]) + " does not fit columns " + columns_of(at),
            std::string(line_catalogue::item_names[at]) + " " + w.unfit_value);
        return;
    }
    ++tally_->read;
    InputTally& t = *tally_;
    for (std::size_t at = 0; at < line_catalogue::spans.size(); ++at) {
        if (w.blank_texts & (std::uint64_t{1} << at)) {
            t.blank_texts[line_catalogue::item_names[at]].add(
                t.name, line.line, records::terminal_text(c.values.texts[at]));
        }
    }
    if (c.upper_level_computed) t.upper_computed.add(t.name, line.line);
    if (c.lower_level_computed) t.lower_computed.add(t.name, line.line);
    switch (c.damping) {
        case DampingNote::none: break;
        case DampingNote::packed_rounded: t.packed_rounded.add(t.name, line.line); break;
        case DampingNote::packed_dropped: t.packed_dropped.add(t.name, line.line); break;
        case DampingNote::factor_dropped: t.factor_dropped.add(t.name, line.line); break;
    }
    if (facts.energy_unit != t.facts.energy_unit) t.switched_energies.add(t.name, line.line);
    if (line.iso1 != 0 || line.iso2 != 0 || line.x1 != 0 || line.x2 != 0) {
        t.components.add(t.name, line.line);
    }
    const bool given_in_air =
        facts.medium == Medium::air && facts.wavelength_unit != WavelengthUnit::wavenumber;
    if (!options_.keep_medium) {
        const bool in_air = rules::written_in_air(c.vacuum_nm);
        if (in_air && !given_in_air) ++t.to_air;
        if (!in_air && given_in_air) ++t.to_vacuum;
    }
    if (source_ != 0) {
        accept(record_, static_cast<double>(line.line), line_text_);
    } else {
        accept(record_, c.written_nm);
    }
}

// A catalogue record as it stands: copied whole, its wavelength alone
// rewritten when the file's medium is not the catalogue's.
void Converter::take_record(std::uint64_t line, std::string_view text) {
    if (trimmed(text).empty()) {
        refuse(line, "blank line", {});
        return;
    }
    line_catalogue::Line values;
    if (!line_catalogue::read_fields(text, values)) {
        const std::size_t bad = line_catalogue::unreadable_item(text).value_or(0);
        refuse(line,
               "field " + std::string(line_catalogue::item_names[bad]) + " (columns " +
                   columns_of(bad) + ") does not convert",
               records::terminal_text(line_catalogue::item_text(text, bad)));
        return;
    }
    InputTally& t = *tally_;
    double wl = 0;
    records::read_double(text.substr(0, line_catalogue::wavelength_field.width),
                         line_catalogue::wavelength_field.decimals, wl);
    if (values.ISO1 != 0 || values.ISO2 != 0 || values.X1 != 0 || values.X2 != 0) {
        t.components.add(t.name, line);
    }
    // Records in vacuum throughout (--medium vacuum): above 200 nm their
    // wavelengths go to air.
    if (t.facts.medium == Medium::vacuum && !options_.keep_medium && std::isfinite(wl) &&
        rules::written_in_air(wl)) {
        const double air = rules::catalogue_wavelength(wl, false);
        char digits[48];
        const std::size_t width = static_cast<std::size_t>(line_catalogue::wavelength_field.width);
        const std::size_t n = fixed_text(air, line_catalogue::wavelength_field.decimals, digits);
        if (n > width) {
            refuse(line, "WL does not fit columns " + columns_of(line_catalogue::wavelength_item),
                   std::string(digits, n));
            return;
        }
        record_.assign(text);
        if (record_.size() < width) record_.resize(width, ' ');
        record_.replace(0, width, std::string(width - n, ' ') + std::string(digits, n));
        ++t.read;
        ++t.to_air;
        accept(record_, air);
        return;
    }
    ++t.read;
    accept(text, wl);
}

bool Converter::accept(std::string_view record, double source_nm, std::string_view source_text) {
    double wl = 0;
    const std::string_view wl_text = record.substr(0, line_catalogue::wavelength_field.width);
    records::read_double(wl_text, line_catalogue::wavelength_field.decimals, wl);
    // The band of the value written, as kestrel chooses it: in single
    // precision, which a wavelength of four decimals rounds to the side of
    // a band's bound that its decimals give.
    float wl_float = static_cast<float>(wl);
    if (wl_text.find_first_of("eEdDqQ") != std::string_view::npos ||
        (std::fabs(wl) >= 1e4 && wl_text.find('.') == std::string_view::npos)) {
        records::read_real(wl_text, line_catalogue::wavelength_field.decimals, wl_float);
    }
    const float unit = line_catalogue::band_unit(wl_float, 0.0f);
    const auto band =
        static_cast<std::size_t>(unit) - static_cast<std::size_t>(line_catalogue::first_unit);
    InputTally& t = *tally_;
    ++t.written;
    ++t.bands[band < band_count ? band : 0];
    if (wl < t.lowest) t.lowest = wl;
    if (wl > t.highest) t.highest = wl;
    const int in_band = static_cast<int>(band < band_count ? band : 0);
    const std::string_view kept = source_ != 0 ? source_text : record;
    if (space_ != nullptr) {
        // Room for every line of the run was reserved.
        if (!space_->add(in_band, wl, source_nm, kept, source_)) {
            failed_ = true;
            error_ = EOVERFLOW;
            return false;
        }
        return true;
    }
    if (!sort_->add(in_band, wl, source_nm, kept, source_)) {
        failed_ = true;
        error_ = errno;
        return false;
    }
    return true;
}

bool Import::read_input(const std::string& name) {
    records::RecordFile in;
    const bool from_input = name == "-";
    if (from_input) {
        in.adopt(STDIN_FILENO);
    } else if (!in.open(name)) {
        error_ = errno;
        return false;
    }
    tallies_.push_back({});
    InputTally& t = tallies_.back();
    converter_.start(t, sort_.get());
    ConversionSettings& settings = converter_.settings();
    t.name = from_input ? "(standard input)" : name;
    // OTHER1 holds the file's own name, without its directories, where it fits.
    const std::string base = t.name.substr(t.name.find_last_of('/') + 1);
    settings.source_name = base.size() <= line_catalogue::spans[item("OTHER1")].width ? base : "";
    t.name_in_other1 = !settings.source_name.empty();
    settings.keep_medium = options_.keep_medium;

    // The first lines tell the format.
    std::vector<std::string> first;
    std::string_view record;
    bool more = true;
    while (first.size() < 64 && (more = in.next(record)))
        first.emplace_back(record);
    if (!more && in.error() != 0) {
        error_ = in.error();
        return false;
    }
    std::optional<Format> format = options_.from ? options_.from : recognise(first);
    if (!format) {
        if (first.empty()) {
            t.format = Format::records;
            t.facts.format = "empty";
            return true;
        }
        error_ = -1;
        return false;
    }
    t.format = *format;
    InputFacts facts;
    if (options_.medium) {
        facts.medium = *options_.medium;
        facts.medium_from = Origin::option;
    }
    std::unique_ptr<LineReader> reader;
    switch (*format) {
        case Format::vald: reader = vald_reader(facts); break;
        case Format::turbospectrum: reader = turbospectrum_reader(facts); break;
        case Format::moog: {
            // MOOG's switch: a gf column without one negative value is gf.
            bool negative = from_input;
            if (!from_input) {
                records::RecordFile scan;
                if (scan.open(name)) {
                    std::string_view r;
                    while (!negative && scan.next(r)) {
                        MoogFields f;
                        if (scan.line() > 1 && moog_fields(r, f)) {
                            const auto gf = number_of(f.gf);
                            negative = gf && *gf < 0;
                        }
                    }
                }
            }
            reader = moog_reader(facts, negative);
            break;
        }
        case Format::table: {
            TableSettings ts;
            ts.columns = options_.columns;
            ts.wavelength_unit = options_.wavelength_unit;
            ts.energy_unit = options_.energy_unit;
            reader = table_reader(facts, ts);
            break;
        }
        case Format::records:
            facts.format = "catalogue records";
            facts.wavelength_unit = WavelengthUnit::nm;
            facts.energy_unit = EnergyUnit::wavenumber;
            if (!options_.medium) facts.medium_from = Origin::format;
            break;
    }
    t.facts = reader ? reader->facts : facts;
    ProgressLine progress("reading " + t.name, in.size());
    std::uint64_t number = 0;
    auto feed = [&](std::string_view text) {
        ++number;
        if (reader) {
            // A table's lines, once its header is read, are each read
            // alone: kept as they are, their records made again when
            // written.
            if (t.format == Format::table && converter_.source() == 0 &&
                sources_.size() < ExternalSort::most_sources) {
                if (auto kept = reader->clone()) {
                    sources_.push_back({std::move(kept), converter_.settings()});
                    converter_.keep_source_lines(static_cast<int>(sources_.size()));
                }
            }
            converter_.next_line(text);
            reader->read(number, text, converter_);
            // What the reader learnt from the headers holds from here on.
            t.facts = reader->facts;
        } else {
            converter_.take_record(number, text);
        }
    };
    for (const std::string& line : first) {
        feed(line);
        if (converter_.failed()) {
            error_ = converter_.error();
            return false;
        }
    }
    // Lines that each make a record of their own, once the reader knows
    // the file's columns (or records of the catalogue's own), are
    // converted on several threads.
    bool chunked = false;
    if (more && options_.jobs > 1 && (!reader || reader->clone())) {
        bool carried = false;
        if (!read_in_chunks(in, reader, t, number, progress, carried)) return false;
        chunked = !carried;
    }
    if (more && !chunked) {
        while (in.next(record)) {
            feed(record);
            if (converter_.failed()) {
                error_ = converter_.error();
                return false;
            }
            if ((number & 0xffff) == 0) progress.at(in.bytes());
        }
        if (in.error() != 0) {
            error_ = in.error();
            return false;
        }
    }
    if (reader) {
        reader->end(converter_);
        t.facts = reader->facts;
    }
    if (converter_.failed()) error_ = converter_.error();
    return !converter_.failed();
}

// The lines of a run converted on a thread, with what they gave.
struct Chunk {
    std::string text;  // whole lines, each with its line feed
    std::uint64_t first_line = 0;
    std::size_t lines = 0;
    ExternalSort::Space space;
    InputTally tally;
    std::unique_ptr<LineReader> reader;  // the file's reader as the run began (none: records)
    InputFacts facts;                    // the facts it began with
    int source = 0;                      // whose source lines are kept (0: records)
    bool failed = false;
};

void convert_chunk(Chunk& chunk, const Options& options, const ConversionSettings& settings) {
    LineReader* reader = chunk.reader.get();
    Converter converter(options, settings, chunk.tally, chunk.space);
    converter.keep_source_lines(chunk.source);
    std::string_view text = chunk.text;
    std::uint64_t number = chunk.first_line;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        converter.next_line(line);
        if (reader != nullptr) {
            reader->read(number++, line, converter);
        } else {
            converter.take_record(number++, line);
        }
        text.remove_prefix(end + 1);
    }
    chunk.failed = converter.failed();
}

// The facts a reader learnt between `before` and `after`, into `into`.
void learnt(InputFacts& into, const InputFacts& before, const InputFacts& after) {
    if (after.format != before.format) into.format = after.format;
    if (after.medium != before.medium || after.medium_from != before.medium_from) {
        into.medium = after.medium;
        into.medium_from = after.medium_from;
    }
    if (after.wavelength_unit != before.wavelength_unit ||
        after.wavelength_from != before.wavelength_from) {
        into.wavelength_unit = after.wavelength_unit;
        into.wavelength_from = after.wavelength_from;
    }
    if (after.energy_unit != before.energy_unit || after.energy_from != before.energy_from) {
        into.energy_unit = after.energy_unit;
        into.energy_from = after.energy_from;
    }
    if (after.isotope_scaled != before.isotope_scaled ||
        after.isotope_scaled_from != before.isotope_scaled_from) {
        into.isotope_scaled = after.isotope_scaled;
        into.isotope_scaled_from = after.isotope_scaled_from;
    }
}

void add_group(Group& into, const Group& from) {
    if (from.count == 0) return;
    if (into.count == 0) into.first_line = from.first_line;
    into.count += from.count;
    for (const std::string& q : from.quoted) {
        if (into.quoted.size() < quoted_lines) into.quoted.push_back(q);
    }
}

void add_groups(Groups& into, const Groups& from) {
    for (const auto& [name, g] : from.all)
        add_group(into[name], g);
}

// The tally of a run of a file's lines added to the file's, in order.
void add_tally(InputTally& into, const InputTally& from) {
    into.read += from.read;
    into.written += from.written;
    into.refused += from.refused;
    for (std::size_t b = 0; b < band_count; ++b)
        into.bands[b] += from.bands[b];
    into.lowest = std::min(into.lowest, from.lowest);
    into.highest = std::max(into.highest, from.highest);
    add_groups(into.refusals, from.refusals);
    add_groups(into.blank_texts, from.blank_texts);
    add_group(into.upper_computed, from.upper_computed);
    add_group(into.lower_computed, from.lower_computed);
    add_group(into.packed_rounded, from.packed_rounded);
    add_group(into.packed_dropped, from.packed_dropped);
    add_group(into.factor_dropped, from.factor_dropped);
    add_group(into.switched_energies, from.switched_energies);
    add_group(into.components, from.components);
    add_group(into.block_counts, from.block_counts);
    into.to_air += from.to_air;
    into.to_vacuum += from.to_vacuum;
}

bool Import::read_in_chunks(records::RecordFile& in, std::unique_ptr<LineReader>& reader,
                            InputTally& t, std::uint64_t& number, ProgressLine& progress,
                            bool& carried) {
    constexpr std::size_t chunk_bytes = 1 << 20;
    const std::size_t width = line_catalogue::record_width;
    // A run's lines each make at most one record of the record's width.
    std::size_t chunk_lines = 16384;
    while (chunk_lines > 64 && !sort_->fits(chunk_lines * width * 4, chunk_lines * 4))
        chunk_lines /= 2;
    // And its text, kept as its lines or its records of any length, a
    // quarter of the memory at most (a line more).
    std::size_t chunk_limit = chunk_bytes;
    while (chunk_limit > 4096 && !sort_->fits(chunk_limit * 4, 0))
        chunk_limit /= 2;
    const std::size_t window = 2 * static_cast<std::size_t>(options_.jobs);
    struct Running {
        std::unique_ptr<Chunk> chunk;
        std::future<void> done;
    };
    std::deque<Running> running;
    const ConversionSettings settings = converter_.settings();
    // A run's reader that can no longer read a line apart (a VALD footer
    // begun): the runs after it are read again by it, in turn, as one
    // reading on reads them, and the rest of the file after them.
    std::unique_ptr<LineReader> carry;
    // The texts of runs done, taken again: memory fresh from the system
    // costs more to fill than memory used before.
    std::vector<std::string> spare;
    // A run read again by the carried reader, in turn, as one reading on
    // reads it (what a reader of its own made of it is dropped).
    auto read_by_carried = [&](Chunk& c) {
        c.space.clear();
        c.tally = InputTally{};
        c.tally.name = t.name;
        c.reader = std::move(carry);
        c.facts = c.reader->facts;
        c.tally.facts = c.facts;
        convert_chunk(c, options_, settings);
    };
    // A run's records go to the sort and its tally to the file's; its
    // reader is carried on once it can no longer read a line apart (a
    // carried reader never can again).
    auto commit = [&](Chunk& c) {
        sort_->commit(c.space);
        add_tally(t, c.tally);
        spare.push_back(std::move(c.text));
        if (!reader) return !c.failed;
        // What its lines taught the reader (a footer's word) holds from here.
        learnt(reader->facts, c.facts, c.reader->facts);
        t.facts = reader->facts;
        if (!c.reader->clone()) carry = std::move(c.reader);
        return !c.failed;
    };
    // The oldest run, once it is read.
    auto finish_oldest = [&] {
        Running r = std::move(running.front());
        running.pop_front();
        r.done.get();
        if (carry) read_by_carried(*r.chunk);
        return commit(*r.chunk);
    };
    auto finish_all = [&] {
        bool ok = true;
        while (!running.empty())
            ok = finish_oldest() && ok;
        return ok;
    };
    std::string_view record;
    bool ok = true;
    bool more = true;
    while (ok && more && !carry) {
        auto chunk = std::make_unique<Chunk>();
        chunk->first_line = number + 1;
        chunk->tally.name = t.name;
        // The file's facts, which a line's own are told against (MOOG's
        // switch to cm-1).
        chunk->tally.facts = reader ? reader->facts : t.facts;
        chunk->source = converter_.source();
        if (!spare.empty()) {
            chunk->text = std::move(spare.back());
            spare.pop_back();
            chunk->text.clear();
        }
        chunk->text.reserve(chunk_bytes + 4096);
        // A run keeps its lines' records, or the lines themselves; a
        // catalogue record as long as it is, at least the record's width.
        std::size_t bytes = 0;
        while (chunk->lines < chunk_lines && chunk->text.size() < chunk_limit &&
               bytes < chunk_limit && (more = in.next(record))) {
            chunk->text.append(record);
            chunk->text.push_back('\n');
            ++chunk->lines;
            bytes += reader ? width : std::max(width, record.size());
        }
        number += chunk->lines;
        if (chunk->lines == 0) break;
        if (chunk->source != 0) bytes = chunk->text.size();
        while (!sort_->reserve(bytes, chunk->lines, chunk->space)) {
            // The memory is full: what is out comes back, and goes to disk
            // as a run.
            if (!finish_all()) {
                ok = false;
                break;
            }
            if (!sort_->flush()) {
                error_ = errno;
                ok = false;
                break;
            }
        }
        if (!ok) break;
        if (carry) {
            // A reader carried on from the runs before: this run is its.
            read_by_carried(*chunk);
            ok = commit(*chunk);
            break;
        }
        chunk->reader = reader ? reader->clone() : nullptr;
        chunk->facts = reader ? chunk->reader->facts : t.facts;
        Chunk& c = *chunk;
        std::future<void> done;
        try {
            done = std::async(std::launch::async, convert_chunk, std::ref(c), std::cref(options_),
                              std::cref(settings));
        } catch (const std::system_error&) {
            // No thread to be had: converted here.
            convert_chunk(c, options_, settings);
            done = std::async(std::launch::deferred, [] {});
        }
        running.push_back({std::move(chunk), std::move(done)});
        if (running.size() >= window) ok = finish_oldest();
        progress.at(in.bytes());
    }
    ok = finish_all() && ok;
    if (!ok) {
        if (error_ == 0) error_ = EOVERFLOW;
        return false;
    }
    if (in.error() != 0) {
        error_ = in.error();
        return false;
    }
    if (carry) {
        // The rest of the file is read on by the carried reader, in turn.
        carry->facts = reader->facts;
        reader = std::move(carry);
        carried = more;
    }
    return true;
}

int Import::could_not(const std::string& why) {
    bands_.remove_new();
    sort_.reset();
    if (!work_dir_.empty()) ::rmdir(work_dir_.c_str());
    // A directory made for this import goes too: DIR is as it was.
    if (made_dir_) ::rmdir(options_.output_dir.c_str());
    tell(Finding(Severity::error, rules::kinds::general, Place{options_.output_dir},
                 why + ": nothing written"));
    if (json_) json_->summary(program);
    if (report_ != nullptr) std::fclose(report_);
    return not_written;
}

bool Import::prepare_dir() {
    const std::string& dir = options_.output_dir;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || ::mkdir(dir.c_str(), 0777) != 0) return false;
        made_dir_ = true;
        work_files::set_made_dir(dir);
    } else if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

int Import::run() {
    const std::string& dir = options_.output_dir;
    // Every input is readable before DIR is made or anything written.
    for (const std::string& name : options_.inputs) {
        if (name == "-") continue;
        if (::access(name.c_str(), R_OK) != 0) {
            return could_not("cannot read '" + name + "': " + std::strerror(errno));
        }
    }
    if (!prepare_dir()) {
        return could_not("cannot make the directory '" + dir + "': " + std::strerror(errno));
    }
    bands_.dir = dir;
    std::string existing;
    for (std::size_t b = 0; b < band_count; ++b) {
        struct stat st {};
        if (::lstat(bands_.final_path(b).c_str(), &st) == 0) {
            if (!options_.replace)
                existing += (existing.empty() ? "" : ", ") + band_file_name(b);
            else if (!S_ISREG(st.st_mode)) {
                return could_not(bands_.final_path(b) + " is not a regular file");
            }
        }
    }
    if (!existing.empty()) {
        return could_not("band files exist (" + existing + "); --replace replaces them");
    }
    if (options_.report) {
        // The report never takes the place of a line list or a band file.
        struct stat report {};
        if (::stat(options_.report->c_str(), &report) == 0) {
            auto same = [&](const std::string& path) {
                struct stat other {};
                return ::stat(path.c_str(), &other) == 0 && other.st_dev == report.st_dev &&
                       other.st_ino == report.st_ino;
            };
            bool taken = false;
            for (const std::string& name : options_.inputs)
                taken = taken || same(name);
            for (std::size_t b = 0; b < band_count; ++b) {
                taken = taken || same(bands_.final_path(b)) || same(bands_.final_path(b) + "~");
            }
            if (taken) {
                return could_not("the report '" + *options_.report +
                                 "' would replace a line list or a band file");
            }
        }
        report_ = std::fopen(options_.report->c_str(), "w");
        if (report_ == nullptr) {
            return could_not("cannot write the report '" + *options_.report +
                             "': " + std::strerror(errno));
        }
        json_ = std::make_unique<Findings>(report_, false, rules::Format::json);
        text_.also_tell(json_.get());
    }
    std::string work = dir + "/.kestrel-catalogue.XXXXXX";
    if (::mkdtemp(work.data()) == nullptr) {
        return could_not("cannot make work files in '" + dir + "': " + std::strerror(errno));
    }
    work_dir_ = work;
    work_files::watch_signals();
    work_files::set_work_dir(work_dir_);
    try {
        sort_ = std::make_unique<ExternalSort>(work_dir_, options_.memory);
    } catch (const std::bad_alloc&) {
        const std::uint64_t m = options_.memory;
        const std::string size =
            m % (1 << 20) == 0 ? std::to_string(m >> 20) + "M" : grouped(m) + " bytes";
        return could_not("out of memory: the sort's " + size + " (--memory) could not be had");
    }
    for (const std::string& name : options_.inputs) {
        if (!read_input(name)) {
            if (error_ == -1) {
                return could_not("'" + name +
                                 "' is in no format kestrel-catalogue knows (--from says which)");
            }
            return could_not("cannot read '" + name + "': " + std::strerror(error_));
        }
    }
    if (!write_bands()) {
        return could_not("cannot write the band files: " + std::string(std::strerror(error_)));
    }
    sort_.reset();
    ::rmdir(work_dir_.c_str());
    // The renames are not interrupted: DIR holds the old files or the new.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    const bool renamed = rename_bands();
    if (renamed) work_files::clear();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!renamed) {
        return could_not("cannot rename the band files into place: " +
                         std::string(std::strerror(error_)));
    }
    std::uint64_t refused = 0;
    for (const InputTally& t : tallies_) {
        tell_input(t);
        refused += t.refused;
    }
    tell_totals();
    check_bands();
    const int status = refused > 0 ? some_refused : all_written;
    if (json_) {
        std::uint64_t read = 0;
        std::uint64_t written = 0;
        for (const InputTally& t : tallies_) {
            read += t.read;
            written += t.written;
        }
        const std::string line =
            records::JsonObject()
                .text("summary", program)
                .integer("records_read", static_cast<std::int64_t>(read))
                .integer("records_written", static_cast<std::int64_t>(written))
                .integer("records_refused", static_cast<std::int64_t>(refused))
                .integer("repeats", static_cast<std::int64_t>(repeats_.count))
                .integer("rounding_repeats", static_cast<std::int64_t>(rounding_repeats_.count))
                .integer("status", status)
                .done() +
            "\n";
        json_->written();  // its findings first, whole
        std::fputs(line.c_str(), report_);
        if (std::fclose(report_) != 0) {
            std::fprintf(stderr, "%s: writing the report failed: %s\n", program,
                         std::strerror(errno));
        }
        report_ = nullptr;
    }
    return status;
}

// One band file written from its records in order: the repeats among the
// records of one wavelength and the values a deck card cannot write,
// counted as they go. A band's records come in turn, so that the bands may
// be written on threads of their own and their counts added in order.
class BandWriter {
public:
    BandWriter(std::size_t band, BandFiles& files, const std::vector<DeckColumn>& narrower,
               bool drop_repeats)
        : band_(band), files_(files), narrower_(narrower), drop_repeats_(drop_repeats) {}

    // False, with errno set, when the file could not be written.
    bool put(const SortedRecord& r);

    Group repeats;
    Group rounding_repeats;
    std::uint64_t dropped_repeats = 0;
    Groups deck_overflow;
    std::vector<std::string> overflow_values;  // the first of each field in deck_overflow

private:
    // Records of one wavelength so far: their codes and wavelengths before
    // rounding.
    struct Same {
        float code;
        double source_nm;
    };
    std::size_t band_;
    BandFiles& files_;
    const std::vector<DeckColumn>& narrower_;
    bool drop_repeats_;
    std::vector<Same> same_;
    // A group's first record, whose code is read only when another record
    // of its wavelength follows.
    std::string first_code_;
    double first_source_ = 0;
    bool first_pending_ = false;
    bool started_ = false;
    double wavelength_ = 0;
};

bool BandWriter::put(const SortedRecord& r) {
    const std::size_t b = band_;
    const std::string_view code_text = line_catalogue::item_text(r.text, line_catalogue::code_item);
    bool repeat = false;
    if (!started_ || r.wavelength != wavelength_) {
        same_.clear();
        started_ = true;
        wavelength_ = r.wavelength;
        first_code_.assign(code_text);
        first_source_ = r.source_nm;
        first_pending_ = true;
    } else {
        if (first_pending_) {
            float code = 0;
            records::read_real(first_code_, line_catalogue::code_field.decimals, code);
            same_.push_back({code, first_source_});
            first_pending_ = false;
        }
        float code = 0;
        records::read_real(code_text, line_catalogue::code_field.decimals, code);
        for (const Same& s : same_) {
            if (s.code != code) continue;
            repeat = true;
            const std::uint64_t next_line = files_.lines[b] + 1;
            if (s.source_nm != r.source_nm) {
                rounding_repeats.add(band_file_name(b), next_line, r.text.substr(0, 24));
            } else {
                repeats.add(band_file_name(b), next_line, r.text.substr(0, 24));
            }
            break;
        }
        // Each code and wavelength once: a group of many equal records
        // stays one entry.
        bool known = false;
        for (const Same& s : same_)
            known = known || (s.code == code && s.source_nm == r.source_nm);
        if (!known) same_.push_back({code, r.source_nm});
    }
    if (repeat && drop_repeats_) {
        ++dropped_repeats;
        return true;
    }
    std::FILE* out = files_.out[b];
    if (std::fwrite(r.text.data(), 1, r.text.size(), out) != r.text.size() ||
        std::fputc('\n', out) == EOF) {
        return false;
    }
    const std::uint64_t line = ++files_.lines[b];
    files_.written[b] += r.text.size() + 1;
    if (files_.written[b] - files_.synced[b] >= BandFiles::writeback) files_.write_back(b);
    if (line == 1) files_.lowest[b] = r.wavelength;
    files_.highest[b] = r.wavelength;
    // Values a deck card cannot write in its columns.
    for (const DeckColumn& d : narrower_) {
        if (rules::overflows(r.text, d)) {
            Group& g = deck_overflow[line_catalogue::item_names[d.item]];
            if (g.count == 0) {
                overflow_values.emplace_back(trimmed(line_catalogue::item_text(r.text, d.item)));
            }
            g.add(band_file_name(b), line);
        }
    }
    return true;
}

bool Import::write_bands() {
    if (!bands_.open()) {
        error_ = errno;
        return false;
    }
    bands_.lowest.fill(0);
    bands_.highest.fill(0);
    std::uint64_t total = 0;
    for (const InputTally& t : tallies_)
        total += t.written;
    ProgressLine progress("writing the band files", total * 160);
    std::vector<BandWriter> writers;
    for (std::size_t b = 0; b < band_count; ++b)
        writers.emplace_back(b, bands_, narrower_, options_.drop_repeats);
    bool ok = true;
    std::vector<std::span<const ExternalSort::Entry>> in_memory;
    if (options_.jobs > 1 && sort_->sorted_in_memory(band_count, options_.jobs, in_memory)) {
        // Every record in memory: the bands written on threads of their own.
        std::atomic<std::size_t> next_band{0};
        std::atomic<std::uint64_t> done{0};
        std::mutex progress_shown;
        std::array<int, band_count> errors{};
        auto write_some = [&] {
            RecordMaker maker(sources_);
            for (std::size_t b; (b = next_band++) < band_count;) {
                std::uint64_t since = 0;
                const std::span<const ExternalSort::Entry> entries = in_memory[b];
                for (std::size_t k = 0; k < entries.size(); ++k) {
                    // The texts lie in the order they came: the ones a few
                    // ahead are fetched while this one is written.
                    if (k + 8 < entries.size()) {
                        const char* ahead = sort_->text_of(entries[k + 8]).data();
                        __builtin_prefetch(ahead);
                        __builtin_prefetch(ahead + 64);
                    }
                    SortedRecord r = ExternalSort::sorted(entries[k], sort_->text_of(entries[k]));
                    if (!maker.make(r)) {
                        errors[b] = EIO;
                        break;
                    }
                    if (!writers[b].put(r)) {
                        errors[b] = errno != 0 ? errno : EIO;
                        break;
                    }
                    since += r.text.size() + 1;
                    if (since >= (8u << 20)) {
                        const std::lock_guard<std::mutex> lock(progress_shown);
                        progress.at(done += since);
                        since = 0;
                    }
                }
                done += since;
            }
        };
        std::vector<std::future<void>> threads;
        for (unsigned k = 1; k < options_.jobs; ++k) {
            try {
                threads.push_back(std::async(std::launch::async, write_some));
            } catch (const std::system_error&) {
                break;
            }
        }
        write_some();
        for (auto& t : threads)
            t.get();
        for (const int e : errors) {
            if (e != 0 && ok) {
                ok = false;
                error_ = e;
            }
        }
    } else {
        std::uint64_t done = 0;
        RecordMaker maker(sources_);
        ok = sort_->merge([&](const SortedRecord& sorted) {
            SortedRecord r = sorted;
            if (!maker.make(r)) {
                error_ = EIO;
                return false;
            }
            if (!writers[static_cast<std::size_t>(r.band)].put(r)) {
                error_ = errno;
                return false;
            }
            done += r.text.size() + 1;
            if ((bands_.lines[static_cast<std::size_t>(r.band)] & 0xffff) == 0) {
                progress.at(done);
            }
            return true;
        });
    }
    if (!ok) {
        if (error_ == 0) error_ = errno;
        return false;
    }
    // The bands' counts in the bands' order, as one pass over them gives.
    for (BandWriter& w : writers) {
        add_group(repeats_, w.repeats);
        add_group(rounding_repeats_, w.rounding_repeats);
        dropped_repeats_ += w.dropped_repeats;
        for (std::size_t k = 0; k < w.deck_overflow.all.size(); ++k) {
            // Named, not bound: a lambda may not capture a structured
            // binding under every compiler the fuzz build uses.
            const std::string& field = w.deck_overflow.all[k].first;
            const auto& g = w.deck_overflow.all[k].second;
            const bool known = std::any_of(deck_overflow_.all.begin(), deck_overflow_.all.end(),
                                           [&](const auto& f) { return f.first == field; });
            if (!known) overflow_values_.push_back(w.overflow_values[k]);
            add_group(deck_overflow_[field], g);
        }
    }
    if (!bands_.close()) {
        error_ = errno;
        return false;
    }
    return true;
}

bool Import::rename_bands() {
    for (std::size_t b = 0; b < band_count; ++b) {
        const std::string final_path = bands_.final_path(b);
        if (options_.replace && ::access(final_path.c_str(), F_OK) == 0) {
            // The old file stays as fort.NN~.
            if (::rename(final_path.c_str(), (final_path + "~").c_str()) != 0) {
                error_ = errno;
                return false;
            }
        }
        if (::rename(bands_.new_path(b).c_str(), final_path.c_str()) != 0) {
            error_ = errno;
            return false;
        }
    }
    return true;
}

std::string nm_text(double nm) {
    return records::fixed(nm, 4);
}

void Import::tell_input(const InputTally& t) {
    const InputFacts& f = t.facts;
    const Place place{t.name};
    std::string text = f.format;
    records::JsonObject data;
    data.text("format", f.format);
    if (t.format != Format::records || f.format != "empty") {
        text += ": wavelengths in ";
        text += unit_word(f.wavelength_unit);
        if (f.wavelength_unit != WavelengthUnit::wavenumber) {
            text +=
                std::string(", ") + medium_word(f.medium) + " (" + origin_word(f.medium_from) + ")";
        } else {
            text += " (vacuum)";
        }
        text += std::string(", energies in ") + unit_word(f.energy_unit) + " (" +
                origin_word(f.energy_from) + ")";
        if (f.isotope_scaled) {
            text += *f.isotope_scaled ? "; gf isotope-scaled (" : "; gf not isotope-scaled (";
            text += std::string(origin_word(f.isotope_scaled_from)) + ")";
        }
    }
    text += "; " + counted(t.read, "record") + " read, " + grouped(t.written) + " written";
    if (t.refused > 0) text += ", " + grouped(t.refused) + " refused";
    if (t.written > 0) text += "; " + nm_text(t.lowest) + " to " + nm_text(t.highest) + " nm";
    records::JsonObject per_band;
    std::string band_words;
    for (std::size_t b = 0; b < band_count; ++b) {
        per_band.integer(band_file_name(b), static_cast<std::int64_t>(t.bands[b]));
        if (t.bands[b] == 0) continue;
        band_words +=
            (band_words.empty() ? "" : ", ") + band_file_name(b) + " " + grouped(t.bands[b]);
    }
    if (!band_words.empty()) text += " (" + band_words + ")";
    if (options_.keep_medium) {
        text += "; wavelengths kept in the file's medium (--keep-medium)";
    } else if (t.to_air > 0 || t.to_vacuum > 0) {
        text += "; " + grouped(t.to_air) + " written in air, " + grouped(t.to_vacuum) +
                " in vacuum (the catalogue's medium: air above 200 nm)";
    }
    data.text("medium", medium_word(f.medium))
        .text("medium_from", origin_word(f.medium_from))
        .text("wavelength_unit", unit_word(f.wavelength_unit))
        .text("wavelength_from", origin_word(f.wavelength_from))
        .text("energy_unit", unit_word(f.energy_unit))
        .text("energy_from", origin_word(f.energy_from));
    if (f.isotope_scaled) {
        data.boolean("isotope_scaled", *f.isotope_scaled);
    } else {
        data.null("isotope_scaled");
    }
    data.integer("records_read", static_cast<std::int64_t>(t.read))
        .integer("records_written", static_cast<std::int64_t>(t.written))
        .integer("records_refused", static_cast<std::int64_t>(t.refused))
        .json("bands", per_band.done())
        .integer("written_in_air", static_cast<std::int64_t>(t.to_air))
        .integer("written_in_vacuum", static_cast<std::int64_t>(t.to_vacuum))
        .boolean("keep_medium", options_.keep_medium)
        .integer("components", static_cast<std::int64_t>(t.components.count));
    if (t.written > 0) {
        data.number("lowest_nm", nm_text(t.lowest)).number("highest_nm", nm_text(t.highest));
    } else {
        data.null("lowest_nm").null("highest_nm");
    }
    tell(Finding(Severity::note, "input", place, text).with_data_object(data.done()));

    auto quoted_json = [](const Group& g) {
        std::string array = "[";
        for (const std::string& q : g.quoted) {
            if (array.size() > 1) array += ",";
            records::append_json_string(array, q);
        }
        return array + "]";
    };
    auto group_finding = [&](Severity severity, std::string_view kind, const Group& g,
                             const std::string& words, records::JsonObject more) {
        if (g.count == 0) return;
        std::string message = words;
        if (!g.quoted.empty() && severity != Severity::note && g.quoted.front().back() != ':') {
            message += "; first: " + g.quoted.front();
        }
        more.integer("count", static_cast<std::int64_t>(g.count))
            .json("first_lines", quoted_json(g));
        tell(Finding(severity, kind, Place{t.name, g.first_line}, message)
                 .with_data_object(more.done()));
    };
    for (const auto& [reason, g] : t.refusals.all) {
        group_finding(Severity::warning, "refused", g,
                      counted(g.count, "record") + " refused: " + reason,
                      records::JsonObject().text("reason", reason));
    }
    for (const auto& [field, g] : t.blank_texts.all) {
        group_finding(Severity::warning, "text-not-written", g,
                      counted(g.count, "value") + " too long for " + field + " (" +
                          std::to_string(line_catalogue::spans[item_by_name(field)].width) +
                          " columns), left blank",
                      records::JsonObject().text("field", field));
    }
    group_finding(Severity::note, "level-computed", t.upper_computed,
                  counted(t.upper_computed.count, "upper level") +
                      " computed as the lower level plus the wavenumber of the vacuum wavelength",
                  records::JsonObject().text("level", "upper"));
    group_finding(Severity::note, "level-computed", t.lower_computed,
                  counted(t.lower_computed.count, "lower level") +
                      " computed as the upper level less the wavenumber of the vacuum wavelength",
                  records::JsonObject().text("level", "lower"));
    group_finding(Severity::warning, "packed-damping", t.packed_rounded,
                  counted(t.packed_rounded.count, "packed van der Waals pair") +
                      " (sigma.alpha) written rounded in GAMMAW, which is read as a logarithm",
                  records::JsonObject().text("written", "rounded"));
    group_finding(Severity::warning, "packed-damping", t.packed_dropped,
                  counted(t.packed_dropped.count, "packed van der Waals pair") +
                      " too wide for GAMMAW: written 0.00, no damping given",
                  records::JsonObject().text("written", "0.00"));
    group_finding(Severity::warning, "damping-factor", t.factor_dropped,
                  counted(t.factor_dropped.count, "van der Waals enhancement factor") +
                      " not a damping constant: GAMMAW written 0.00, no damping given",
                  records::JsonObject());
    group_finding(Severity::note, "energy-switch", t.switched_energies,
                  counted(t.switched_energies.count, "excitation potential") +
                      " above 50 read as cm-1, as MOOG reads them",
                  records::JsonObject());
    group_finding(Severity::warning, "block-count", t.block_counts,
                  counted(t.block_counts.count, "block") +
                      " whose header's count of lines is not the lines it holds (Turbospectrum "
                      "reads as many as the header says; every line was read here)",
                  records::JsonObject());
    if (!t.name_in_other1 && t.written > 0) {
        tell(Finding(Severity::note, "source-not-named", place,
                     "the file's name is longer than OTHER1 (10 columns): OTHER1 left blank, "
                     "OTHER2 holds the line"));
    }
}

void Import::tell_totals() {
    const Place place{options_.output_dir};
    for (std::size_t b = 0; b < band_count; ++b) {
        std::string text = band_file_name(b) + ": " + counted(bands_.lines[b], "record");
        records::JsonObject data;
        data.text("file", band_file_name(b))
            .integer("records", static_cast<std::int64_t>(bands_.lines[b]));
        if (bands_.lines[b] > 0) {
            text += ", " + nm_text(bands_.lowest[b]) + " to " + nm_text(bands_.highest[b]) + " nm";
            data.number("lowest_nm", nm_text(bands_.lowest[b]))
                .number("highest_nm", nm_text(bands_.highest[b]));
        }
        // The check below tells each file's records: the report file alone
        // has these.
        if (json_) {
            json_->add(Finding(Severity::note, "band-file", Place{bands_.final_path(b)}, text)
                           .with_data_object(data.done()));
        }
    }
    const std::string fate =
        options_.drop_repeats ? "left out (--drop-repeats)" : "kept (a lookup takes the first)";
    if (repeats_.count > 0) {
        tell(Finding(Severity::note, "repeats", place,
                     counted(repeats_.count, "record") +
                         " repeat the code and wavelength of one before them: " + fate +
                         "; first: " + repeats_.quoted.front())
                 .with_number("count", std::to_string(repeats_.count))
                 .with("fate", options_.drop_repeats ? "dropped" : "kept"));
    }
    if (rounding_repeats_.count > 0) {
        tell(Finding(Severity::warning, "rounding-repeats", place,
                     counted(rounding_repeats_.count, "record") +
                         " of one code take the wavelength of another once rounded to 0.0001 "
                         "nm: " +
                         fate + "; first: " + rounding_repeats_.quoted.front())
                 .with_number("count", std::to_string(rounding_repeats_.count))
                 .with("fate", options_.drop_repeats ? "dropped" : "kept"));
    }
    for (std::size_t k = 0; k < deck_overflow_.all.size(); ++k) {
        const auto& [field, g] = deck_overflow_.all[k];
        tell(Finding(Severity::warning, "deck-overflow", place,
                     counted(g.count, "value") + " of " + field +
                         " too wide for the deck's card: written there as asterisks; first: " +
                         g.quoted.front() + " " + field + " " + overflow_values_[k])
                 .with("field", field)
                 .with_number("count", std::to_string(g.count))
                 .with("first", g.quoted.front())
                 .with("value", overflow_values_[k]));
    }
}

void Import::check_bands() {
    std::fprintf(stderr, "%s: the band files checked as kestrel-check checks a directory:\n",
                 program);
    Findings findings(stderr, colour_);
    if (json_) findings.also_tell(json_.get());
    for (std::size_t b = 0; b < band_count; ++b) {
        const rules::CatalogueFile file{line_catalogue::bands[b].unit, bands_.final_path(b),
                                        bands_.final_path(b)};
        rules::check_catalogue(file, findings);
    }
    findings.summary("kestrel-check");
}

}  // namespace

int run_import(const Options& options) {
    Import import(options);
    return import.run();
}

}  // namespace kestrel::catalogue
