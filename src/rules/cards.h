// Every kind of record of the deck file, as a layout that reads like its
// column table; a card of several variables is one table of (name, layout
// item, variable) from which its layout and its writer's arguments derive. A text field as wide as
// its variable writes the variable whole. Records differ in length (4 to 86
// columns) and none has a control column.
#pragma once

#include <tuple>

#include "records/field_table.h"
#include "records/layout.h"
#include "rules/program_variables.h"

namespace kestrel::rules {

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

using P = ProgramVariables;

// CURV parameter card, 21 columns.
inline constexpr auto curv_parameter_fields = std::tuple{
    field("NABLOG", integer(5), &P::NABLOG),    //  1-5
    field("FMINLOG", real(8, 2), &P::FMINLOG),  //  6-13
    field("DABLOG", real(8, 2), &P::DABLOG),    // 14-21
};

// LINE header card, 81 columns; the width comes before the wavelength.
inline constexpr auto line_header_fields = std::tuple{
    field("CARD", text(4), &P::CARD),        //  1-4, "LINE"
    field("EW", real(10, 2), &P::EW),        //  5-14
    field("WLOBS", real(10, 4), &P::WLOBS),  // 15-24
    gap(blank(1)),                           // 25
    field("STAR", text(56), &P::STAR),       // 26-81
};

// First line-data card, 80 columns.
inline constexpr auto first_line_data_fields = std::tuple{
    field("WL", real(10, 4), &P::WL),       //  1-10
    field("GFLOG", real(7, 3), &P::GFLOG),  // 11-17
    field("XJ", real(5, 1), &P::XJ),        // 18-22
    field("E", real(12, 3), &P::E),         // 23-34
    field("XJP", real(5, 1), &P::XJP),      // 35-39
    field("EP", real(12, 3), &P::EP),       // 40-51
    field("CODE", real(9, 2), &P::CODE),    // 52-60
    field("LABEL", text(10), &P::LABEL),    // 61-70, whole
    field("LABELP", text(10), &P::LABELP),  // 71-80, whole
};

// Second line-data card, 86 columns.
inline constexpr auto second_line_data_fields = std::tuple{
    field("WL", real(10, 4), &P::WL),         //  1-10
    field("NELION", integer(4), &P::NELION),  // 11-14
    field("GAMMAR", real(6, 2), &P::GAMMAR),  // 15-20
    field("GAMMAS", real(6, 2), &P::GAMMAS),  // 21-26
    field("GAMMAW", real(6, 2), &P::GAMMAW),  // 27-32
    field("REF", text(4), &P::REF),           // 33-36, whole
    field("NBLO", integer(2), &P::NBLO),      // 37-38
    field("NBUP", integer(2), &P::NBUP),      // 39-40
    field("ISO1", integer(3), &P::ISO1),      // 41-43
    field("X1", real(7, 3), &P::X1),          // 44-50
    field("ISO2", integer(3), &P::ISO2),      // 51-53
    field("X2", real(7, 3), &P::X2),          // 54-60
    field("OTHER1", text(10), &P::OTHER1),    // 61-70, whole
    field("OTHER2", text(10), &P::OTHER2),    // 71-80, whole
    field("ALPHA", real(6, 3), &P::ALPHA),    // 81-86
};

// The cards' layouts, from their tables.
inline constexpr auto curv_parameters = layout_of(curv_parameter_fields);
inline constexpr auto line_header = layout_of(line_header_fields);
inline constexpr auto first_line_data = layout_of(first_line_data_fields);
inline constexpr auto second_line_data = layout_of(second_line_data_fields);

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
void curv_parameter_card(const ProgramVariables& v, Put&& put) {
    records::with_fields<cards::curv_parameter_fields>(v, put);
}
template <class Put>
void line_header_card(const ProgramVariables& v, Put&& put) {
    records::with_fields<cards::line_header_fields>(v, put);
}
template <class Put>
void first_line_data_card(const ProgramVariables& v, Put&& put) {
    records::with_fields<cards::first_line_data_fields>(v, put);
}
template <class Put>
void second_line_data_card(const ProgramVariables& v, Put&& put) {
    records::with_fields<cards::second_line_data_fields>(v, put);
}

}  // namespace kestrel::rules
