// The program variables: the one set of named variables that lives for the
// whole run. Integers are 32-bit, reals single precision, texts fixed-length
// and blank-padded; every value keeps its start value until it is first
// overwritten, across sections and repeated VTUR blocks. Nothing is
// allocated while the dialogue runs.
#pragma once

#include <cstdint>

#include "records/text.h"
#include "rules/catalogue.h"

namespace kestrel::rules {

using records::Text;

// What follows a no at the LINE question: the section the dialogue is in.
enum class Section : std::int32_t {
    none = 0,  // no section yet
    vtur = 1,  // after a VTUR block: the PROF question
    prof = 2,  // after PROF: the AVER question
    aver = 3,  // after AVER: the AVER question again
    curv = 4,  // after CURV: the end-of-data question
};

// NOLINTBEGIN(readability-identifier-naming): the variables keep the names
// the deck's users know them by. The fields of the catalogue record read
// last (WL to ALPHA) are catalogue::Line's.
struct ProgramVariables : line_catalogue::Line {
    // The dialogue.
    Text<80> STAR;
    Text<80> CARD;  // work record: the section word, or "LINE"
    std::int32_t ITURB = 0;
    std::int32_t NVT = 0;
    float VTS[3] = {0, 0, 0};  // room for exactly three velocities
    std::int32_t IOLD = 0;
    std::int32_t IPROF = 0;
    std::int32_t IAVER = 0;
    std::int32_t ICURV = 0;
    std::int32_t NABLOG = 0;
    float FMINLOG = 0;
    float DABLOG = 0;
    std::int32_t ILINE = 0;  // the LINE answer, then the record counter of a lookup
    std::int32_t IEND = 0;
    std::int32_t ISTOP = 0;
    Section section = Section::none;

    // One line entry.
    float WLOBS = 0;  // observed wavelength, nm
    float EW = 0;     // equivalent width, pm
    float CODE1 = 0;  // species code typed
    float UNIT = 0;   // catalogue unit of the band, held as a real

    std::int32_t NELION = 0;  // species index, computed from CODE

    // The model copy.
    Text<80> MODFILE;
    Text<80> C;  // the model record just read
    Text<5> MODCARD;
    std::int32_t ICOPY = 0;  // model records read

    // The closing cards, never changed.
    const Text<80> END{"END"};
    const Text<80> BEGIN{"BEGIN"};
    const Text<80> MOL1{"MOLECULES ON"};
    const Text<80> MOL2{"READ MOLECULES"};
    const Text<80> HLIN{"OPACITY ON HLINES"};
    const Text<80> STOP{"STOP"};
};
// NOLINTEND(readability-identifier-naming)

}  // namespace kestrel::rules
