#include "kestrel/band_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <tuple>
#include <vector>

#include "records/line_feed.h"
#include "records/record_file.h"
#include "rules/line_report.h"
#include "rules/slips.h"

namespace kestrel::front {

using namespace rules;

namespace {

// WL and CODE of a record; false when it does not convert.
bool wavelength_and_code(const ReadyRecord& record, line_catalogue::Line& line) {
    if (!record.plain) return line_catalogue::read_fields(record.text, line);
    line.WL = plain_record.real(record.columns, line_catalogue::wavelength_item);
    line.CODE = plain_record.real(record.columns, line_catalogue::code_item);
    return true;
}

// The lines by typed wavelength, for the codes of every record near one.
class OtherCodes {
public:
    explicit OtherCodes(std::span<LineFound* const> lines) : lines_(lines) {
        by_wavelength_.reserve(lines.size());
        for (std::uint32_t i = 0; i < lines.size(); ++i) {
            if (!std::isnan(lines[i]->lookup.typed.wavelength)) by_wavelength_.push_back(i);
        }
        std::sort(by_wavelength_.begin(), by_wavelength_.end(),
                  [&](std::uint32_t a, std::uint32_t b) {
                      return lines[a]->lookup.typed.wavelength < lines[b]->lookup.typed.wavelength;
                  });
    }

    void note(const line_catalogue::Line& record) {
        // A little wider than the tolerance; the rule itself decides.
        const float low = record.WL - 2 * line_catalogue::tolerance;
        auto at = std::lower_bound(
            by_wavelength_.begin(), by_wavelength_.end(), low,
            [&](std::uint32_t i, float w) { return lines_[i]->lookup.typed.wavelength < w; });
        for (; at != by_wavelength_.end(); ++at) {
            const LineFound& found = *lines_[*at];
            if (found.lookup.typed.wavelength > record.WL + 2 * line_catalogue::tolerance) break;
            if (record.CODE == found.lookup.typed.code ||
                !line_catalogue::within_tolerance(record.WL, found.lookup.typed.wavelength)) {
                continue;
            }
            LineDetails& line = *found.details;
            const auto known = line.other_codes.begin() +
                               std::min<std::size_t>(line.other_count, line.other_codes.size());
            if (std::find(line.other_codes.begin(), known, record.CODE) != known) continue;
            if (line.other_count < line.other_codes.size()) {
                line.other_codes[line.other_count] = record.CODE;
            }
            ++line.other_count;
        }
    }

private:
    std::span<LineFound* const> lines_;
    std::vector<std::uint32_t> by_wavelength_;
};

// The slips' candidates of a read, looked up by value in the read of the
// lines: a candidate's own lookup from the first record ends at its first
// match, as a scan ends, unless a record that does not convert or the scan
// limit comes first; and the records of its code in its slip window are
// counted over the whole file. The records' WL and CODE are converted for
// them anyway, so a candidate costs a few comparisons a record near it.
class CandidateScan {
public:
    explicit CandidateScan(std::span<CandidateFound* const> candidates) : candidates_(candidates) {
        order_.reserve(candidates.size());
        for (std::uint32_t i = 0; i < candidates.size(); ++i) {
            CandidateFound& candidate = *candidates[i];
            candidate.lookup.counter = 0;  // its first match, while the file is read
            candidate.code_nearby = 0;
            const TypedLine& typed = candidate.lookup.typed;
            // A NaN matches nothing and has no window.
            if (!std::isnan(typed.wavelength) && !std::isnan(typed.code)) {
                order_.push_back({typed.code, typed.wavelength, i});
            }
        }
        std::sort(order_.begin(), order_.end(), [](const Key& a, const Key& b) {
            return std::tie(a.code, a.wavelength) < std::tie(b.code, b.wavelength);
        });
    }

    bool empty() const { return candidates_.empty(); }

    // Record `number`, which converts.
    void note(const line_catalogue::Line& record, std::uint64_t number) {
        if (std::isnan(record.WL) || std::isnan(record.CODE)) return;
        const float low = record.WL - slip_window_half_width;
        auto at = std::lower_bound(
            order_.begin(), order_.end(), record.CODE, [&](const Key& k, float code) {
                return k.code < code || (k.code == code && k.wavelength < low);
            });
        const bool may_end =
            number <= static_cast<std::uint64_t>(line_catalogue::scan_limit) && unreadable_ == 0;
        for (; at != order_.end(); ++at) {
            if (at->code != record.CODE || at->wavelength > record.WL + slip_window_half_width)
                break;
            if (!(std::abs(record.WL - at->wavelength) <= slip_window_half_width)) continue;
            CandidateFound& candidate = *candidates_[at->candidate];
            ++candidate.code_nearby;
            if (may_end && candidate.lookup.counter == 0 &&
                line_catalogue::matches(record.WL, record.CODE, at->wavelength, at->code)) {
                candidate.lookup.counter = static_cast<std::int32_t>(number);
            }
        }
    }
    // Record `number` does not convert: it ends every lookup still looking.
    void unreadable(std::uint64_t number) {
        if (unreadable_ == 0) unreadable_ = number;
    }

    // Each candidate's end, as its own scan of the file's `records` gives it.
    void end(std::uint64_t records) const {
        const auto limit = static_cast<std::uint64_t>(line_catalogue::scan_limit);
        for (CandidateFound* candidate : candidates_) {
            LineLookup& lookup = candidate->lookup;
            if (lookup.counter > 0) {
                lookup.end = ScanEnd::found;
            } else if (unreadable_ != 0 && unreadable_ <= limit) {
                lookup.end = ScanEnd::unreadable;
                lookup.counter = static_cast<std::int32_t>(unreadable_);
            } else if (records >= limit) {
                lookup.end = ScanEnd::limit_reached;
                lookup.counter = line_catalogue::scan_limit + 1;
            } else {
                lookup.end = ScanEnd::end_of_file;
                lookup.counter = static_cast<std::int32_t>(records + 1);
            }
        }
    }

private:
    struct Key {
        float code;
        float wavelength;
        std::uint32_t candidate;
    };

    std::span<CandidateFound* const> candidates_;
    std::vector<Key> order_;
    std::uint64_t unreadable_ = 0;  // the first record that does not convert
};

}  // namespace

namespace {

// Opens the band file `path` for one read: a regular file, or a device
// (such as /dev/null), read as a file is. A FIFO or a socket is never
// opened here: what a read took from it would be lost to the session.
// False when it is neither, or cannot be opened.
bool open_band(records::RecordFile& in, const std::string& path, int& device) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    if (S_ISREG(status.st_mode)) return in.open(path);
    if (!S_ISCHR(status.st_mode) && !S_ISBLK(status.st_mode)) return false;
    device = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (device < 0) return false;
    if (::fstat(device, &status) != 0 || (!S_ISCHR(status.st_mode) && !S_ISBLK(status.st_mode))) {
        return false;
    }
    ::fcntl(device, F_SETFL, ::fcntl(device, F_GETFL) & ~O_NONBLOCK);
    in.adopt(device);
    return true;
}

}  // namespace

bool read_band(const std::string& path, std::span<LineFound* const> lines,
               const BandReadSettings& settings, std::span<CandidateFound* const> candidates) {
    records::RecordFile in;
    int device = -1;
    struct Closed {
        int& fd;
        ~Closed() {
            if (fd >= 0) ::close(fd);
        }
    } closed{device};
    if (!open_band(in, path, device)) return false;
    std::vector<LineLookup> lookups;
    lookups.reserve(lines.size());
    for (const LineFound* line : lines)
        lookups.push_back({line->lookup.typed});
    const auto ended = [&](std::size_t i, const ReadyRecord&) {
        if (lookups[i].end == ScanEnd::found) lines[i]->record_at = in.record_at();
    };
    CandidateScan slips(candidates);
    if (settings.components || settings.others || !candidates.empty()) {
        // The record taken, for the report; a found record converts.
        const auto ended_told = [&](std::size_t i, const ReadyRecord& ready) {
            ended(i, ready);
            line_catalogue::Line taken{};
            if (lines[i]->details == nullptr || lookups[i].end != ScanEnd::found ||
                !line_catalogue::read_fields(ready.text, taken)) {
                return;
            }
            LineDetails& details = *lines[i]->details;
            details.taken_wavelength = taken.WL;
            details.taken_code = taken.CODE;
            details.taken_gflog = taken.GFLOG;
            details.field_overflow = field_overflow_of(taken);
        };
        OtherCodes others(settings.others ? lines : std::span<LineFound* const>{});
        const bool each = settings.others || !slips.empty();
        line_catalogue::Line record{};
        const std::uint64_t records = read_band_for_lines(
            in, std::span(lookups), ended_told,
            [&](std::size_t i, const ReadyRecord& ready, std::uint64_t number) {
                LineFound& line = *lines[i];
                if (line.details != nullptr) ++line.details->candidates;
                if (!settings.components) return;
                if (!line.window) line.window = std::make_unique<LineWindow>();
                line_catalogue::Line fields{};
                line_catalogue::read_fields(ready.text, fields);
                const std::size_t before = line.window->transitions.all().size();
                line.window->transitions.add(number, fields);
                if (line.window->transitions.all().size() > before) {
                    line.window->first_at.push_back(in.record_at());
                    if (line.details != nullptr) {
                        line.window->first_overflow.push_back(field_overflow_of(fields));
                    }
                }
            },
            [&](const ReadyRecord& ready, std::uint64_t number) {
                if (!each) return;
                if (!wavelength_and_code(ready, record)) {
                    slips.unreadable(number);
                    return;
                }
                if (settings.others) others.note(record);
                slips.note(record, number);
            });
        slips.end(records);
    } else {
        scan_catalogue_for_lines(in, std::span(lookups), ended);
    }
    // A read that failed part way is met by the session as it reads.
    if (in.error() != 0) return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i]->lookup.end = lookups[i].end;
        lines[i]->lookup.counter = lookups[i].counter;
    }
    return true;
}

}  // namespace kestrel::front
