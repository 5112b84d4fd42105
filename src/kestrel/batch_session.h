// The batch session: kestrel --lines TABLE, the lines of a table of
// measured lines put into a deck with no prompt shown. The table and the
// options are checked whole before any file is touched; the lines are
// looked up together, one read of each band file; a line not found is
// left out of the deck and of the saved line file and told on standard
// error; the session of the lines found is then run by the session engine,
// as the same answers typed would run it. Its report (--report) ends with
// a summary line, written when the session has ended: the mark of a
// session that ran to its end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/band_reads.h"

namespace kestrel::front {

// True when the command line asks for a batch session: --lines first.
bool batch_asked(int argc, char** argv);

// Runs the batch session and ends the run: status 0 when every line was
// found, 3 when some were left out, 2 for a table or an option refused
// (nothing touched), a report's number as ever.
[[noreturn]] void run_batch_session(int argc, char** argv);

// One read of a band file that a batch session's lookups need: its lines,
// and the slips' candidates looked up with them.
struct BandRead {
    int unit = 0;
    std::vector<LineFound*> lines;
    BandReadSettings settings;
    std::vector<CandidateFound*> candidates;
};

// What a batch session's lookups came to.
struct BatchCounts {
    std::uint64_t lines = 0;
    std::uint64_t found = 0;
    std::map<std::string, std::uint64_t> left_out;  // by why: no-record, code-absent, ...
    std::uint64_t ambiguous = 0;
};

// A batch session read and checked, whose band files are read by its
// caller: kestrel --lines reads them itself, a survey once for many stars.
class BatchSession {
public:
    // Reads and checks the options (`arguments`: the command line after
    // the program's name, --lines first) and the table. With `table_text`
    // the table is that text, read by the caller from where it lies. The
    // message kestrel --lines would refuse them with otherwise.
    // `directory` is the one the session will run in, when not this one:
    // a relative model name is read from there.
    static std::variant<BatchSession, std::string> prepare(
        const std::vector<std::string>& arguments, const std::string* table_text = nullptr,
        const std::string& directory = {});
    BatchSession(BatchSession&&) noexcept;
    BatchSession& operator=(BatchSession&&) noexcept;
    ~BatchSession();

    // The reads the lookups need next, the bands in order: none once they
    // are all made. Each read fills its lines where they are.
    std::vector<BandRead>& reads();
    // Tells how the reads just asked went: `read[k]` false when the band
    // file of read k could not be read here.
    void reads_made(const std::vector<bool>& read);

    BatchCounts counts() const;

    // The memory a line of a table takes while its session is held.
    static std::size_t line_bytes();

    // Checks the report file against the session's files as seen from the
    // working directory (prepare checks them from where it is called).
    void check_report_here();

    // Runs the session of the lines found in the working directory, writes
    // the report, and ends the run (records::RunEnded for a run inside the
    // process). The record layer is started by the caller.
    [[noreturn]] void run();

private:
    struct State;
    explicit BatchSession(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The summary line a batch session's report ends with, its name the
// first member: the end of every report that a session wrote whole.
inline constexpr std::string_view batch_summary_start = "{\"summary\":\"kestrel\",";

}  // namespace kestrel::front
