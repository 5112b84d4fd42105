// The records of an import put in the catalogue's order in bounded
// memory: by band, then by wavelength, equal wavelengths in the order they
// came (a stable sort). Records gather in memory up to the budget; each
// full load is sorted and written as a run to a directory of work files,
// and the runs are merged at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::catalogue {

// One record as the sort gives it back: the record itself, or the line of
// a list it was made from (`source` above 0 says whose, the importer's
// count), made again when it is written. A source line is a third of a
// record's bytes: the memory a sort fills first costs more than the
// conversion done twice.
struct SortedRecord {
    int band = 0;            // index in the band table
    double wavelength = 0;   // as written, nm
    double source_nm = 0;    // before rounding: tells rounding repeats apart (a record's)
    std::string_view text;   // the record, or the source line, without a line end
    int source = 0;          // 0: a record; else the list its source line is of
    std::uint64_t line = 0;  // of a source line, in its list
};

class ExternalSort {
public:
    // Work files go in `work_dir` (made and removed by the caller), the
    // memory for records is at most `memory` bytes.
    ExternalSort(std::string work_dir, std::uint64_t memory);
    ~ExternalSort();
    ExternalSort(const ExternalSort&) = delete;
    ExternalSort& operator=(const ExternalSort&) = delete;

    // False, with errno set, when a run could not be written. A source
    // line (source above 0) gives its line's number as `source_nm`.
    bool add(int band, double wavelength, double source_nm, std::string_view text, int source = 0);

    // The most lists whose lines the sort holds as source lines.
    static constexpr int most_sources = 0xffff;

    struct Entry {
        double wavelength;
        double source_nm;      // a record's; a source line's number in its list
        std::uint64_t offset;  // in the arena; also the input order
        std::uint32_t length;
        std::int16_t band;
        std::uint16_t source;
    };
    static SortedRecord sorted(const Entry& e, std::string_view text) {
        SortedRecord r{e.band, e.wavelength, e.source_nm, text, e.source, 0};
        if (e.source != 0) r.line = static_cast<std::uint64_t>(e.source_nm);
        return r;
    }
    // Room in memory for a run of records that another thread converts:
    // at most `count` records of `bytes` in all, filled by add() and
    // handed back by commit() in the order the spaces were reserved.
    class Space {
    public:
        // False when the record would go past the room reserved.
        bool add(int band, double wavelength, double source_nm, std::string_view text,
                 int source = 0);
        std::size_t records() const { return used_count_; }
        // Empty again, its room kept.
        void clear() { used_bytes_ = used_count_ = 0; }

    private:
        friend class ExternalSort;
        char* text_ = nullptr;
        Entry* entries_ = nullptr;
        std::uint64_t offset_ = 0;  // of text_ in the arena
        std::size_t bytes_ = 0;
        std::size_t count_ = 0;
        std::size_t used_bytes_ = 0;
        std::size_t used_count_ = 0;
    };
    // False when the memory left holds no such room: commit what is out,
    // then flush() and reserve again; a room larger than fits() never fits.
    bool reserve(std::size_t bytes, std::size_t count, Space& space);
    void commit(const Space& space);
    bool fits(std::size_t bytes, std::size_t count) const {
        return bytes <= arena_capacity_ && count <= entry_limit_;
    }
    // Writes the records held so far as a run (none out in spaces); false,
    // with errno set, when it could not be written.
    bool flush() { return entry_count_ == 0 || write_run(); }
    // Gives every record in order; false, with errno set, when a run could
    // not be read or `take` returned false.
    bool merge(const std::function<bool(const SortedRecord&)>& take);

    std::uint64_t runs() const { return run_count_; }

    // When no run went to disk: the records in memory sorted, `jobs`
    // threads sorting the bands (0 to bands - 1) apart, and each band's in
    // order in `out`; false, and nothing done, when runs must be merged.
    bool sorted_in_memory(std::size_t bands, unsigned jobs,
                          std::vector<std::span<const Entry>>& out);
    std::string_view text_of(const Entry& e) const { return {arena_ + e.offset, e.length}; }

private:
    bool write_run();
    bool merge_runs(const std::vector<std::uint64_t>& runs,
                    const std::function<bool(const SortedRecord&)>& take);
    std::string run_name(std::uint64_t run) const;

    void sort_entries();
    void release_memory();

    std::string work_dir_;
    std::uint64_t memory_;
    // One mapping of the budget, in large pages where the system gives
    // them (a page fault each 4 KB costs more than the sort): the records'
    // bytes from its start, their entries from its end down.
    char* memory_map_ = nullptr;
    std::size_t map_size_ = 0;
    char* arena_ = nullptr;
    std::size_t arena_capacity_ = 0;
    std::size_t used_ = 0;
    Entry* entries_ = nullptr;
    std::size_t entry_count_ = 0;
    std::size_t entry_limit_ = 0;
    std::uint64_t run_count_ = 0;
    // Spaces reserved and not yet committed, and the memory they take.
    std::size_t outstanding_ = 0;
    std::size_t reserved_bytes_ = 0;
    std::size_t reserved_count_ = 0;
};

}  // namespace kestrel::catalogue
