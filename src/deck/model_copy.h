// The model copy and the trailer: on the normal end, the model atmosphere
// named by the user is copied into the deck (at most 500 records read,
// those beginning with BEGIN dropped), followed by the MOL1, MOL2, HLIN and
// BEGIN cards.
#pragma once

#include <cstdint>

#include "deck/program_variables.h"
#include "records/layout.h"

namespace kestrel::deck {

namespace model {
using namespace records;

// At most this many model records are read; BEGIN records count among them.
inline constexpr std::int32_t record_limit = 500;
// A model record is read as its first 80 characters (C), blank-padded.
inline constexpr auto record = layout(text_whole);
// MODCARD takes the first 5 characters of C; a record whose MODCARD is
// "BEGIN" is dropped.
inline constexpr auto first_five = layout(text(5));
}  // namespace model

void copy_model(ProgramVariables& v);

}  // namespace kestrel::deck
