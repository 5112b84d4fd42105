#include "rules/line_report.h"

#include <charconv>

#include "records/decimal_text.h"
#include "records/json.h"
#include "rules/deck_overflow.h"

namespace kestrel::rules {

namespace {

// The decimals of the catalogue's columns of the record taken.
constexpr int wavelength_decimals = line_catalogue::spans[line_catalogue::wavelength_item].decimals;
constexpr int code_decimals = line_catalogue::spans[line_catalogue::code_item].decimals;
constexpr int gflog_decimals =
    line_catalogue::spans[records::index_of(line_catalogue::record_fields, "GFLOG")].decimals;

// A number of the table as JSON: the shortest text that reads back as it.
std::string shortest(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "null";
}

void optional_text(records::JsonObject& object, std::string_view name,
                   const std::optional<std::string>& value) {
    if (value) {
        object.text(name, *value);
    } else {
        object.null(name);
    }
}

void optional_number(records::JsonObject& object, std::string_view name,
                     const std::optional<double>& value) {
    if (value) {
        object.number(name, shortest(*value));
    } else {
        object.null(name);
    }
}

}  // namespace

std::string_view line_report_why(LineReport::End end) {
    switch (end) {
        case LineReport::End::found:
        case LineReport::End::not_looked_up: break;
        case LineReport::End::no_record: return "no-record";
        case LineReport::End::code_absent: return "code-absent";
        case LineReport::End::scan_limit: return "scan-limit";
        case LineReport::End::not_a_number: return "not-a-number";
        case LineReport::End::unreadable_record: return "unreadable-record";
        case LineReport::End::ambiguous: return "ambiguous";
        case LineReport::End::ep_mismatch: return "ep-mismatch";
    }
    return {};
}

std::vector<std::string> field_overflow_of(const line_catalogue::Line& taken) {
    std::vector<std::string> fields;
    for (const DeckColumn& column : overflowing(taken))
        fields.emplace_back(field_name(column));
    return fields;
}

std::string line_report_json(const LineReport& report) {
    records::JsonObject object;
    object.integer("version", LineReport::version).text("table", report.table);
    if (report.line > 0) {
        object.integer("line", static_cast<std::int64_t>(report.line));
    } else {
        object.null("line");
    }
    if (report.section) {
        object.text("section", *report.section);
    } else {
        object.null("section");
    }
    object.text("wavelength", report.wavelength);
    if (report.width) {
        object.text("width", *report.width);
    } else {
        object.null("width");
    }
    const bool found = report.end == LineReport::End::found;
    object.text("code", report.code).boolean("found", found);
    if (found) {
        records::JsonObject record;
        record.text("file", report.record_file)
            .integer("line", static_cast<std::int64_t>(report.record_line))
            .number("wavelength", records::fixed(report.taken.WL, wavelength_decimals))
            .number("code", records::fixed(report.taken.CODE, code_decimals))
            .number("gflog", records::fixed(report.taken.GFLOG, gflog_decimals));
        object.json("record", record.done());
    } else {
        object.null("record");
    }
    object.integer("candidates", static_cast<std::int64_t>(report.candidates));
    if (report.slip) {
        std::string kinds = "[";
        for (std::size_t k = 0; k < report.slip->count; ++k) {
            if (k > 0) kinds += ',';
            records::append_json_string(
                kinds, slip_kinds[static_cast<std::size_t>(report.slip->slips[k])].id);
        }
        kinds += ']';
        records::JsonObject slip;
        slip.json("kinds", kinds)
            .text("words", report.slip->words())
            .text("wavelength", report.slip->texts.wavelength)
            .text("code", report.slip->texts.code)
            .number("odds", records::fixed(report.slip_odds, 3));
        object.json("slip", slip.done());
    } else {
        object.null("slip");
    }
    const std::string_view why = line_report_why(report.end);
    if (why.empty()) {
        object.null("why");
    } else {
        object.text("why", why);
    }
    if (report.end != LineReport::End::code_absent) {
        object.null("codes_there");
    } else {
        std::string codes = "[";
        for (const float code : report.other_codes) {
            if (codes.size() > 1) codes += ',';
            codes += records::fixed(code, code_decimals);
        }
        object.json("codes_there", codes + "]");
    }
    records::JsonObject typed;
    if (report.as_typed) {
        typed.text("wavelength", report.as_typed->wavelength);
        optional_text(typed, "width", report.as_typed->width);
        typed.text("code", report.as_typed->code);
    } else {
        typed.text("wavelength", report.wavelength);
        optional_text(typed, "width", report.width);
        typed.text("code", report.code);
    }
    object.json("as_typed", typed.done());
    optional_number(object, "ep", report.ep);
    optional_number(object, "loggf", report.loggf);
    object.boolean("ambiguous", report.ambiguous).json("transitions", report.transitions);
    if (report.chosen_by) {
        object.text("chosen_by", chosen_by_word(*report.chosen_by));
    } else {
        object.null("chosen_by");
    }
    std::string overflow = "[";
    for (const std::string& field : report.field_overflow) {
        if (overflow.size() > 1) overflow += ',';
        records::append_json_string(overflow, field);
    }
    object.json("field_overflow", overflow + "]");
    return object.done();
}

}  // namespace kestrel::rules
