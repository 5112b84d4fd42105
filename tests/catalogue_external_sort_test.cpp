// The import's sort in bounded memory: runs on disk, merged (in more than
// one pass when there are many), give the order of one sort in memory:
// by band, then wavelength, equal ones in the order they came.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "catalogue/external_sort.h"

namespace kestrel::catalogue {
namespace {

struct Added {
    int band;
    double wavelength;
    std::string text;
};

std::vector<Added> sorted_by(std::uint64_t memory, const std::vector<Added>& records,
                             std::uint64_t& runs) {
    char pattern[] = "/tmp/kestrel-sort-test.XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    std::vector<Added> out;
    {
        ExternalSort sort(dir, memory);
        for (const Added& r : records)
            EXPECT_TRUE(sort.add(r.band, r.wavelength, 0, r.text));
        EXPECT_TRUE(sort.merge([&](const SortedRecord& s) {
            out.push_back({s.band, s.wavelength, std::string(s.text)});
            return true;
        }));
        runs = sort.runs();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));  // every run removed
    std::filesystem::remove(dir);
    return out;
}

TEST(ExternalSort, RunsOnDiskMergeToTheOrderOfOneStableSort) {
    std::mt19937 random(29);
    std::vector<Added> records;
    for (int k = 0; k < 500000; ++k) {
        // Few distinct wavelengths, so that many records are equal.
        const int band = static_cast<int>(random() % 9);
        const double wavelength = 100.0 + static_cast<double>(random() % 500) * 0.5;
        records.push_back({band, wavelength, std::to_string(k)});
    }
    std::vector<Added> expected = records;
    std::stable_sort(expected.begin(), expected.end(), [](const Added& a, const Added& b) {
        return a.band != b.band ? a.band < b.band : a.wavelength < b.wavelength;
    });
    std::uint64_t runs = 0;
    const auto in_memory = sorted_by(256 << 20, records, runs);
    EXPECT_EQ(runs, 0u);
    const auto on_disk = sorted_by(1 << 20, records, runs);
    EXPECT_GT(runs, 64u);  // more than one merge pass
    ASSERT_EQ(in_memory.size(), expected.size());
    ASSERT_EQ(on_disk.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(in_memory[k].text, expected[k].text) << k;
        ASSERT_EQ(on_disk[k].text, expected[k].text) << k;
        ASSERT_EQ(on_disk[k].band, expected[k].band) << k;
    }
}

}  // namespace
}  // namespace kestrel::catalogue
