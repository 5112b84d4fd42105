// A session's files as kestrel's units: the deck, the saved line file and
// the catalogue files opened as the run starts, the model when it is named,
// the prompts on standard output. A failure inside a unit ends the run
// with its report there and then, as every unit's failure does.
#pragma once

#include "session/session_files.h"

namespace kestrel::front {

using namespace rules;
using namespace session;

class UnitFiles final : public SessionFiles {
public:
    // With `written_beside`, the deck and the saved line file are written
    // beside their names and take them as the run ends (a batch session).
    explicit UnitFiles(bool written_beside = false) : written_beside_(written_beside) {}
    std::optional<UnitFailure> open_session_files() override;
    void show(std::string_view record, bool line_end) override;
    void write(int unit, std::string_view record, bool line_end) override;
    bool read(int unit, std::string_view& record) override;
    ScanEnd look_up(int unit, const TypedLine& typed, line_catalogue::Line& line,
                    std::int32_t& counter) override;
    void rewind(int unit) override;
    std::optional<UnitFailure> open_model(std::string_view name) override;
    void close_model() override;

private:
    bool written_beside_;
};

}  // namespace kestrel::front
