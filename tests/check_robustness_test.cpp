// kestrel-check's own robustness: every byte it prints is safe for a
// terminal, a failed write of its findings, a directory given as --lines
// and too little memory each end with status 2 and a message, and a
// negative infinity is a wavelength.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrel_process.h"
#include "vocabulary.h"

namespace kestrel::testing {
namespace {

RunResult check(Workspace& ws, std::vector<std::string> arguments = {}) {
    ws.use_binary(KESTREL_CHECK_BINARY);
    ws.use_arguments(std::move(arguments));
    return ws.run("");
}

// True when `text` holds a byte a terminal takes as a command: C0 but the
// line feed, DEL, or a byte of 0x80 or more (every one the tests below
// print is part of a control character or of no character at all).
bool raw_control(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte >= 0x7f) return true;
    }
    return false;
}

TEST(CheckOutput, ControlBytesFromFilesAndNamesAreEscaped) {
    Workspace ws;
    write_empty_catalogue(ws);
    // A record with ESC, BEL, CR, a raw CSI byte and CSI written in UTF-8.
    ws.write("fort.16", "\x1b[1m\x07\r\x9b\xc2\x9bq\n");
    // A name whose line feed would forge a finding of its own.
    const std::string forged = "band\nfort.18: error: forged";
    ws.write(forged, "");
    ws.set_env("FORT18", forged);
    ws.write("inplines.dat", "LINE\n\x1b]0;title\x07\n");
    const RunResult run = check(ws, {"--model", "model\x1b[2J"});
    EXPECT_FALSE(raw_control(run.out)) << run.out;
    EXPECT_FALSE(raw_control(run.err)) << run.err;
    EXPECT_NE(run.out.find("\"\\033[1m\\007\\015\\233\\302\\233q\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("band\\nfort.18: error: forged: note:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\nfort.18: error: forged"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("model\\033[2J: error:"), std::string::npos) << run.out;
    // A letter whose second byte is the same 0x9b stays as it is.
    const std::string letter = "\xc3\x9b";
    ws.set_env("FORT18", letter);
    ws.write(letter, "");
    EXPECT_NE(check(ws).out.find(letter + ": note:"), std::string::npos);
}

TEST(CheckOutput, ArgumentsInUsageErrorsAreEscaped) {
    Workspace ws;
    const RunResult run = check(ws, {"--colour=\x1b[5m"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_FALSE(raw_control(run.err)) << run.err;
    EXPECT_NE(run.err.find("'\\033[5m'"), std::string::npos) << run.err;
}

TEST(CheckOutput, FindingsThatCannotBeWrittenAreStatus2) {
    Workspace ws;
    write_empty_catalogue(ws);
    ws.write("to-full", "#!/bin/sh\nexec \"$0.check\" \"$@\" >/dev/full\n");
    std::filesystem::copy_file(KESTREL_CHECK_BINARY, ws.path("to-full.check"));
    std::filesystem::permissions(ws.path("to-full"), std::filesystem::perms::owner_all);
    ws.use_binary(ws.path("to-full").string());
    const RunResult run = ws.run("");
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "kestrel-check: writing the findings failed: No space left on device\n");
}

// From the least address space the program loads in, upwards: never an
// abort, and a check that runs out of memory says so with status 2.
TEST(CheckOutput, TooLittleMemoryIsStatus2WithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a limit on the address space leaves no room for the sanitizer's shadow";
#endif
    Workspace ws;
    write_empty_catalogue(ws);
    for (rlim_t megabytes = 4; megabytes <= 24; megabytes += 2) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        ws.limit_address_space(megabytes * 1024 * 1024);
        const RunResult run = check(ws);
        if (run.exit_status == 127) continue;  // too little to load at all
        EXPECT_EQ(run.signal, 0) << run.err;
        EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 2) << run.err;
        if (run.exit_status == 2) {
            EXPECT_NE(run.err.find("kestrel-check: out of memory"), std::string::npos) << run.err;
        }
    }
    // A check that surely needs more than it may have: 200,000 lines, each
    // told as it is alone, within 24 MB.
    std::string lines;
    for (int i = 0; i < 200'000; ++i)
        lines += std::to_string(500 + i) + ".0 10.0 26.00\n";
    ws.write("many-lines", lines);
    ws.limit_address_space(24 * 1024 * 1024);
    const RunResult run = check(ws, {"--lines", "many-lines"});
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_EQ(run.err, "kestrel-check: out of memory: the check could not be made\n");
}

TEST(CheckCommandLine, ADirectoryAsLinesIsStatus2WithItsReason) {
    Workspace ws;
    std::filesystem::create_directory(ws.path("lines"));
    const RunResult run = check(ws, {"--lines", "lines"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "kestrel-check: cannot read 'lines': Is a directory\n");
}

TEST(CheckCommandLine, NegativeInfinitiesAreWavelengths) {
    for (const char* wavelength : {"-inf", "-Infinity", "-NaN"}) {
        SCOPED_TRACE(wavelength);
        Workspace ws;
        write_empty_catalogue(ws);
        const RunResult run = check(ws, {wavelength, "26.00"});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out.starts_with("(command line): error: ")) << run.out;
    }
}

}  // namespace
}  // namespace kestrel::testing
