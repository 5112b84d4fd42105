// What a user does after a session ends early: the remedy of each report,
// as the README's table of reports gives it (a test holds the two
// together), and the files that make the rerun cheap.
#pragma once

#include <string_view>

#include "records/reports.h"

namespace kestrel::rules {

// The remedy of `report`, in one line; empty for a number with none.
std::string_view report_remedy(records::Report report);

// Every report that has a remedy, in the README's order.
inline constexpr records::Report reports_with_remedies[] = {
    records::Report::permission_denied,
    records::Report::cannot_overwrite,
    records::Report::rewind_error,
    records::Report::end_of_file,
    records::Report::close_error,
    records::Report::file_not_found,
    records::Report::open_failure,
    records::Report::write_error,
    records::Report::read_error,
    records::Report::no_such_device,
    records::Report::file_name_error,
    records::Report::syntax_error,
    records::Report::conversion_error,
    records::Report::out_of_memory,
    records::Report::working_directory,
    records::Report::locked,
    records::Report::interrupted,
    records::Report::killed,
    records::Report::quit,
};

// The command that runs an answers file dry against the directory and
// shows where its session goes wrong.
inline constexpr std::string_view dry_run_command = "kestrel-check --answers ";

}  // namespace kestrel::rules
