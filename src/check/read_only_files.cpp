#include "check/read_only_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "records/units.h"
#include "rules/files.h"

namespace kestrel::check {

std::optional<session::UnitFailure> ReadOnlyFiles::open_session_files() {
    if (auto verdict = rules::open_session_files(units_)) return verdict;
    if (units_.readable(rules::saved_line_file)) {
        saved_ = std::make_unique<RecordFile>();
        if (!saved_->open(units_.opened(rules::saved_line_file)->path)) saved_.reset();
    }
    return std::nullopt;
}

void ReadOnlyFiles::show(std::string_view /*record*/, bool /*line_end*/) {}

void ReadOnlyFiles::write(int unit, std::string_view record, bool /*line_end*/) {
    if (unit == rules::deck_file) {
        deck_.emplace_back(record);
        return;
    }
    if (!saved_written_) failure_ = first_saved_write_failure();
    saved_written_ = true;
}

std::optional<session::UnitFailure> ReadOnlyFiles::first_saved_write_failure() {
    const records::OpenedFile* file = units_.opened(rules::saved_line_file);
    if (file == nullptr) return std::nullopt;
    // A file the system would not open for writing refuses the write.
    if (!file->writable) {
        if (file->write_refusal == 0) return std::nullopt;
        return records::Verdict{records::Report::write_error, rules::saved_line_file,
                                file->write_refusal, file->path};
    }
    // The backup, of a regular file that holds records now; whether it
    // could be written whole (a full disk, the file size limit) is not
    // known in advance.
    if (!units_.readable(rules::saved_line_file) || file->status.st_size == 0) return std::nullopt;
    const int refused = files_.backup_refusal(file->directory, file->name);
    if (refused == 0) return std::nullopt;
    return records::Verdict{records::Report::open_failure, rules::saved_line_file, refused,
                            file->path};
}

bool ReadOnlyFiles::read(int unit, std::string_view& record) {
    if (unit == rules::model_file) {
        if (!model_ || !model_->next(record)) return false;
        ++model_records_read_;
        return true;
    }
    // The first write cuts the saved line file where it stands, and every
    // write leaves it at its end.
    if (saved_written_ || !saved_) return false;
    return saved_->next(record);
}

rules::ScanEnd ReadOnlyFiles::look_up(int unit, const rules::TypedLine& typed,
                                      rules::line_catalogue::Line& line, std::int32_t& counter) {
    // Every lookup of a session starts at the first record: a found line
    // rewinds its file, and one not found ends the line data.
    if (pretend_found_) {
        counter = 1;
        return rules::ScanEnd::found;
    }
    const records::OpenedFile* file = units_.opened(unit);
    // A directory opens, but its first read fails.
    if (file != nullptr && S_ISDIR(file->status.st_mode)) {
        failure_ = records::Verdict{records::Report::read_error, unit, EISDIR, file->path};
        counter = 1;
        return rules::ScanEnd::end_of_file;
    }
    if (units_.readable(unit)) {
        if (ahead_) {
            if (const auto end = ahead_->scan(unit, typed, line, counter)) return *end;
        }
        RecordFile in;
        if (in.open(file->path)) return rules::scan_catalogue(in, typed, line, counter);
    }
    // A file of no records here: a device or a FIFO, whose text is not
    // known in advance.
    counter = 1;
    return rules::ScanEnd::end_of_file;
}

void ReadOnlyFiles::rewind(int /*unit*/) {}

std::optional<session::UnitFailure> ReadOnlyFiles::open_model(std::string_view name) {
    model_name_ = std::string(name.substr(0, name.find_last_not_of(' ') + 1));
    if (auto verdict = rules::open_model_file(units_, name)) return verdict;
    // Only a regular file that is there now is read: a FIFO or a device is
    // taken as one that gives no record.
    if (units_.readable(rules::model_file)) {
        model_ = std::make_unique<RecordFile>();
        if (!model_->open(units_.opened(rules::model_file)->path)) model_.reset();
    }
    return std::nullopt;
}

void ReadOnlyFiles::close_model() {
    model_.reset();
    units_.close(rules::model_file);
}

std::optional<session::UnitFailure> ReadOnlyFiles::take_failure() {
    std::optional<session::UnitFailure> failure = std::move(failure_);
    failure_.reset();
    return failure;
}

std::string ReadOnlyFiles::file_name(int unit) const {
    if (unit == rules::model_file) return model_name_;
    if (unit == rules::saved_line_file) return rules::saved_line_file_name;
    if (unit == rules::deck_file) return records::default_unit_name(unit);
    return rules::catalogue_file_name(unit);
}

}  // namespace kestrel::check
