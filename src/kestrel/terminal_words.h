// At a terminal, kestrel tells the person typing what each answer did: a
// few lines on standard error, each beginning "kestrel: ", said only while
// standard input and standard error are both terminals. The prompts on
// standard output stay exactly what they are, and a script (a file or a
// pipe on either) sees the standard error it always has.
//
// What was typed ahead is discarded where it could only do harm: before the
// model file question that follows a line not found, with the words; and,
// whenever standard input is a terminal, when the session ends with a
// report, so that it never reaches the shell.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "records/reports.h"
#include "session/session_observer.h"

namespace kestrel::front {

using namespace session;

// Where the session stands towards a person.
struct TerminalUse {
    bool words = false;    // standard input and standard error are terminals
    bool discard = false;  // standard input is a terminal
};

// The use the standard descriptors allow, when the words are wanted at all.
TerminalUse terminal_use(bool wanted);

class TerminalWords final : public SessionObserver {
public:
    explicit TerminalWords(TerminalUse use);
    TerminalWords(const TerminalWords&) = delete;
    TerminalWords& operator=(const TerminalWords&) = delete;

    void answered(const AnswerRead& answer) override;
    void looked_up(const LookupDone& lookup) override;

    // From now on every report line of the run is followed by these words
    // (this object must outlive the run).
    void follow_reports();

private:
    static void after_report(void* self, records::Report report, int unit, std::string_view path,
                             bool in_signal);
    void explain(records::Report report, int unit, bool in_signal) const;
    bool saved_lines_backed_up() const;
    void say_of_width(std::string_view answer) const;

    TerminalUse use_;
    // The last answer, valid until the next one is read: a report that
    // ends the session comes before that.
    AnswerRead last_;
    std::string wavelength_text_;  // the answers of the line entered last
    std::string code_text_;
    float unit_ = 0;  // the band unit the session stands at
    // What a report 64 on a catalogue file is told with: the record's line,
    // field and text, from its last lookup.
    int unreadable_unit_ = 0;
    std::string unreadable_words_;
    // The saved lines' backup as it was at the start, to tell whether this
    // run made it.
    bool backup_existed_ = false;
    struct stat backup_at_start_ {};
};

}  // namespace kestrel::front
