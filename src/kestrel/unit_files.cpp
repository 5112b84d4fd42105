#include "kestrel/unit_files.h"

#include "rules/files.h"
#include "records/units.h"

namespace kestrel::deck {

using namespace records;

std::optional<UnitFailure> UnitFiles::open_session_files() {
    open_unit(saved_line_file, saved_line_file_name, "unknown", saved_line_file_settings);
    // No unit may be a file kestrel moves, nor the deck a catalogue file.
    refuse_moved_file(deck_file);
    refuse_deck_on_catalogue();
    open_unit(deck_file, std::nullopt, "new");
    for (const catalogue::Band& band : catalogue::bands) {
        refuse_moved_file(band.unit, catalogue_file_name(band.unit));
        open_unit(band.unit, catalogue_file_name(band.unit), "old", catalogue::open_settings);
    }
    // The saved line file is written: it may be neither the deck nor a
    // catalogue file under another name.
    refuse_one_file(saved_line_file, deck_file);
    for (const catalogue::Band& band : catalogue::bands) {
        refuse_one_file(saved_line_file, band.unit);
    }
    return std::nullopt;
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

ScanEnd UnitFiles::look_up(int unit, const TypedLine& typed, catalogue::Line& line,
                           std::int32_t& counter) {
    UnitLines lines(unit);
    return scan_catalogue(lines, typed, line, counter);
}

void UnitFiles::rewind(int unit) {
    rewind_unit(unit);
}

std::optional<UnitFailure> UnitFiles::open_model(std::string_view name) {
    refuse_moved_file(model_file, name);
    open_unit(model_file, name, "old", model_file_settings);
    // The model may be neither the deck it is copied into nor the saved
    // line file.
    refuse_one_file(model_file, deck_file);
    refuse_one_file(model_file, saved_line_file);
    return std::nullopt;
}

void UnitFiles::close_model() {
    close_unit(model_file);
}

}  // namespace kestrel::deck
