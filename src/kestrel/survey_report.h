// What a survey tells of each star and of itself, one JSON object a line,
// on standard output and in its --report file:
//   {"star":..,"directory":..,"status":"done"|"skipped"|"failed","exit":..,
//    "lines_found":..,"lines_left_out":{why:count,..},"ambiguous":..,"message":..}
// and last
//   {"summary":"kestrel --survey","stars":..,"stars_done":..,"stars_skipped":..,
//    "stars_failed":..,"lines_found":..,"lines_left_out":{why:count,..},"ambiguous":..}
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kestrel::front {

struct StarLine {
    std::string star;
    std::string directory;  // as the manifest gives it
    enum class Status { done, skipped, failed } status = Status::done;
    std::optional<int> exit;  // the session's exit status; none for a star never run
    std::uint64_t lines_found = 0;
    std::map<std::string, std::uint64_t> lines_left_out;  // by why
    std::uint64_t ambiguous = 0;
    std::string message;  // why a star failed; empty otherwise
};

struct SurveyCounts {
    std::uint64_t stars = 0, done = 0, skipped = 0, failed = 0;
    std::uint64_t lines_found = 0;
    std::map<std::string, std::uint64_t> lines_left_out;
    std::uint64_t ambiguous = 0;

    void add(const StarLine& star);
};

std::string star_json(const StarLine& star);
std::string survey_summary_json(const SurveyCounts& counts);

}  // namespace kestrel::front
