// The done-marker of a star of a survey: its directory's report, whose
// last line is the summary line of a batch session that ran to its end.
// A star whose report ends so is done (failed, when its session ended
// with a report); any other is run again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kestrel::front {

// The report a star's session writes in its directory.
inline constexpr const char* star_report_name = "report.jsonl";

// What a star's summary line says.
struct StarMark {
    int status = 0;  // the session's exit status: 0 and 3 are done, any other failed
    std::optional<int> report;
    std::uint64_t lines_found = 0;
    std::map<std::string, std::uint64_t> lines_left_out;  // by why
    std::uint64_t ambiguous = 0;
    // No report that ends with its summary, but a deck: a session that
    // stopped as its files were opened (a deck already there, a catalogue
    // file missing) leaves one so, and its session would stop again at
    // the deck (never overwritten).
    bool deck_alone = false;

    bool failed() const { return deck_alone || (status != 0 && status != 3); }
};

// The mark of the star whose directory is `directory` and whose deck is
// called `deck_name` there; none when its report is missing or does not
// end with the summary line and there is no deck.
std::optional<StarMark> star_mark(const std::filesystem::path& directory,
                                  const std::string& deck_name);

// Removes what a session of the star's killed outright left: the
// temporary files of its report, deck and saved lines (.NAME.kestrel-XXXXXX),
// and nothing else.
void remove_session_leftovers(const std::filesystem::path& directory, const std::string& deck_name);

// Moves the files of a star's failed session aside, NAME to NAME.failed:
// its report, deck and saved lines. False, with errno set, when one could
// not be moved.
bool move_failed_aside(const std::filesystem::path& directory, const std::string& deck_name);

}  // namespace kestrel::front
