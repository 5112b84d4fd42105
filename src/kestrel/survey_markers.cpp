#include "kestrel/survey_markers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "kestrel/batch_session.h"
#include "rules/files.h"

namespace kestrel::front {

using namespace rules;

namespace {

// The last line of a file, when it ends with a line feed and is no
// longer than a summary line can be.
std::optional<std::string> last_line(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> line;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        constexpr off_t longest = 4096;
        const off_t from = status.st_size > longest ? status.st_size - longest : 0;
        std::string tail(static_cast<std::size_t>(status.st_size - from), '\0');
        if (::pread(fd, tail.data(), tail.size(), from) == static_cast<ssize_t>(tail.size()) &&
            tail.back() == '\n') {
            tail.pop_back();
            const std::size_t start = tail.rfind('\n');
            if (start != std::string::npos || from == 0) {
                line = tail.substr(start == std::string::npos ? 0 : start + 1);
            }
        }
    }
    ::close(fd);
    return line;
}

// The integer after "name": in a summary line.
std::optional<std::int64_t> member(std::string_view line, std::string_view name) {
    const std::string key = "\"" + std::string(name) + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::int64_t value = 0;
    const char* first = line.data() + at + key.size();
    const auto [end, error] = std::from_chars(first, line.data() + line.size(), value);
    if (error != std::errc() || end == first) return std::nullopt;
    return value;
}

// The counts by why of "lines_left_out":{"no-record":2,...}.
std::optional<std::map<std::string, std::uint64_t>> left_out_members(std::string_view line) {
    constexpr std::string_view key = "\"lines_left_out\":{";
    std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    std::map<std::string, std::uint64_t> counts;
    while (!rest.empty() && rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            return std::nullopt;
        }
        const std::string why(rest.substr(1, close - 1));
        rest.remove_prefix(close + 2);
        std::uint64_t n = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        if (error != std::errc()) return std::nullopt;
        counts[why] = n;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    }
    if (rest.empty() || rest.front() != '}') return std::nullopt;
    return counts;
}

}  // namespace

namespace {

std::optional<StarMark> deck_alone(const std::filesystem::path& directory,
                                   const std::string& deck_name) {
    struct stat status {};
    if (::lstat((directory / deck_name).c_str(), &status) != 0) return std::nullopt;
    StarMark mark;
    mark.deck_alone = true;
    return mark;
}

}  // namespace

std::optional<StarMark> star_mark(const std::filesystem::path& directory,
                                  const std::string& deck_name) {
    const std::optional<std::string> line = last_line(directory / star_report_name);
    if (!line || !line->starts_with(batch_summary_start) || !line->ends_with("}"))
        return deck_alone(directory, deck_name);
    const auto status = member(*line, "status");
    const auto found = member(*line, "lines_found");
    const auto left_out = left_out_members(*line);
    if (!status || !found || !left_out) return deck_alone(directory, deck_name);
    StarMark mark;
    mark.status = static_cast<int>(*status);
    if (const auto report = member(*line, "report")) mark.report = static_cast<int>(*report);
    mark.lines_found = static_cast<std::uint64_t>(*found);
    mark.lines_left_out = *left_out;
    mark.ambiguous = static_cast<std::uint64_t>(member(*line, "ambiguous").value_or(0));
    return mark;
}

void remove_session_leftovers(const std::filesystem::path& directory,
                              const std::string& deck_name) {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) return;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        for (const std::string& own :
             {std::string(star_report_name), deck_name, std::string(saved_line_file_name)}) {
            // Written beside its name: "." NAME ".kestrel-" and six characters.
            const std::string start = "." + own + ".kestrel-";
            if (name.size() == start.size() + 6 && name.starts_with(start) &&
                entry.is_regular_file(error)) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }
}

bool move_failed_aside(const std::filesystem::path& directory, const std::string& deck_name) {
    for (const std::string& name :
         {std::string(star_report_name), deck_name, std::string(saved_line_file_name)}) {
        const std::filesystem::path from = directory / name;
        const std::filesystem::path to = directory / (name + ".failed");
        if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) return false;
    }
    return true;
}

}  // namespace kestrel::front
