// Catalogue values the deck's cards cannot hold. Each real field of the
// line-data cards that holds a catalogue value has its own columns and
// decimals; a value too wide for them (a packed van der Waals value of
// 1000 and more in GAMMAW's six columns with two decimals, a catalogue
// record's "1234.5") is written there as asterisks. The deck keeps that;
// this tells where it happens.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "records/plain_fields.h"
#include "rules/catalogue.h"

namespace kestrel::rules {

// A field of the catalogue record (an item of its layout) and the columns
// a deck card writes it in.
struct DeckColumn {
    std::size_t item;
    int width;
    int decimals;
};

// Every real field of the two line-data cards that holds a catalogue
// value, in the cards' order (WL once).
const std::vector<DeckColumn>& deck_columns();
// Those with fewer columns before their point than the catalogue's: the
// only ones a value written with the catalogue's own decimals (as
// kestrel-catalogue writes every record) can overflow.
const std::vector<DeckColumn>& narrower_deck_columns();

// True when the card writes `value` in `column` as asterisks.
bool overflows(float value, const DeckColumn& column);
// True when the card cannot write the value of `column` in the catalogue
// record `record` (its text, read by the input rules). A value whose text
// leaves the card a column to spare before its point (for a carry of its
// rounding) is known to fit without being converted.
bool overflows(std::string_view record, const DeckColumn& column);

// The quick look of the directory check, for a record whose numeric
// fields are all plain (records/plain_fields.h: blank, or leading blanks,
// a sign, digits and at most one point). `columns` is the record's text.
// True when no value of the record can overflow its deck column, which is
// known by a few bytes of each field: with the point where the catalogue
// writes it (or, where that stays true, a blank there), a value whose sign
// and integer digits leave a column to spare for a carry of its rounding
// fits. False says only that a field must be looked at more closely.
bool plain_record_fits(std::string_view columns);
// The catalogue record's plain masks (rules/catalogue_scan.h) asking
// what plain_record_fits looks at in the fields it looks at together, for
// a scan that checks its lines in place; and the rest of the look, for a
// record whose columns have what they ask (a BlockLine `asked`): true
// when it fits as plain_record_fits says.
const records::PlainMasks& plain_masks_asking_fit();
bool plain_asked_record_fits(std::string_view columns);
// The same for one field of such a record: a blank field fits too.
bool plain_field_fits(std::string_view columns, const DeckColumn& column);

// The value of `column`'s field in a record's fields.
float value_of(const line_catalogue::Line& line, const DeckColumn& column);
// The fields of a record whose values the cards cannot write, in the
// cards' order.
std::vector<DeckColumn> overflowing(const line_catalogue::Line& line);

// The name of a column's field: "GAMMAW".
std::string_view field_name(const DeckColumn& column);

}  // namespace kestrel::rules
