#include "catalogue/external_sort.h"

#include "catalogue/work_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <queue>
#include <system_error>

#include <sys/mman.h>

namespace kestrel::catalogue {

namespace {

// A run on disk, record after record: band, wavelength, source
// wavelength, length, then the record's bytes.
struct RunHeader {
    std::int16_t band;
    std::uint16_t source;
    std::uint32_t length;
    double wavelength;
    double source_nm;
};

constexpr std::size_t run_buffer = 1 << 20;

// A buffer of its own for a stream: given none, the C library buffers a
// block of the disk's (4 KB), whatever size is asked for.
std::unique_ptr<char[]> buffered(std::FILE* f, std::size_t size) {
    std::unique_ptr<char[]> buffer(new char[size]);
    std::setvbuf(f, buffer.get(), _IOFBF, size);
    return buffer;
}
// The most runs read at once.
constexpr std::size_t fan_in = 64;

bool before(int band_a, double wl_a, int band_b, double wl_b) {
    if (band_a != band_b) return band_a < band_b;
    return wl_a < wl_b;
}

}  // namespace

ExternalSort::ExternalSort(std::string work_dir, std::uint64_t memory)
    : work_dir_(std::move(work_dir)), memory_(memory) {
    map_size_ = static_cast<std::size_t>(std::max<std::uint64_t>(memory_, 1 << 20)) / 4096 * 4096;
    void* map =
        ::mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    ::madvise(map, map_size_, MADV_HUGEPAGE);
    memory_map_ = static_cast<char*>(map);
    // Four fifths of the budget hold the records, the rest their entries.
    entry_limit_ = map_size_ / 5 / sizeof(Entry);
    arena_ = memory_map_;
    arena_capacity_ = map_size_ - entry_limit_ * sizeof(Entry);
    entries_ = reinterpret_cast<Entry*>(memory_map_ + arena_capacity_);
}

ExternalSort::~ExternalSort() {
    release_memory();
    for (std::uint64_t run = 0; run < run_count_; ++run)
        std::remove(run_name(run).c_str());
}

void ExternalSort::release_memory() {
    if (memory_map_ != nullptr) ::munmap(memory_map_, map_size_);
    memory_map_ = arena_ = nullptr;
    entries_ = nullptr;
    entry_count_ = 0;
}

void ExternalSort::sort_entries() {
    std::sort(entries_, entries_ + entry_count_, [](const Entry& a, const Entry& b) {
        if (a.band != b.band) return a.band < b.band;
        if (a.wavelength != b.wavelength) return a.wavelength < b.wavelength;
        return a.offset < b.offset;
    });
}

bool ExternalSort::sorted_in_memory(std::size_t bands, unsigned jobs,
                                    std::vector<std::span<const Entry>>& out) {
    if (run_count_ > 0) return false;
    // The entries put in their bands in place, a band after another (the
    // order within a band is the sort's), then each band sorted alone.
    std::vector<std::size_t> start(bands + 1, 0);
    for (std::size_t k = 0; k < entry_count_; ++k)
        ++start[static_cast<std::size_t>(entries_[k].band) + 1];
    for (std::size_t b = 0; b < bands; ++b)
        start[b + 1] += start[b];
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t b = 0; b < bands; ++b) {
        while (next[b] < start[b + 1]) {
            Entry& e = entries_[next[b]];
            const auto home = static_cast<std::size_t>(e.band);
            if (home == b) {
                ++next[b];
            } else {
                std::swap(e, entries_[next[home]++]);
            }
        }
    }
    std::atomic<std::size_t> next_band{0};
    auto sort_some = [&] {
        for (std::size_t b; (b = next_band++) < bands;) {
            std::sort(entries_ + start[b], entries_ + start[b + 1],
                      [](const Entry& a, const Entry& c) {
                          if (a.wavelength != c.wavelength) return a.wavelength < c.wavelength;
                          return a.offset < c.offset;
                      });
        }
    };
    std::vector<std::future<void>> threads;
    for (unsigned k = 1; k < jobs && k < bands; ++k) {
        try {
            threads.push_back(std::async(std::launch::async, sort_some));
        } catch (const std::system_error&) {
            break;
        }
    }
    sort_some();
    for (auto& t : threads)
        t.get();
    out.clear();
    for (std::size_t b = 0; b < bands; ++b)
        out.emplace_back(entries_ + start[b], start[b + 1] - start[b]);
    return true;
}

std::string ExternalSort::run_name(std::uint64_t run) const {
    return work_dir_ + "/run." + std::to_string(run);
}

bool ExternalSort::add(int band, double wavelength, double source_nm, std::string_view text,
                       int source) {
    if (used_ + text.size() > arena_capacity_ || entry_count_ == entry_limit_) {
        if (!write_run()) return false;
        if (text.size() > arena_capacity_) {
            errno = EOVERFLOW;
            return false;
        }
    }
    std::memcpy(arena_ + used_, text.data(), text.size());
    entries_[entry_count_++] = {wavelength,
                                source_nm,
                                used_,
                                static_cast<std::uint32_t>(text.size()),
                                static_cast<std::int16_t>(band),
                                static_cast<std::uint16_t>(source)};
    used_ += text.size();
    return true;
}

bool ExternalSort::Space::add(int band, double wavelength, double source_nm, std::string_view text,
                              int source) {
    if (used_bytes_ + text.size() > bytes_ || used_count_ == count_) return false;
    std::memcpy(text_ + used_bytes_, text.data(), text.size());
    entries_[used_count_++] = {wavelength,
                               source_nm,
                               offset_ + used_bytes_,
                               static_cast<std::uint32_t>(text.size()),
                               static_cast<std::int16_t>(band),
                               static_cast<std::uint16_t>(source)};
    used_bytes_ += text.size();
    return true;
}

bool ExternalSort::reserve(std::size_t bytes, std::size_t count, Space& space) {
    if (outstanding_ == 0) {
        reserved_bytes_ = used_;
        reserved_count_ = entry_count_;
    }
    if (reserved_bytes_ + bytes > arena_capacity_ || reserved_count_ + count > entry_limit_) {
        return false;
    }
    space = Space{};
    space.text_ = arena_ + reserved_bytes_;
    space.entries_ = entries_ + reserved_count_;
    space.offset_ = reserved_bytes_;
    space.bytes_ = bytes;
    space.count_ = count;
    reserved_bytes_ += bytes;
    reserved_count_ += count;
    ++outstanding_;
    return true;
}

void ExternalSort::commit(const Space& space) {
    // The entries close up behind those before them; the text a space
    // did not use stays a gap in the arena, its order kept by the offsets.
    std::memmove(entries_ + entry_count_, space.entries_, space.used_count_ * sizeof(Entry));
    entry_count_ += space.used_count_;
    used_ = space.offset_ + space.used_bytes_;
    --outstanding_;
}

bool ExternalSort::write_run() {
    sort_entries();
    const std::string name = run_name(run_count_);
    std::FILE* out = std::fopen(name.c_str(), "wbx");
    if (out == nullptr) return false;
    ++run_count_;
    work_files::set_runs(run_count_);
    const auto buffer = buffered(out, run_buffer);
    bool ok = true;
    for (std::size_t k = 0; k < entry_count_; ++k) {
        const Entry& e = entries_[k];
        const RunHeader header{e.band, e.source, e.length, e.wavelength, e.source_nm};
        ok = ok && std::fwrite(&header, sizeof header, 1, out) == 1 &&
             std::fwrite(arena_ + e.offset, 1, e.length, out) == e.length;
    }
    const int error = errno;
    if (std::fclose(out) != 0) ok = false;
    if (!ok) errno = error != 0 ? error : EIO;
    entry_count_ = 0;
    used_ = 0;
    return ok;
}

bool ExternalSort::merge(const std::function<bool(const SortedRecord&)>& take) {
    if (run_count_ == 0) {
        // Everything in memory: one sort, no work files.
        sort_entries();
        for (std::size_t k = 0; k < entry_count_; ++k) {
            // The records lie in the order they came: the ones a few ahead
            // are fetched while this one is written.
            if (k + 8 < entry_count_) {
                const char* ahead = arena_ + entries_[k + 8].offset;
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64);
                __builtin_prefetch(ahead + 128);
            }
            const Entry& e = entries_[k];
            if (!take(sorted(e, std::string_view(arena_ + e.offset, e.length)))) return false;
        }
        return true;
    }
    if (entry_count_ > 0 && !write_run()) return false;
    // Memory for the records goes back before the runs are read.
    release_memory();

    // At most `fan_in` runs are read at once, each through a buffer of its
    // share of the budget: more runs are first merged, the oldest together,
    // into one run that takes their place in the order.
    std::vector<std::uint64_t> order(run_count_);
    for (std::uint64_t run = 0; run < run_count_; ++run)
        order[run] = run;
    while (order.size() > fan_in) {
        const std::uint64_t merged = run_count_;
        const std::string name = run_name(merged);
        std::FILE* out = std::fopen(name.c_str(), "wbx");
        if (out == nullptr) return false;
        ++run_count_;
        work_files::set_runs(run_count_);
        const auto buffer = buffered(out, run_buffer);
        const std::vector<std::uint64_t> group(order.begin(), order.begin() + fan_in);
        bool written = merge_runs(group, [&](const SortedRecord& r) {
            const RunHeader header{static_cast<std::int16_t>(r.band),
                                   static_cast<std::uint16_t>(r.source),
                                   static_cast<std::uint32_t>(r.text.size()), r.wavelength,
                                   r.source != 0 ? static_cast<double>(r.line) : r.source_nm};
            return std::fwrite(&header, sizeof header, 1, out) == 1 &&
                   std::fwrite(r.text.data(), 1, r.text.size(), out) == r.text.size();
        });
        const int error = errno;
        if (std::fclose(out) != 0) written = false;
        if (!written) {
            errno = error != 0 ? error : EIO;
            return false;
        }
        for (const std::uint64_t run : group)
            std::remove(run_name(run).c_str());
        order.erase(order.begin(), order.begin() + fan_in);
        order.insert(order.begin(), merged);
    }
    return merge_runs(order, take);
}

bool ExternalSort::merge_runs(const std::vector<std::uint64_t>& runs,
                              const std::function<bool(const SortedRecord&)>& take) {
    struct Source {
        std::FILE* in = nullptr;
        std::unique_ptr<char[]> buffer;
        RunHeader header{};
        std::string text;
        bool next() {
            if (std::fread(&header, sizeof header, 1, in) != 1) return false;
            text.resize(header.length);
            return std::fread(text.data(), 1, header.length, in) == header.length;
        }
    };
    std::vector<Source> sources(runs.size());
    const std::size_t buffer = std::clamp<std::size_t>(
        static_cast<std::size_t>(memory_ / (runs.size() + 1)), 16 << 10, run_buffer * 4);
    bool ok = true;
    for (std::size_t k = 0; k < runs.size() && ok; ++k) {
        sources[k].in = std::fopen(run_name(runs[k]).c_str(), "rb");
        if (sources[k].in == nullptr) {
            ok = false;
            break;
        }
        sources[k].buffer = buffered(sources[k].in, buffer);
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
    for (std::size_t k = 0; k < sources.size() && ok; ++k) {
        if (sources[k].next()) next.push(k);
    }
    while (ok && !next.empty()) {
        const std::size_t k = next.top();
        next.pop();
        Source& s = sources[k];
        SortedRecord record{s.header.band, s.header.wavelength, s.header.source_nm,
                            s.text,        s.header.source,     0};
        if (record.source != 0) record.line = static_cast<std::uint64_t>(record.source_nm);
        if (!take(record)) {
            ok = false;
            break;
        }
        if (s.next()) {
            next.push(k);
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

}  // namespace kestrel::catalogue
