// The saved line file, inplines.dat on unit 2: one value per record, in
// fixed columns, the order of the records alone giving their meaning. A
// saved entry is the 15 records of one found line: LINE, WLOBS, EW, then
// GFLOG, REF, XJ, E, XJP, EP, CODE, NELION, GAMMAR, GAMMAS, GAMMAW, ALPHA.
// Section cards (PROF, AVER, CURV) stand between the entries.
#pragma once

#include "deck/program_variables.h"
#include "records/layout.h"

namespace kestrel::deck {

namespace saved {
using namespace records;

inline constexpr auto keyword = layout(text(4));                 // "LINE", 4 columns
inline constexpr auto ten_column = layout(blank(1), real(10, 4));     // 11 columns
inline constexpr auto twelve_column = layout(blank(1), real(12, 3));  // 13 columns
inline constexpr auto integer_value = layout(blank(1), integer(5));   // 6 columns, NELION
inline constexpr auto reference = layout(text(4));               // REF, 4 columns
inline constexpr auto six_column = layout(real(6, 3));           // ALPHA, no leading blank
inline constexpr auto section = layout(text_whole);              // 80 columns, as in the deck
}  // namespace saved

// Writes `value` as a ten-column value record.
void save_ten_column(float value);

// The first records of an entry: the keyword "LINE" (CARD is set to it).
void save_line_keyword(ProgramVariables& v);

// The twelve records written after a line is found.
void save_line_data(const ProgramVariables& v);

// The section card held in CARD.
void save_section_card(const ProgramVariables& v);

// Copies the saved entries and AVER cards at the saved line file's
// position into the deck, until the end of the file or a record that is
// neither "LINE" nor "AVER" (which is consumed).
void replay_saved_lines(ProgramVariables& v);

}  // namespace kestrel::deck
