#include "rules/recovery.h"

namespace kestrel::rules {

std::string_view report_remedy(records::Report report) {
    using records::Report;
    switch (report) {
        case Report::permission_denied:
            return "fix the permissions, or run in a directory of your own";
        case Report::cannot_overwrite:
            return "rename or remove it, or set FORT1 to a new name; kestrel-check tells how the "
                   "old "
                   "deck ended";
        case Report::rewind_error: return "give the catalogue as regular files";
        case Report::end_of_file:
            return "complete the answers; delete the partial entry (LINE and what follows it: "
                   "kestrel-check gives its lines) or answer 0 to the line file question";
        case Report::close_error: return "check the file system, run again";
        case Report::file_not_found:
            return "create it (an empty catalogue file is a band without lines), set FORTn, or "
                   "type "
                   "the model file name right";
        case Report::open_failure:
            return "see the system's line above the report; give each file a name of its own";
        case Report::write_error: return "free space, fix the permissions, keep the output open";
        case Report::read_error: return "name regular files";
        case Report::no_such_device: return "name a regular file";
        case Report::file_name_error: return "give a valid name";
        case Report::syntax_error: return "type plain numbers";
        case Report::conversion_error:
            return "type numbers; correct the record of the file named (kestrel-check lists every "
                   "such record of the catalogue and inplines.dat, with its line and column)";
        case Report::out_of_memory: return "raise the limit, or check the input";
        case Report::working_directory:
            return "run in an existing directory, or give absolute names";
        case Report::locked:
            return "wait for it and run again, or run in a directory of your own; an exit status "
                   "keeps only 8 bits, so 269 arrives as 13 (no other report is 13)";
        case Report::interrupted:
        case Report::killed:
        case Report::quit: return "none; remove the unfinished deck";
    }
    return {};
}

}  // namespace kestrel::rules
