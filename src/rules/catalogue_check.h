// The check of one catalogue file: every record a lookup would refuse,
// every record no typed line can find, blank lines and records cut short
// (each run of records with one flaw told once), repeats that are never
// the first match and groups of components of which a lookup takes only
// the first (one note each a file), and a summary of the file.
#pragma once

#include <string>
#include <string_view>

#include "records/record_file.h"
#include "rules/findings.h"

namespace kestrel::rules {

// A catalogue file as kestrel opens it.
struct CatalogueFile {
    int unit;
    std::string name;  // as the user named it: FORTn's value, or fort.n
    std::string path;  // the full path kestrel opens
};

using records::RecordFile;

// Reads the file once and tells what it found.
void check_catalogue(const CatalogueFile& file, Findings& findings);
// The same for the records of `in`, read as the file's.
void check_catalogue_records(const CatalogueFile& file, RecordFile& in, Findings& findings);

// The band of a catalogue unit in words: "400 to 500 nm".
std::string band_words(int unit);

// The first field of a catalogue record that breaks the input rules, as
// "field E (columns 25-36) \"  12x45.678\"", and its first column (from 1);
// empty when every field converts.
struct UnreadableField {
    std::string words;
    std::size_t column = 0;
    std::size_t item = 0;  // of the layout
    std::string name;      // of the field, "E"
    std::string text;      // of the field as it stands
};
UnreadableField unreadable_field(std::string_view record);

}  // namespace kestrel::rules
