#include "check/read_only_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "records/units.h"
#include "rules/files.h"

namespace kestrel::check {

std::optional<deck::UnitFailure> ReadOnlyFiles::open_session_files() {
    // What the start-up would meet is told by the start-up check; the dry
    // run goes on as if it had passed.
    if (start_.saved_lines_path) {
        saved_ = std::make_unique<RecordFile>();
        if (!saved_->open(*start_.saved_lines_path)) saved_.reset();
    }
    return std::nullopt;
}

void ReadOnlyFiles::show(std::string_view /*record*/, bool /*line_end*/) {}

void ReadOnlyFiles::write(int unit, std::string_view record, bool /*line_end*/) {
    if (unit == deck::deck_file) {
        deck_.emplace_back(record);
    } else {
        saved_written_ = true;
    }
}

bool ReadOnlyFiles::read(int unit, std::string_view& record) {
    if (unit == deck::model_file) {
        if (!model_ || !model_->next(record)) return false;
        ++model_records_read_;
        return true;
    }
    // The first write cuts the saved line file where it stands, and every
    // write leaves it at its end.
    if (saved_written_ || !saved_) return false;
    return saved_->next(record);
}

deck::ScanEnd ReadOnlyFiles::look_up(int unit, const deck::TypedLine& typed,
                                     deck::catalogue::Line& line, std::int32_t& counter) {
    // Every lookup of a session starts at the first record: a found line
    // rewinds its file, and one not found ends the line data.
    if (pretend_found_) {
        counter = 1;
        return deck::ScanEnd::found;
    }
    RecordFile in;
    for (const CatalogueFile& file : start_.catalogue) {
        if (file.unit != unit) continue;
        if (ahead_) {
            if (const auto end = ahead_->scan(unit, typed, line, counter)) return *end;
        }
        if (in.open(file.path)) {
            return deck::scan_catalogue(in, typed, line, counter);
        }
    }
    counter = 1;
    return deck::ScanEnd::end_of_file;
}

void ReadOnlyFiles::rewind(int /*unit*/) {}

std::optional<deck::UnitFailure> ReadOnlyFiles::open_model(std::string_view name) {
    const auto fail = [](records::Report report, int error) {
        return deck::UnitFailure{report, deck::model_file, error};
    };
    const records::FilePath path = records::resolve_file_name(name);
    model_name_ = std::string(name.substr(0, name.find_last_not_of(' ') + 1));
    if (path.failure) return fail(*path.failure, 0);
    model_ = std::make_unique<RecordFile>();
    if (!model_->open(path.path)) {
        const int error = errno;
        model_.reset();
        return fail(records::open_refusal(error, records::OpenStatus::old_file), error);
    }
    struct stat status {};
    if (::fstat(model_->fd(), &status) == 0 && S_ISDIR(status.st_mode)) {
        model_.reset();
        return fail(records::Report::open_failure, EISDIR);
    }
    // The model may be neither the deck nor the saved line file.
    const std::optional<FileIdentity> model = identity_of(path.path);
    if (model && (model == start_.deck_file || model == start_.saved_lines_file)) {
        model_.reset();
        return fail(records::Report::open_failure, 0);
    }
    return std::nullopt;
}

void ReadOnlyFiles::close_model() {
    model_.reset();
}

std::string ReadOnlyFiles::catalogue_name(int unit) const {
    for (const CatalogueFile& file : start_.catalogue) {
        if (file.unit == unit) return file.name;
    }
    return deck::catalogue_file_name(unit);
}

}  // namespace kestrel::check
