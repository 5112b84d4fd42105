#include "kestrel/survey_report.h"

#include "records/json.h"

namespace kestrel::front {

namespace {

std::int64_t count(std::uint64_t n) {
    return static_cast<std::int64_t>(n);
}

std::string by_why(const std::map<std::string, std::uint64_t>& counts) {
    records::JsonObject object;
    for (const auto& [why, n] : counts)
        object.integer(why, count(n));
    return object.done();
}

std::string_view status_word(StarLine::Status status) {
    switch (status) {
        case StarLine::Status::done: return "done";
        case StarLine::Status::skipped: return "skipped";
        case StarLine::Status::failed: return "failed";
    }
    return {};
}

}  // namespace

void SurveyCounts::add(const StarLine& star) {
    ++stars;
    switch (star.status) {
        case StarLine::Status::done: ++done; break;
        case StarLine::Status::skipped: ++skipped; break;
        case StarLine::Status::failed: ++failed; break;
    }
    lines_found += star.lines_found;
    for (const auto& [why, n] : star.lines_left_out)
        lines_left_out[why] += n;
    ambiguous += star.ambiguous;
}

std::string star_json(const StarLine& star) {
    records::JsonObject object;
    object.text("star", star.star)
        .text("directory", star.directory)
        .text("status", status_word(star.status));
    if (star.exit) {
        object.integer("exit", *star.exit);
    } else {
        object.null("exit");
    }
    object.integer("lines_found", count(star.lines_found))
        .json("lines_left_out", by_why(star.lines_left_out))
        .integer("ambiguous", count(star.ambiguous));
    if (star.message.empty()) {
        object.null("message");
    } else {
        object.text("message", star.message);
    }
    return object.done();
}

std::string survey_summary_json(const SurveyCounts& c) {
    return records::JsonObject()
        .text("summary", "kestrel --survey")
        .integer("stars", count(c.stars))
        .integer("stars_done", count(c.done))
        .integer("stars_skipped", count(c.skipped))
        .integer("stars_failed", count(c.failed))
        .integer("lines_found", count(c.lines_found))
        .json("lines_left_out", by_why(c.lines_left_out))
        .integer("ambiguous", count(c.ambiguous))
        .done();
}

}  // namespace kestrel::front
