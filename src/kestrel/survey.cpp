#include "kestrel/survey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kestrel/band_reads.h"
#include "kestrel/batch_session.h"
#include "kestrel/survey_manifest.h"
#include "kestrel/survey_markers.h"
#include "kestrel/survey_options.h"
#include "kestrel/survey_progress.h"
#include "kestrel/survey_report.h"
#include "records/run_end.h"
#include "records/units.h"
#include "records/written_beside.h"
#include "rules/files.h"

namespace kestrel::front {

using namespace rules;

namespace {

namespace fs = std::filesystem;

constexpr int could_not_run = 2;
constexpr int some_star_failed = 1;
constexpr int some_lines_left_out = 3;

// The threads that sync the stars' files and put them in place, and the
// stars whose files may wait for them at once.
constexpr unsigned sync_threads = 4;
constexpr std::size_t stars_put_behind = 16;

[[noreturn]] void cannot_run(const std::string& message) {
    std::fprintf(stderr, "kestrel: %s\n", message.c_str());
    std::exit(could_not_run);
}

// The whole of a file; false with errno set when it cannot be read.
bool read_whole(const fs::path& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool from_home(const std::string& name) {
    return name.starts_with("~/");
}

// A name of the manifest as a path: from the manifest's directory, or
// from the home directory for ~/.
fs::path from_manifest(const fs::path& base, const std::string& name) {
    if (from_home(name)) {
        const char* home = std::getenv("HOME");
        return (fs::path(home != nullptr ? home : "") / name.substr(2)).lexically_normal();
    }
    const fs::path path(name);
    return (path.is_absolute() ? path : base / path).lexically_normal();
}

// A name of the manifest as the star's session takes it in its directory:
// as given when it is absolute, else relative to the directory (through
// the links of the part of both that exists).
std::string seen_from(const fs::path& directory, const std::string& given, const fs::path& path) {
    if (fs::path(given).is_absolute() || from_home(given)) return given;
    std::error_code error;
    const fs::path here = fs::weakly_canonical(directory, error);
    if (error) return path.string();
    const fs::path there = fs::weakly_canonical(path, error);
    if (error) return path.string();
    const fs::path relative = there.lexically_relative(here);
    return relative.empty() ? path.string() : relative.string();
}

// The band file of `unit` as a session in `directory` opens it.
std::optional<std::string> band_path(const fs::path& directory, int unit) {
    std::string name = catalogue_file_name(unit);
    if (!name.starts_with('/') && !from_home(name)) name = (directory / name).string();
    const records::FilePath path = records::resolve_file_name(name);
    if (path.failure) return std::nullopt;
    return path.path;
}

// How a session that failed ended, from its exit status.
std::string ended_words(int status) {
    if (status == 1) return "its session was stopped by a signal (status 1)";
    if (status == 2) return "its session refused its table or options (status 2)";
    if (status > 128) return "its session was killed by signal " + std::to_string(status - 128);
    return "its session ended with report " + std::to_string(status);
}

struct Star {
    const ManifestRow* row = nullptr;
    fs::path directory;                  // absolute
    fs::path table;                      // absolute, to read
    std::vector<std::string> arguments;  // of its batch session
    enum class State { to_run, done_before, failed_before, refused } state = State::to_run;
    std::optional<StarMark> mark;
    std::string message;
    std::optional<BatchSession> session;
    std::uint64_t lines = 0;
};

// Reads and checks a star's table and options: its session, or the message
// that refuses them.
std::variant<BatchSession, std::string> prepare(const Star& star) {
    std::string text;
    if (!read_whole(star.table, text)) {
        return "cannot read '" + star.arguments[1] + "': " + std::strerror(errno);
    }
    return BatchSession::prepare(star.arguments, &text, star.directory.string());
}

// One read of a band file for many stars' lines: the file, what the reads
// want of it, and the reads it serves.
struct SharedRead {
    std::string path;
    BandReadSettings settings;
    std::vector<LineFound*> lines;
    std::vector<CandidateFound*> candidates;
    std::vector<std::pair<std::size_t, std::size_t>> serves;  // (star, read)
};

// Makes every read the sessions of `chunk` need, each band file once for
// them all at each step.
void read_bands(std::vector<Star*>& chunk) {
    for (;;) {
        std::map<std::tuple<dev_t, ino_t, bool, bool>, SharedRead> shared;
        std::vector<std::vector<bool>> made(chunk.size());
        bool any = false;
        for (std::size_t s = 0; s < chunk.size(); ++s) {
            std::vector<BandRead>& reads = chunk[s]->session->reads();
            if (reads.empty()) continue;
            any = true;
            made[s].assign(reads.size(), false);
            for (std::size_t k = 0; k < reads.size(); ++k) {
                const std::optional<std::string> path =
                    band_path(chunk[s]->directory, reads[k].unit);
                struct stat status {};
                if (!path || ::stat(path->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
                    continue;
                const BandReadSettings& settings = reads[k].settings;
                SharedRead& read =
                    shared[{status.st_dev, status.st_ino, settings.components, settings.others}];
                read.path = *path;
                read.settings = settings;
                read.lines.insert(read.lines.end(), reads[k].lines.begin(), reads[k].lines.end());
                read.candidates.insert(read.candidates.end(), reads[k].candidates.begin(),
                                       reads[k].candidates.end());
                read.serves.emplace_back(s, k);
            }
        }
        if (!any) return;
        for (auto& [file, read] : shared) {
            const bool ok = read_band(read.path, read.lines, read.settings, read.candidates);
            for (const auto& [s, k] : read.serves)
                made[s][k] = ok;
            read.lines = {};
            read.candidates = {};
        }
        for (std::size_t s = 0; s < chunk.size(); ++s) {
            if (!chunk[s]->session->reads().empty()) chunk[s]->session->reads_made(made[s]);
        }
    }
}

// Runs a star's session in its directory, inside this process, as its
// own kestrel --lines would run there: the status that run would end
// with, or the message that tells why it could not start. `home` is the
// survey's working directory, taken again after.
std::variant<int, std::string> run_star(Star& star, int home) {
    std::error_code error;
    fs::create_directories(star.directory, error);
    if (error) return "cannot make the directory: " + error.message();
    if (::chdir(star.directory.c_str()) != 0) {
        return std::string("cannot enter the directory: ") + std::strerror(errno);
    }
    int status = 0;
    {
        // Memory that runs out in a session is its report 98, and ends
        // the survey with it.
        records::install_memory_report();
        const records::RunInside inside;
        try {
            star.session->check_report_here();
            star.session->run();
        } catch (const records::RunEnded& ended) {
            status = ended.status;
        }
        std::set_new_handler(nullptr);
    }
    if (::fchdir(home) != 0) {
        cannot_run(std::string("cannot go back to the working directory: ") + std::strerror(errno));
    }
    return status;
}

// How a star's session ended: its exit status, and why it failed (empty
// when it did not).
struct StarEnd {
    std::optional<int> exit;
    std::string message;
};

// Runs a star's session where it is due: its failed files moved aside
// first with --redo-failed, the leftovers of a session of its own removed.
StarEnd end_of_star(Star& star, const SurveyOptions& options, int home) {
    StarEnd end;
    if (star.mark && options.redo_failed &&
        !move_failed_aside(star.directory, records::default_unit_name(deck_file))) {
        end.message =
            std::string("cannot move its failed session's files aside: ") + std::strerror(errno);
        return end;
    }
    remove_session_leftovers(star.directory, records::default_unit_name(deck_file));
    const auto ran = run_star(star, home);
    if (const auto* why = std::get_if<std::string>(&ran)) {
        end.message = *why;
        return end;
    }
    const int status = std::get<int>(ran);
    end.exit = status;
    if (status != 0 && status != some_lines_left_out) end.message = ended_words(status);
    return end;
}

// The survey's report, written beside its name and put in place at the
// end; its lines go to standard output too.
class SurveyReport {
public:
    explicit SurveyReport(const std::optional<std::string>& name) {
        if (!name) return;
        if (!records::beside_possible(AT_FDCWD, *name)) {
            cannot_run("cannot write the report '" + *name + "': not a regular file");
        }
        if (!file_.begin(*name, records::AtReport::removed)) {
            cannot_run("cannot write the report '" + *name + "': " + std::strerror(errno));
        }
    }

    void line(const std::string& json) {
        const std::string text = json + "\n";
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        if (file_.active() && written_ && !write_all(file_.fd(), text)) written_ = false;
    }
    // Puts the report in place; false when it could not be written.
    bool finish() {
        if (!file_.active()) return true;
        if (!written_) {
            file_.remove();
            return false;
        }
        return file_.put_in_place();
    }

private:
    static bool write_all(int fd, std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    records::FileWrittenBeside file_;
    bool written_ = true;
};

[[noreturn]] void survey(const SurveyOptions& options) {
    std::string text;
    if (!read_whole(options.manifest, text)) {
        cannot_run("cannot read the manifest '" + options.manifest + "': " + std::strerror(errno));
    }
    auto read = read_manifest(text);
    if (auto* manifest_error = std::get_if<ManifestError>(&read)) {
        cannot_run(options.manifest + ":" + std::to_string(manifest_error->line) + ": " +
                   manifest_error->message);
    }
    const std::vector<ManifestRow>& rows = std::get<std::vector<ManifestRow>>(read);
    std::error_code error;
    const fs::path base = fs::absolute(fs::path(options.manifest), error).parent_path();
    if (error) cannot_run("cannot tell the manifest's directory: " + error.message());

    // Every star of the part checked before any file is touched.
    std::vector<Star> stars;
    std::set<fs::path> directories;
    std::uint64_t held = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % options.parts != options.part - 1) continue;
        Star& star = stars.emplace_back();
        const ManifestRow& row = rows[i];
        star.row = &row;
        star.directory = from_manifest(base, row.directory);
        star.table = from_manifest(base, row.table);
        star.arguments = {"--lines", seen_from(star.directory, row.table, star.table)};
        if (!row.star.empty()) star.arguments.insert(star.arguments.end(), {"--star", row.star});
        if (!row.velocities.empty()) {
            std::string list;
            for (std::size_t at = 0; at < row.velocities.size();) {
                const std::size_t start = row.velocities.find_first_not_of(" \t", at);
                if (start == std::string::npos) break;
                const std::size_t end =
                    std::min(row.velocities.find_first_of(" \t", start), row.velocities.size());
                if (!list.empty()) list += ',';
                list += row.velocities.substr(start, end - start);
                at = end;
            }
            star.arguments.insert(star.arguments.end(), {"--velocities", list});
        }
        if (options.replay) star.arguments.emplace_back("--replay");
        star.arguments.insert(star.arguments.end(), options.session_arguments.begin(),
                              options.session_arguments.end());
        if (!row.model.empty()) {
            star.arguments.insert(
                star.arguments.end(),
                {"--model", seen_from(star.directory, row.model, from_manifest(base, row.model))});
        }
        star.arguments.insert(star.arguments.end(), {"--report", star_report_name});

        if (!directories.insert(star.directory).second) {
            star.state = Star::State::refused;
            star.message = "its directory is another star's: one star a directory";
            continue;
        }
        star.mark = star_mark(star.directory, records::default_unit_name(deck_file));
        if (star.mark && !star.mark->failed()) {
            star.state = Star::State::done_before;
            continue;
        }
        if (star.mark && !options.redo_failed) {
            star.state = Star::State::failed_before;
            continue;
        }
        auto prepared = prepare(star);
        if (auto* message = std::get_if<std::string>(&prepared)) {
            star.state = Star::State::refused;
            star.message = *message;
            continue;
        }
        BatchSession& session = std::get<BatchSession>(prepared);
        star.lines = session.counts().lines;
        const std::uint64_t bytes = star.lines * BatchSession::line_bytes();
        if (held + bytes <= options.memory) {
            star.session.emplace(std::move(session));
            held += bytes;
        }
    }

    SurveyReport report(options.report);
    // The stars' files are synced behind the sessions (a sync waits about
    // as long as a session computes), and the survey's own report at once.
    records::begin_putting_in_place_behind(sync_threads);
    const int home = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (home < 0)
        cannot_run(std::string("cannot hold the working directory: ") + std::strerror(errno));
    SurveyCounts counts;
    std::uint64_t lines_to_run = 0, stars_to_run = 0;
    for (const Star& star : stars) {
        if (star.state != Star::State::to_run) continue;
        lines_to_run += star.lines;
        ++stars_to_run;
    }
    SurveyProgress progress(stars_to_run, lines_to_run);
    const auto tell = [&](const Star& star, StarLine line) {
        line.star = star.row->star;
        line.directory = star.row->directory;
        if (line.status == StarLine::Status::failed && !line.message.empty()) {
            progress.clear();
            std::fprintf(stderr, "kestrel: %s:%llu: star %s: %s\n", options.manifest.c_str(),
                         static_cast<unsigned long long>(star.row->line), star.row->star.c_str(),
                         line.message.c_str());
        }
        counts.add(line);
        report.line(star_json(line));
    };

    // The stars to run, a chunk at a time: the sessions of a chunk are
    // held together while the bands are read for them.
    std::size_t next = 0;
    while (next < stars.size()) {
        Star& first = stars[next];
        if (first.state != Star::State::to_run) {
            StarLine line;
            if (first.state == Star::State::refused) {
                line.status = StarLine::Status::failed;
                line.message = first.message;
            } else {
                const StarMark& mark = *first.mark;
                line.status = mark.failed() ? StarLine::Status::failed : StarLine::Status::skipped;
                if (!mark.deck_alone) line.exit = mark.status;
                line.lines_found = mark.lines_found;
                line.lines_left_out = mark.lines_left_out;
                line.ambiguous = mark.ambiguous;
                if (mark.deck_alone) {
                    line.message =
                        "its directory holds a deck without its report (a session "
                        "that stopped as its files were opened): left as it is "
                        "(--redo-failed moves it aside and runs it again)";
                } else if (mark.failed()) {
                    line.message = ended_words(mark.status) +
                                   " before: left as it is (--redo-failed runs it again)";
                }
            }
            tell(first, std::move(line));
            ++next;
            continue;
        }
        std::vector<Star*> chunk;
        std::uint64_t bytes = 0;
        std::size_t end = next;
        for (; end < stars.size(); ++end) {
            Star& star = stars[end];
            if (star.state != Star::State::to_run) break;
            const std::uint64_t more = star.lines * BatchSession::line_bytes();
            if (!chunk.empty() && bytes + more > options.memory) break;
            bytes += more;
            if (!star.session) {
                auto prepared = prepare(star);
                if (auto* message = std::get_if<std::string>(&prepared)) {
                    star.state = Star::State::refused;
                    star.message = *message;
                    break;
                }
                star.session.emplace(std::move(std::get<BatchSession>(prepared)));
            }
            chunk.push_back(&star);
        }
        read_bands(chunk);
        std::vector<StarLine> lines(chunk.size());
        for (std::size_t k = 0; k < chunk.size(); ++k) {
            const BatchCounts counted = chunk[k]->session->counts();
            lines[k].lines_found = counted.found;
            lines[k].lines_left_out = counted.left_out;
            lines[k].ambiguous = counted.ambiguous;
        }
        progress.clear();
        // The sessions of the chunk, one after another in the manifest's
        // order, each in this process; their files synced and put in
        // place behind them, and each star told once they are.
        std::deque<std::pair<std::size_t, std::uint64_t>> waiting;  // (star, group)
        std::map<std::uint64_t, int> put;                           // group: error
        const auto tell_put = [&](std::size_t at_most) {
            for (const records::GroupPutBehind& group : records::groups_put_behind(at_most))
                put[group.group] = group.error;
            while (!waiting.empty() && put.contains(waiting.front().second)) {
                const auto [k, group] = waiting.front();
                waiting.pop_front();
                StarLine& line = lines[k];
                if (const int refusal = put[group]; refusal != 0) {
                    line.status = StarLine::Status::failed;
                    if (line.message.empty()) {
                        line.message = std::string("its files could not be put in place: ") +
                                       std::strerror(refusal);
                    }
                }
                put.erase(group);
                progress.star_done(chunk[k]->lines);
                tell(*chunk[k], std::move(line));
            }
        };
        for (std::size_t k = 0; k < chunk.size(); ++k) {
            tell_put(stars_put_behind);
            const StarEnd star_end = end_of_star(*chunk[k], options, home);
            StarLine& line = lines[k];
            line.exit = star_end.exit;
            if (!star_end.message.empty()) {
                line.status = StarLine::Status::failed;
                line.message = star_end.message;
            }
            waiting.emplace_back(k, records::close_group_put_behind());
            chunk[k]->session.reset();
        }
        tell_put(0);
        next = end;
    }
    records::end_putting_in_place_behind();
    progress.clear();
    report.line(survey_summary_json(counts));
    if (!report.finish()) cannot_run("cannot write the report '" + *options.report + "'");
    if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1) {
        std::fprintf(stderr, "kestrel: %llu stars: %llu ran, %llu skipped, %llu failed\n",
                     static_cast<unsigned long long>(counts.stars),
                     static_cast<unsigned long long>(counts.done),
                     static_cast<unsigned long long>(counts.skipped),
                     static_cast<unsigned long long>(counts.failed));
    }
    std::uint64_t left_out = 0;
    for (const auto& [why, n] : counts.lines_left_out)
        left_out += n;
    std::exit(counts.failed > 0 ? some_star_failed : left_out > 0 ? some_lines_left_out : 0);
}

}  // namespace

void run_survey(int argc, char** argv) {
    const auto options = read_survey_options(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* message = std::get_if<std::string>(&options)) cannot_run(*message);
    // The record layer of the stars' sessions, started once: a signal ends
    // the star in progress as it would end its session, and the survey
    // with it. Memory that runs out outside a session is the survey's.
    records::start_record_layer(argc, argv);
    std::set_new_handler(nullptr);
    try {
        survey(std::get<SurveyOptions>(options));
    } catch (const std::bad_alloc&) {
        cannot_run("out of memory: a smaller --memory holds fewer stars at a time");
    }
}

}  // namespace kestrel::front
