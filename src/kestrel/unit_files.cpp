#include "kestrel/unit_files.h"

#include "records/units.h"
#include "rules/files.h"

namespace kestrel::front {

using namespace rules;
using namespace session;

using namespace records;

namespace {

// kestrel's own units, for the rules of the session's files.
class RecordUnits final : public SessionUnits {
public:
    // With `written_beside`, the deck and the saved line file are written
    // beside their names (a batch session).
    explicit RecordUnits(bool written_beside = false) : written_beside_(written_beside) {}
    std::optional<Verdict> open(int unit, std::optional<std::string_view> name,
                                std::string_view status, const OpenSettings& settings) override {
        OpenSettings chosen = settings;
        chosen.written_beside = written_beside_ && (unit == deck_file || unit == saved_line_file);
        return open_unit(unit, name, status, chosen);
    }
    bool same_file(int unit, int other) override { return records::same_file(unit, other); }
    std::string path(int unit) override { return std::string(unit_path(unit)); }
    FileSystemView& files() override { return system_files(); }

private:
    bool written_beside_;
};

}  // namespace

std::optional<UnitFailure> UnitFiles::open_session_files() {
    RecordUnits units(written_beside_);
    return rules::open_session_files(units);
}

void UnitFiles::show(std::string_view record, bool line_end) {
    write_text_record(console_output, record, line_end);
}

void UnitFiles::write(int unit, std::string_view record, bool line_end) {
    write_text_record(unit, record, line_end);
}

bool UnitFiles::read(int unit, std::string_view& record) {
    return read_text_or_end(unit, record);
}

ScanEnd UnitFiles::look_up(int unit, const TypedLine& typed, line_catalogue::Line& line,
                           std::int32_t& counter) {
    UnitLines lines(unit);
    return scan_catalogue(lines, typed, line, counter);
}

void UnitFiles::rewind(int unit) {
    rewind_unit(unit);
}

std::optional<UnitFailure> UnitFiles::open_model(std::string_view name) {
    RecordUnits units;
    return open_model_file(units, name);
}

void UnitFiles::close_model() {
    close_unit(model_file);
}

}  // namespace kestrel::front
