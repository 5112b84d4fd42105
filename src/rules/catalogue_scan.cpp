#include "rules/catalogue_scan.h"

namespace kestrel::deck {

Examined examine_record(std::string_view record, const WavelengthWindow& window,
                        const TypedLine& typed, catalogue::Line& line) {
    if (!plain_record.plain(record)) {
        // The full rules give the verdict on every field.
        if (!catalogue::read_fields(record, line)) return Examined::unreadable;
        return catalogue::matches(line.WL, line.CODE, typed.wavelength, typed.code)
                   ? Examined::match
                   : Examined::no_match;
    }
    // Every field converts; the others wait until a record matches.
    if (!window.may_match(record.substr(catalogue::wavelength_column, WavelengthWindow::width))) {
        return Examined::no_match;
    }
    line.WL = plain_record.real(record, catalogue::wavelength_item);
    if (!catalogue::within_tolerance(line.WL, typed.wavelength)) return Examined::no_match;
    line.CODE = plain_record.real(record, catalogue::code_item);
    return catalogue::matches(line.WL, line.CODE, typed.wavelength, typed.code)
               ? Examined::match
               : Examined::no_match;
}

}  // namespace kestrel::deck
