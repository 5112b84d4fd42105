// A session's files for a dry run: opened by kestrel's own rules over the
// directory as the session would change it (check/planned_files.h), the
// catalogue files, the saved line file and the model file only read, the
// deck and whatever the session would write to the saved line file kept
// in memory, the prompts dropped. Nothing is written where the session
// would run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/lookup.h"
#include "check/planned_files.h"
#include "records/record_file.h"
#include "session/session_files.h"

namespace kestrel::check {

class ReadOnlyFiles final : public session::SessionFiles {
public:
    ReadOnlyFiles() = default;

    std::optional<session::UnitFailure> open_session_files() override;
    void show(std::string_view record, bool line_end) override;
    void write(int unit, std::string_view record, bool line_end) override;
    bool read(int unit, std::string_view& record) override;
    rules::ScanEnd look_up(int unit, const rules::TypedLine& typed,
                           rules::line_catalogue::Line& line, std::int32_t& counter) override;
    void rewind(int unit) override;
    std::optional<session::UnitFailure> open_model(std::string_view name) override;
    void close_model() override;
    std::optional<session::UnitFailure> take_failure() override;

    // Lookups answered from lines read ahead together where they can be
    // (`ahead` outlives the session). After pretend_found, every lookup is
    // taken as found without reading anything, so that a first pass finds
    // which lines the answers hold.
    void read_ahead(const LinesReadAhead* ahead) { ahead_ = ahead; }
    void pretend_found() { pretend_found_ = true; }

    // The deck as the session would write it, card by card.
    const std::vector<std::string>& deck() const { return deck_; }
    // The model file as the session would open it: the name typed, and the
    // records copied from it.
    const std::string& model_name() const { return model_name_; }
    std::int64_t model_records_read() const { return model_records_read_; }
    // A unit's file as the user knows it.
    std::string file_name(int unit) const;
    // The full path the unit was (or would have been) opened on.
    std::string path(int unit) { return units_.path(unit); }

private:
    // How the session's first write to the saved line file would end it:
    // refused for writing (report 38), or its backup not created (report
    // 30); none when it goes on.
    std::optional<session::UnitFailure> first_saved_write_failure();

    PlannedFiles files_;
    PlannedUnits units_{files_};
    const LinesReadAhead* ahead_ = nullptr;
    bool pretend_found_ = false;
    std::vector<std::string> deck_;
    std::unique_ptr<RecordFile> saved_;
    bool saved_written_ = false;  // after a write, the saved line file has nothing more to read
    std::unique_ptr<RecordFile> model_;
    std::string model_name_;
    std::int64_t model_records_read_ = 0;
    std::optional<session::UnitFailure> failure_;
};

}  // namespace kestrel::check
