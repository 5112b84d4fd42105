// A file written beside its name: it takes the name only when put in
// place, never replacing a file that appeared meanwhile, and leaves no
// temporary file behind either way.
#include "records/written_beside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kestrel::records {
namespace {

namespace fs = std::filesystem;

class WrittenBeside : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestrel-beside-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }
    void write(const char* name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
    static void put(const FileWrittenBeside& file, const std::string& text) {
        ASSERT_EQ(::write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    fs::path dir_;
};

TEST_F(WrittenBeside, ANewNameIsTakenOnlyWhenPutInPlace) {
    FileWrittenBeside file;
    ASSERT_TRUE(file.begin(path("report"), AtReport::removed));
    EXPECT_FALSE(file.replaces());
    put(file, "whole\n");
    EXPECT_FALSE(fs::exists(path("report")));
    EXPECT_TRUE(file.put_in_place());
    EXPECT_EQ(read("report"), "whole\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(WrittenBeside, AFileThatHadTheNameIsReplacedKeepingItsPermissions) {
    write("report", "earlier\n");
    fs::permissions(path("report"), fs::perms::owner_read | fs::perms::owner_write);
    FileWrittenBeside file;
    ASSERT_TRUE(file.begin(path("report"), AtReport::removed));
    EXPECT_TRUE(file.replaces());
    put(file, "later\n");
    EXPECT_EQ(read("report"), "earlier\n");
    EXPECT_TRUE(file.put_in_place());
    EXPECT_EQ(read("report"), "later\n");
    EXPECT_EQ(fs::status(path("report")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entries(), 1u);
}

// A file that took the name meanwhile, or took the place of the one begun
// with, is never replaced.
TEST_F(WrittenBeside, NeverReplacesAFileThatAppearedMeanwhile) {
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "the name had a file" : "a new name");
        fs::remove_all(path("report"));
        if (existed) write("report", "earlier\n");
        FileWrittenBeside file;
        ASSERT_TRUE(file.begin(path("report"), AtReport::removed));
        put(file, "mine\n");
        fs::remove(path("report"));
        write("report", "another's\n");
        EXPECT_FALSE(file.put_in_place());
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(read("report"), "another's\n");
        EXPECT_EQ(entries(), 1u);
    }
}

TEST_F(WrittenBeside, RemovedOrDroppedLeavesTheNameAsItWas) {
    write("report", "earlier\n");
    {
        FileWrittenBeside file;
        ASSERT_TRUE(file.begin(path("report"), AtReport::removed));
        put(file, "given up\n");
        file.remove();
        FileWrittenBeside dropped;
        ASSERT_TRUE(dropped.begin(path("report"), AtReport::removed));
        EXPECT_EQ(entries(), 2u);
    }
    EXPECT_EQ(read("report"), "earlier\n");
    EXPECT_EQ(entries(), 1u);
}

// Only a regular file or a free name; anything else is written in place.
TEST_F(WrittenBeside, OnlyARegularFileOrAFreeName) {
    write("file", "");
    fs::create_directory(path("directory"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_symlink("file", path("link"));
    EXPECT_TRUE(beside_possible(AT_FDCWD, path("file")));
    EXPECT_TRUE(beside_possible(AT_FDCWD, path("free")));
    EXPECT_FALSE(beside_possible(AT_FDCWD, path("directory")));
    EXPECT_FALSE(beside_possible(AT_FDCWD, path("fifo")));
    EXPECT_FALSE(beside_possible(AT_FDCWD, path("link")));
    EXPECT_FALSE(beside_possible(AT_FDCWD, "/dev/null"));
    FileWrittenBeside file;
    EXPECT_FALSE(file.begin(path("fifo"), AtReport::removed));
    EXPECT_EQ(errno, EEXIST);
}

// The ends of a run: a report keeps or removes each file as it was begun.
TEST_F(WrittenBeside, AReportSettlesEachAsItWasBegun) {
    FileWrittenBeside kept;
    FileWrittenBeside removed;
    ASSERT_TRUE(kept.begin(path("deck"), AtReport::put_in_place));
    ASSERT_TRUE(removed.begin(path("report"), AtReport::removed));
    put(kept, "deck\n");
    put(removed, "report\n");
    settle_files_written_beside();
    EXPECT_FALSE(kept.active());
    EXPECT_FALSE(removed.active());
    EXPECT_EQ(read("deck"), "deck\n");
    EXPECT_FALSE(fs::exists(path("report")));
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace kestrel::records
