// Writes the catalogue's record and band tables, as kestrel's rules hold
// them, for the tools that cannot read them from C++: rules.json for Python
// (the sample generator, the benchmark, the tests of the manuals) and
// rules.cmake for CMake (the demo). rules.json also holds the vacuum
// wavelengths of a few air ones, by which the sample generator's copy of
// the air formula is held to the rules'.
//
//     print_rules OUTPUT_DIRECTORY
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "rules/air_vacuum.h"
#include "rules/bands.h"
#include "rules/catalogue.h"

namespace {

using namespace kestrel::rules;

// A float as the shortest decimal that reads back as the same float.
std::string number(float value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, written.ptr};
}

// A double as the shortest decimal that reads back as the same double.
std::string number(double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, written.ptr};
}

// Air wavelengths (nm) across the catalogue's air bands and beyond.
constexpr double air_samples[] = {200.0,   230.5, 300.0,  404.6565, 500.0,
                                  656.279, 850.0, 1000.0, 2500.0};

std::string json() {
    std::ostringstream out;
    out << "{\n  \"record_width\": " << line_catalogue::record_width << ",\n";
    out << "  \"tolerance\": " << number(line_catalogue::tolerance) << ",\n";
    out << "  \"fields\": [\n";
    for (std::size_t i = 0; i < line_catalogue::spans.size(); ++i) {
        const auto& span = line_catalogue::spans[i];
        out << "    {\"name\": \"" << line_catalogue::item_names[i]
            << "\", \"first\": " << span.column + 1 << ", \"last\": " << span.column + span.width
            << ", \"kind\": \"" << kestrel::records::kind_name(span.kind)
            << "\", \"decimals\": " << span.decimals << ", \"meaning\": \""
            << line_catalogue::item_meanings[i] << "\"}"
            << (i + 1 < line_catalogue::spans.size() ? ",\n" : "\n");
    }
    out << "  ],\n  \"bands\": [\n";
    for (std::size_t i = 0; i < std::size(line_catalogue::bands); ++i) {
        const line_catalogue::Band& band = line_catalogue::bands[i];
        out << "    {\"unit\": " << band.unit << ", \"lowest\": "
            << (std::isinf(band.lowest) ? std::string("null") : number(band.lowest)) << "}"
            << (i + 1 < std::size(line_catalogue::bands) ? ",\n" : "\n");
    }
    out << "  ],\n  \"lowest_air_wavelength\": " << number(lowest_air_wavelength) << ",\n";
    out << "  \"air_to_vacuum\": [\n";
    for (std::size_t i = 0; i < std::size(air_samples); ++i)
        out << "    {\"air\": " << number(air_samples[i])
            << ", \"vacuum\": " << number(air_to_vacuum(air_samples[i])) << "}"
            << (i + 1 < std::size(air_samples) ? ",\n" : "\n");
    out << "  ]\n}\n";
    return out.str();
}

std::string cmake() {
    std::ostringstream out;
    out << "# The catalogue's units, one per band, as kestrel's rules hold them.\n";
    out << "set(KESTREL_CATALOGUE_UNITS";
    for (const line_catalogue::Band& band : line_catalogue::bands)
        out << ' ' << band.unit;
    out << ")\n";
    return out.str();
}

bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: print_rules OUTPUT_DIRECTORY\n";
        return 2;
    }
    const std::string directory = argv[1];
    if (!write(directory + "/rules.json", json()) || !write(directory + "/rules.cmake", cmake())) {
        std::cerr << "print_rules: cannot write to " << directory << '\n';
        return 1;
    }
    return 0;
}
