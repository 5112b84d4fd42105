// Fuzzes kestrel-check with arbitrary file text: the same bytes are checked
// as a catalogue file, a saved line file, a deck left by a run, a model file
// and a file of measured lines, all read from memory. Any text must end in
// findings: never a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "check/catalogue_check.h"
#include "check/deck_check.h"
#include "check/findings.h"
#include "check/lookup.h"
#include "check/model_check.h"
#include "check/saved_lines_check.h"
#include "records/record_file.h"
#include "rules/bands.h"

using namespace kestrel::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Read from memory: no file system is touched per input.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Findings quiet(nullptr, false);
    // The first, a middle and the last band: the bands differ only in their bounds.
    namespace catalogue = kestrel::deck::catalogue;
    const int middle_unit = catalogue::bands[std::size(catalogue::bands) / 2].unit;
    for (const int unit : {catalogue::first_unit, middle_unit, catalogue::last_unit}) {
        RecordFile in;
        in.adopt_text(text);
        check_catalogue_records({unit, "fort", "fort"}, in, quiet);
    }
    {
        RecordFile in;
        in.adopt_text(text);
        check_saved_line_records("inplines.dat", in, quiet);
    }
    {
        RecordFile in;
        in.adopt_text(text);
        check_deck_records("fort.1", in, {true, true, false}, quiet);
    }
    {
        RecordFile in;
        in.adopt_text(text);
        check_model_records("model", in, quiet);
    }
    // Lines are looked up in the catalogue files of the working directory,
    // which the fuzzer does not have: each ends at its band file.
    if (size < 4096) {
        RecordFile in;
        in.adopt_text(text);
        look_up_line_records("lines", in, quiet);
    }
    return 0;
}
