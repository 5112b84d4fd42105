// The model file's first record, read as kestrel would open the file: apart
// from the layout's words, so that what reads only text links no files.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "records/opening.h"
#include "records/record_file.h"
#include "records/system.h"
#include "rules/model_layout.h"
#include "rules/program_variables.h"

namespace kestrel::rules {

ModelRead read_model_file(const std::string& typed_name, const std::string& directory) {
    ModelRead read;
    ProgramVariables v;
    v.MODFILE = typed_name;
    std::string name(v.MODFILE.view());
    if (!directory.empty() && !name.starts_with('/') && !name.starts_with('~')) {
        // A directory not made yet is read through as its path names it.
        std::error_code error;
        const std::filesystem::path there = std::filesystem::path(directory) / name;
        name = std::filesystem::is_directory(directory, error) ? there.string()
                                                               : there.lexically_normal().string();
    }
    const records::FilePath resolved = records::resolve_file_name(name);
    if (resolved.failure) return read;
    const std::string& path = resolved.path;
    struct stat status {};
    if (records::sys::direct::fstatat(AT_FDCWD, path.c_str(), status, 0) != 0 ||
        !S_ISREG(status.st_mode)) {
        return read;
    }
    records::RecordFile in;
    if (!in.open(path)) return read;
    ModelRecords records;
    std::string_view record;
    while (in.next(record) && records.add(record)) {
    }
    if (records.records() == 0) return read;
    read.readable = true;
    read.layout = records.layout();
    read.first_record = records.first_record();
    read.long_records = records.long_records();
    read.first_long = records.first_long();
    return read;
}

}  // namespace kestrel::rules
