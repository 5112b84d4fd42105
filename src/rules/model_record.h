// The model file's records as a model copy reads them: their limit and
// layout, and the record that is dropped.
#pragma once

#include <cstdint>

#include "records/layout.h"

namespace kestrel::rules {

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

}  // namespace kestrel::rules
