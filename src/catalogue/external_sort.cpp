#include "catalogue/external_sort.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <queue>

namespace kestrel::importer {

namespace {

// A run on disk, record after record: band, wavelength, source
// wavelength, length, then the record's bytes.
struct RunHeader {
    std::int32_t band;
    std::uint32_t length;
    double wavelength;
    double source_nm;
};

constexpr std::size_t run_buffer = 1 << 20;

bool before(int band_a, double wl_a, int band_b, double wl_b) {
    if (band_a != band_b) return band_a < band_b;
    return wl_a < wl_b;
}

}  // namespace

ExternalSort::ExternalSort(std::string work_dir, std::uint64_t memory)
    : work_dir_(std::move(work_dir)), memory_(memory) {
    // Four fifths of the budget hold the records, the rest their keys.
    const std::uint64_t arena = std::max<std::uint64_t>(memory_ / 5 * 4, 1 << 16);
    arena_.reserve(static_cast<std::size_t>(arena));
    entry_limit_ = std::max<std::size_t>(static_cast<std::size_t>(memory_ / 5 / sizeof(Entry)), 64);
}

ExternalSort::~ExternalSort() {
    for (std::uint64_t run = 0; run < run_count_; ++run)
        std::remove(run_name(run).c_str());
}

std::string ExternalSort::run_name(std::uint64_t run) const {
    return work_dir_ + "/run." + std::to_string(run);
}

bool ExternalSort::add(int band, double wavelength, double source_nm, std::string_view text) {
    if (used_ + text.size() > arena_.capacity() || entries_.size() == entry_limit_) {
        if (!write_run()) return false;
    }
    if (entries_.capacity() == 0) entries_.reserve(entry_limit_);
    if (arena_.size() < used_ + text.size()) {
        // The arena grows in large steps, never past its capacity.
        arena_.resize(std::min(arena_.capacity(),
                               std::max(used_ + text.size(), arena_.size() * 2 + (1 << 20))));
    }
    std::memcpy(arena_.data() + used_, text.data(), text.size());
    entries_.push_back({wavelength, source_nm, used_, static_cast<std::uint32_t>(text.size()),
                        static_cast<std::int32_t>(band)});
    used_ += text.size();
    return true;
}

bool ExternalSort::write_run() {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        if (a.band != b.band) return a.band < b.band;
        if (a.wavelength != b.wavelength) return a.wavelength < b.wavelength;
        return a.offset < b.offset;
    });
    const std::string name = run_name(run_count_);
    std::FILE* out = std::fopen(name.c_str(), "wbx");
    if (out == nullptr) return false;
    ++run_count_;
    std::setvbuf(out, nullptr, _IOFBF, run_buffer);
    bool ok = true;
    for (const Entry& e : entries_) {
        const RunHeader header{e.band, e.length, e.wavelength, e.source_nm};
        ok = ok && std::fwrite(&header, sizeof header, 1, out) == 1 &&
             std::fwrite(arena_.data() + e.offset, 1, e.length, out) == e.length;
    }
    const int error = errno;
    if (std::fclose(out) != 0) ok = false;
    if (!ok) errno = error != 0 ? error : EIO;
    entries_.clear();
    used_ = 0;
    return ok;
}

bool ExternalSort::merge(const std::function<bool(const SortedRecord&)>& take) {
    if (run_count_ == 0) {
        // Everything in memory: one sort, no work files.
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            if (a.band != b.band) return a.band < b.band;
            if (a.wavelength != b.wavelength) return a.wavelength < b.wavelength;
            return a.offset < b.offset;
        });
        for (const Entry& e : entries_) {
            const SortedRecord record{e.band, e.wavelength, e.source_nm,
                                      std::string_view(arena_.data() + e.offset, e.length)};
            if (!take(record)) return false;
        }
        return true;
    }
    if (!entries_.empty() && !write_run()) return false;
    // Memory for the records goes back before the runs are read.
    std::vector<char>().swap(arena_);
    std::vector<Entry>().swap(entries_);

    struct Source {
        std::FILE* in = nullptr;
        RunHeader header{};
        std::string text;
        bool next() {
            if (std::fread(&header, sizeof header, 1, in) != 1) return false;
            text.resize(header.length);
            return std::fread(text.data(), 1, header.length, in) == header.length;
        }
    };
    std::vector<Source> sources(run_count_);
    const std::size_t buffer =
        std::max<std::size_t>(64 << 10, static_cast<std::size_t>(memory_ / (run_count_ + 1)));
    bool ok = true;
    for (std::uint64_t run = 0; run < run_count_ && ok; ++run) {
        sources[run].in = std::fopen(run_name(run).c_str(), "rb");
        if (sources[run].in == nullptr) {
            ok = false;
            break;
        }
        std::setvbuf(sources[run].in, nullptr, _IOFBF, std::min(buffer, run_buffer * 4));
    }
    // The earliest of the runs' next records; among equal ones the earlier
    // run's, which came first.
    auto later = [&](std::size_t a, std::size_t b) {
        const RunHeader& x = sources[a].header;
        const RunHeader& y = sources[b].header;
        if (before(y.band, y.wavelength, x.band, x.wavelength)) return true;
        if (before(x.band, x.wavelength, y.band, y.wavelength)) return false;
        return a > b;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> next(later);
    for (std::size_t run = 0; run < sources.size() && ok; ++run) {
        if (sources[run].next()) next.push(run);
    }
    while (ok && !next.empty()) {
        const std::size_t run = next.top();
        next.pop();
        Source& s = sources[run];
        const SortedRecord record{s.header.band, s.header.wavelength, s.header.source_nm, s.text};
        if (!take(record)) {
            ok = false;
            break;
        }
        if (s.next()) {
            next.push(run);
        } else if (std::ferror(s.in)) {
            ok = false;
        }
    }
    const int error = errno;
    for (Source& s : sources) {
        if (s.in != nullptr) std::fclose(s.in);
    }
    errno = error;
    return ok;
}

}  // namespace kestrel::importer
