#include "catalogue/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <thread>

namespace kestrel::catalogue {

const char* const usage_text =
    "Usage: kestrel-catalogue [OPTION]... FILE... -o DIR\n"
    "Try 'kestrel-catalogue --help' for more information.\n";

const char* const help_text =
    "Usage: kestrel-catalogue [OPTION]... FILE... -o DIR\n"
    "Make kestrel's line catalogue, the band files fort.10 to fort.18 in DIR, from\n"
    "line lists: VALD extracts, MOOG and Turbospectrum line lists, tables with a\n"
    "header row, and catalogue records of 160 or 166 columns. Each line becomes a\n"
    "catalogue record (wavelength in nm, in air above 200 nm and in vacuum below;\n"
    "energies in cm-1; kestrel's species code), and each band file is sorted by\n"
    "wavelength. A report says what each file was read as and what was refused;\n"
    "then the band files are checked as kestrel-check checks a directory.\n"
    "\n"
    "  -o, --output=DIR         where the band files go (made when missing)\n"
    "      --from=FORMAT        read every FILE as vald, moog, turbospectrum, table\n"
    "                           or records (default: recognised from the content)\n"
    "      --medium=MEDIUM      air or vacuum: the wavelengths' medium where a file\n"
    "                           does not say it (default: air)\n"
    "      --keep-medium        write wavelengths in the medium the file gives\n"
    "      --wavelength-unit=U  A or nm, for tables that do not say it\n"
    "      --energy-unit=U      eV or cm-1, for tables that do not say it\n"
    "      --column=ROLE=NAME   a table's column NAME holds ROLE (wavelength,\n"
    "                           species, ep, eup, loggf, gamma_rad, gamma_stark,\n"
    "                           vdw, ...)\n"
    "      --drop-repeats       leave out a record of the code and wavelength of one\n"
    "                           before it (the lookup never takes it); kept by default\n"
    "      --replace            replace band files that exist, keeping each as\n"
    "                           fort.NN~\n"
    "      --memory=SIZE        memory for sorting, bytes or with K, M, G\n"
    "                           (default 256M); more goes to work files in DIR\n"
    "  -j, --jobs=N             threads that convert the lines of a table or a VALD\n"
    "                           short extract and write the band files (default:\n"
    "                           the processors, at most 8)\n"
    "      --report=FILE        also write the report as JSON Lines to FILE\n"
    "      --color=WHEN         colour the report: auto, always or never\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when every line became a record, 1 when some were refused (the\n"
    "band files are written), 2 when nothing could be written (DIR is left as it\n"
    "was).\n"
    "\n"
    "The manual page kestrel-catalogue(1) and the README tell more.\n";

const char* format_word(Format format) {
    switch (format) {
        case Format::vald: return "vald";
        case Format::moog: return "moog";
        case Format::turbospectrum: return "turbospectrum";
        case Format::table: return "table";
        case Format::records: return "records";
    }
    return "records";
}

std::optional<Format> format_named(std::string_view word) {
    for (const Format f :
         {Format::vald, Format::moog, Format::turbospectrum, Format::table, Format::records}) {
        if (word == format_word(f)) return f;
    }
    return std::nullopt;
}

unsigned default_jobs() {
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 1u, 8u);
}

std::optional<std::uint64_t> size_of(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at == text.data()) return std::nullopt;
    std::string_view rest(at, static_cast<std::size_t>(end - at));
    std::uint64_t scale = 1;
    if (rest == "K" || rest == "k")
        scale = 1ull << 10;
    else if (rest == "M" || rest == "m")
        scale = 1ull << 20;
    else if (rest == "G" || rest == "g")
        scale = 1ull << 30;
    else if (!rest.empty())
        return std::nullopt;
    if (value > (~0ull) / scale) return std::nullopt;
    return value * scale;
}

Parsed parse_options(int argc, char** argv) {
    Parsed parsed;
    Options& o = parsed.options;
    enum : int {
        from = 256,
        medium,
        keep_medium,
        wavelength_unit,
        energy_unit,
        column,
        drop_repeats,
        replace,
        memory,
        jobs,
        report,
        color
    };
    static const option long_options[] = {
        {"output", required_argument, nullptr, 'o'},
        {"from", required_argument, nullptr, from},
        {"medium", required_argument, nullptr, medium},
        {"keep-medium", no_argument, nullptr, keep_medium},
        {"wavelength-unit", required_argument, nullptr, wavelength_unit},
        {"energy-unit", required_argument, nullptr, energy_unit},
        {"column", required_argument, nullptr, column},
        {"drop-repeats", no_argument, nullptr, drop_repeats},
        {"replace", no_argument, nullptr, replace},
        {"memory", required_argument, nullptr, memory},
        {"jobs", required_argument, nullptr, 'j'},
        {"report", required_argument, nullptr, report},
        {"color", required_argument, nullptr, color},
        {"colour", required_argument, nullptr, color},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0}};
    opterr = 0;
    optind = 0;  // a fresh parse, GNU's way
    auto invalid = [&](std::string_view name, std::string_view value, std::string_view choices) {
        parsed.error = "invalid argument '" + std::string(value) + "' for '--" + std::string(name) +
                       "' (" + std::string(choices) + ")";
    };
    for (;;) {
        int index = 0;
        const int c = getopt_long(argc, argv, ":o:j:hV", long_options, &index);
        if (c == -1) break;
        const std::string_view value = optarg != nullptr ? optarg : "";
        switch (c) {
            case 'o': o.output_dir = std::string(value); break;
            case 'h': o.help = true; break;
            case 'V': o.version = true; break;
            case from:
                o.from = format_named(value);
                if (!o.from) invalid("from", value, "vald, moog, turbospectrum, table or records");
                break;
            case medium:
                if (value == "air")
                    o.medium = Medium::air;
                else if (value == "vacuum")
                    o.medium = Medium::vacuum;
                else
                    invalid("medium", value, "air or vacuum");
                break;
            case keep_medium: o.keep_medium = true; break;
            case wavelength_unit:
                if (value == "A" || value == "angstrom" || value == "Angstrom") {
                    o.wavelength_unit = WavelengthUnit::angstrom;
                } else if (value == "nm") {
                    o.wavelength_unit = WavelengthUnit::nm;
                } else {
                    invalid("wavelength-unit", value, "A or nm");
                }
                break;
            case energy_unit:
                if (value == "eV" || value == "ev")
                    o.energy_unit = EnergyUnit::ev;
                else if (value == "cm-1" || value == "cm^-1")
                    o.energy_unit = EnergyUnit::wavenumber;
                else
                    invalid("energy-unit", value, "eV or cm-1");
                break;
            case column: {
                const std::size_t equals = value.find('=');
                if (equals == std::string_view::npos || equals == 0 || equals + 1 == value.size()) {
                    invalid("column", value, "ROLE=NAME");
                } else {
                    o.columns.emplace_back(value.substr(0, equals), value.substr(equals + 1));
                }
                break;
            }
            case drop_repeats: o.drop_repeats = true; break;
            case replace: o.replace = true; break;
            case memory: {
                const auto size = size_of(value);
                if (!size || *size < (1u << 20)) {
                    invalid("memory", value, "a size of at least 1M: bytes, or with K, M or G");
                } else {
                    o.memory = *size;
                }
                break;
            }
            case 'j': {
                unsigned jobs = 0;
                const auto [end, error] =
                    std::from_chars(value.data(), value.data() + value.size(), jobs);
                if (error != std::errc() || end != value.data() + value.size() || jobs < 1 ||
                    jobs > 256) {
                    invalid("jobs", value, "a count of threads from 1 to 256");
                } else {
                    o.jobs = jobs;
                }
                break;
            }
            case report: o.report = std::string(value); break;
            case color:
                if (value == "auto")
                    o.colour = ColourChoice::automatic;
                else if (value == "always")
                    o.colour = ColourChoice::always;
                else if (value == "never")
                    o.colour = ColourChoice::never;
                else
                    invalid("color", value, "auto, always or never");
                break;
            case ':':
                parsed.error =
                    "option '" + std::string(argv[optind - 1]) + "' requires an argument";
                break;
            default:
                parsed.error = "unrecognized option '" + std::string(argv[optind - 1]) + "'";
                break;
        }
        if (!parsed.error.empty()) return parsed;
    }
    for (int i = optind; i < argc; ++i)
        o.inputs.emplace_back(argv[i]);
    if (o.help || o.version) return parsed;
    if (o.inputs.empty()) {
        parsed.error = "no line list given";
    } else if (o.output_dir.empty()) {
        parsed.error = "no output directory given (-o DIR)";
    }
    return parsed;
}

}  // namespace kestrel::catalogue
