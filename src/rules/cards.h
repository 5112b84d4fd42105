// Every kind of record of the deck file, as a layout that reads like its
// column table, and the variables each card takes. A text field as wide as
// its variable writes the variable whole. Records differ in length (4 to 86
// columns) and none has a control column.
#pragma once

#include "records/layout.h"
#include "rules/program_variables.h"

namespace kestrel::deck {

namespace cards {
using namespace records;

// Section card, 80 columns: CARD whole, the section word in 1-4.
inline constexpr auto section = layout(text_whole);

// Replayed AVER card, 4 columns: the first 4 characters of CARD.
inline constexpr auto replayed_aver = layout(text(4));

// Velocity card: NVT in 1-5, then one 5-column velocity per value, so 5,
// 10, 15 or 20 columns.
inline constexpr auto velocities_0 = layout(integer(5));
inline constexpr auto velocities_1 = layout(integer(5), real(5, 2));
inline constexpr auto velocities_2 = layout(integer(5), real(5, 2), real(5, 2));
inline constexpr auto velocities_3 = layout(integer(5), real(5, 2), real(5, 2), real(5, 2));

// CURV parameter card, 21 columns.
inline constexpr auto curv_parameters = layout(integer(5),   //  1-5   NABLOG
                                               real(8, 2),   //  6-13  FMINLOG
                                               real(8, 2));  // 14-21  DABLOG

// LINE header card, 81 columns; the width comes before the wavelength.
inline constexpr auto line_header = layout(text(4),      //  1-4   CARD, "LINE"
                                           real(10, 2),  //  5-14  EW
                                           real(10, 4),  // 15-24  WLOBS
                                           blank(1),     // 25
                                           text(56));    // 26-81  STAR

// First line-data card, 80 columns.
inline constexpr auto first_line_data = layout(real(10, 4),  //  1-10  WL
                                               real(7, 3),   // 11-17  GFLOG
                                               real(5, 1),   // 18-22  XJ
                                               real(12, 3),  // 23-34  E
                                               real(5, 1),   // 35-39  XJP
                                               real(12, 3),  // 40-51  EP
                                               real(9, 2),   // 52-60  CODE
                                               text(10),     // 61-70  LABEL, whole
                                               text(10));    // 71-80  LABELP, whole

// Second line-data card, 86 columns.
inline constexpr auto second_line_data = layout(real(10, 4),  //  1-10  WL
                                                integer(4),   // 11-14  NELION
                                                real(6, 2),   // 15-20  GAMMAR
                                                real(6, 2),   // 21-26  GAMMAS
                                                real(6, 2),   // 27-32  GAMMAW
                                                text(4),      // 33-36  REF, whole
                                                integer(2),   // 37-38  NBLO
                                                integer(2),   // 39-40  NBUP
                                                integer(3),   // 41-43  ISO1
                                                real(7, 3),   // 44-50  X1
                                                integer(3),   // 51-53  ISO2
                                                real(7, 3),   // 54-60  X2
                                                text(10),     // 61-70  OTHER1, whole
                                                text(10),     // 71-80  OTHER2, whole
                                                real(6, 3));  // 81-86  ALPHA

// Closing cards (END, MOL1, MOL2, HLIN, BEGIN, STOP) and copied model
// records: an 80-column text written whole.
inline constexpr auto closing = layout(text_whole);
inline constexpr auto model_record = layout(text_whole);
}  // namespace cards

// The variables of each card, with its layout: `put(layout, variables...)`
// writes them to the deck or formats them, so that which variable goes in
// which field is said once.
template <class Put>
void velocity_card(const ProgramVariables& v, Put&& put) {  // NVT and max(NVT, 0) velocities
    switch (v.NVT) {
        case 1: put(cards::velocities_1, v.NVT, v.VTS[0]); break;
        case 2: put(cards::velocities_2, v.NVT, v.VTS[0], v.VTS[1]); break;
        case 3: put(cards::velocities_3, v.NVT, v.VTS[0], v.VTS[1], v.VTS[2]); break;
        default: put(cards::velocities_0, v.NVT); break;  // 0 or below
    }
}
template <class Put>
void line_header_card(const ProgramVariables& v, Put&& put) {
    put(cards::line_header, v.CARD, v.EW, v.WLOBS, v.STAR);
}
template <class Put>
void first_line_data_card(const ProgramVariables& v, Put&& put) {
    put(cards::first_line_data, v.WL, v.GFLOG, v.XJ, v.E, v.XJP, v.EP, v.CODE, v.LABEL, v.LABELP);
}
template <class Put>
void second_line_data_card(const ProgramVariables& v, Put&& put) {
    put(cards::second_line_data, v.WL, v.NELION, v.GAMMAR, v.GAMMAS, v.GAMMAW, v.REF, v.NBLO,
        v.NBUP, v.ISO1, v.X1, v.ISO2, v.X2, v.OTHER1, v.OTHER2, v.ALPHA);
}

}  // namespace kestrel::deck
