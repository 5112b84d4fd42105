// What one lookup of a measured line comes to, for a pipeline: kestrel's
// batch session reports one for each line of its table (--report), and
// kestrel-check gives the same as the data of its line-found and
// line-not-found findings. One JSON object, its members always in the
// same order; a later version only adds members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/catalogue.h"
#include "rules/slips.h"
#include "rules/transition_choice.h"

namespace kestrel::rules {

struct LineReport {
    static constexpr int version = 2;

    // How the lookup ended.
    enum class End {
        found,
        no_record,          // no record of the band file matches
        code_absent,        // no record of the code, but records of others at the wavelength
        scan_limit,         // the scan limit was reached first
        not_a_number,       // a wavelength or a code that matches nothing
        unreadable_record,  // a record before the match does not convert: report 64
        not_looked_up,      // the band file could not be read (the session stops at start)
        // Found, but left out by the batch session: a window of several
        // transitions none clearly the one measured, and no ep to choose by;
        // or an ep that no transition of the window has.
        ambiguous,
        ep_mismatch,
    };

    std::string table;                   // the file of the lines, as named
    std::uint64_t line = 0;              // the line in it, from 1; 0: none
    std::optional<std::string> section;  // PROF, AVER, CURV or VTUR, in a table of sections
    // The answers given to the session (of a table: in nm, pm and
    // kestrel's code, after conversion).
    std::string wavelength;
    std::optional<std::string> width;  // where one is given
    std::string code;
    // The table's own texts of the three, where they differ from the
    // answers or not: none for a line typed as the answers.
    struct AsTyped {
        std::string wavelength;
        std::optional<std::string> width;
        std::string code;
    };
    std::optional<AsTyped> as_typed;
    std::optional<double> ep;     // the lower level's excitation potential (eV), from the table
    std::optional<double> loggf;  // log gf, from the table
    End end = End::no_record;
    // Of a line found, the record taken: its band file, its number there
    // (from 1) and its fields.
    std::string record_file;
    std::uint64_t record_line = 0;
    line_catalogue::Line taken{};
    // The records of the typed code within the tolerance of the typed
    // wavelength in the band file; the lookup takes the first.
    std::uint64_t candidates = 0;
    std::optional<SlipCandidate> slip;  // of a line not found, the likely slip
    double slip_odds = 0;               // that the slip's line is found by chance
    // Of a line not found for its code: the codes of the records at its
    // wavelength (within the tolerance), the first few.
    std::vector<float> other_codes;
    // The transitions of the window: whether its first match is not
    // clearly the measured one (rules/transitions.h), the transitions as a
    // JSON array (rules/transitions.h), and how the record taken was
    // chosen (none for a line that takes none).
    bool ambiguous = false;
    std::string transitions = "[]";
    std::optional<ChosenBy> chosen_by;
    // Of the record taken, the fields the deck's cards cannot write in
    // their columns (written there as asterisks).
    std::vector<std::string> field_overflow;
};

// The why of a line not found: "no-record", "code-absent", ...; empty for
// a line found or not looked up.
std::string_view line_report_why(LineReport::End end);

// The fields of a record taken that the deck's cards cannot write.
std::vector<std::string> field_overflow_of(const line_catalogue::Line& taken);

// The report as one JSON object, without a line end.
std::string line_report_json(const LineReport& report);

}  // namespace kestrel::rules
