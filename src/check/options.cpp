#include "check/options.h"

#include <string>
#include <string_view>

#include "rules/answer_text.h"
#include "rules/chemical_names.h"
#include "rules/table_options.h"

namespace kestrel::check {

const char* const usage_text =
    "Usage: kestrel-check [--model FILE]\n"
    "       kestrel-check [--model FILE] [--cards] WAVELENGTH CODE [WAVELENGTH CODE ...]\n"
    "       kestrel-check [--model FILE] [--cards] [--plot FILE.svg] [TABLE OPTION]...\n"
    "                     --lines FILE\n"
    "       kestrel-check [--plot FILE.svg] --answers FILE\n"
    "Try 'kestrel-check --help' for more information.\n";

namespace {

const std::string help_words =
    std::string(
        "Usage: kestrel-check [OPTION]... [WAVELENGTH CODE]...\n"
        "Tell in advance what would stop a kestrel session in this directory, and why\n"
        "a line is not found in the catalogue. Reads what kestrel would read and\n"
        "changes nothing but the picture --plot asks for.\n"
        "\n"
        "With no WAVELENGTH CODE and no --lines, checks the working directory as\n"
        "kestrel would meet it: the deck file (FORT1 or fort.1), inplines.dat and the\n"
        "catalogue files (FORT10 to FORT18, or fort.10 to fort.18 in the directory\n"
        "KESTREL_CATALOGUE names, else in this one), every record of\n"
        "each catalogue file and every saved entry.\n"
        "With WAVELENGTH CODE pairs or --lines, looks each line up as kestrel would.\n"
        "With --answers, runs a kestrel session on a file of answers (or a transcript,\n"
        "kestrel-answers.txt) without writing anything: tells which question each line\n"
        "answers, what kestrel reads of it and ignores, where and how the session would\n"
        "end, and what the deck would hold.\n"
        "\n"
        "  -m, --model=FILE    also check the model file FILE, the name to be typed at\n"
        "                      kestrel's last question\n"
        "  -l, --lines=FILE    look up the measured lines of the table FILE ('-' for\n"
        "                      standard input) as kestrel --lines reads it: one\n"
        "                      'wavelength width code' a line with section headers PROF,\n"
        "                      AVER and CURV, or columns named by a header row or a\n"
        "                      journal's byte-by-byte description\n"
        "      --velocities=V1[,V2[,V3]]  as kestrel --lines takes it: the lines before\n"
        "                      the table's first section header belong to the VTUR card\n"
        "  -a, --answers=FILE  a dry run of the session that the answers of FILE would\n"
        "                      run in this directory ('-' for standard input)\n"
        "      --plot=FILE.svg with --lines or --answers, draw the curve of growth of\n"
        "                      each species with 5 lines found or more, its outliers\n"
        "                      marked and labelled with their lines, as an SVG picture\n"
        "Table options, as kestrel --lines takes them:\n") +
    rules::table_options_help +
    std::string(
        "\n"
        "      --cards         with each line found, also give the two deck cards its\n"
        "                      record would write\n"
        "      --color=WHEN    colour the findings: auto (on a terminal, unless NO_COLOR\n"
        "                      is set), always or never\n"
        "      --format=FORMAT text (the default), or json: one JSON object a finding\n"
        "                      and a last one with the counts (JSON Lines)\n"
        "  -h, --help          show this help and exit\n"
        "  -V, --version       show the version and exit\n"
        "\n"
        "Findings are printed one a line as FILE:LINE:COLUMN: error|warning|note: text.\n"
        "Exit status: 0 when nothing would end a session and every line looked up is\n"
        "found, 1 when something would end a session or a line is not found, 2 for a\n"
        "usage error or a check that could not be made.\n"
        "\n"
        "The manual page kestrel-check(1) and the README tell more.\n");

}  // namespace

const char* const help_text = help_words.c_str();

namespace {

// A negative number is an argument, not an option: digits or a point
// after the minus, or an infinity or NaN as kestrel reads one (any case).
bool looks_like_number(std::string_view word) {
    // A lone "-" is too short to be a number; parse_options takes it as a word by a test of its
    // own.
    if (word.size() < 2 || word[0] != '-') return false;
    // Only the character after the minus is looked at: "-1.5" and "-.5" are words, and so is
    // "-1x", whose text is left for the lookup to judge.
    if ((word[1] >= '0' && word[1] <= '9') || word[1] == '.') return true;
    // Lower case is made by adding 32 to the ASCII capitals, whatever the locale. The whole word
    // must match: "-Inf" passes, while "-i" goes on to be read as an option.
    std::string lower;
    for (const char c : word.substr(1))
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return lower == "inf" || lower == "infinity" || lower == "nan";
}

}  // namespace

Parsed parse_options(int argc, char** argv) {
    Parsed parsed;
    Options& options = parsed.options;
    std::vector<std::string> words;
    bool only_words = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (only_words || arg == "-" || !arg.starts_with("-") || looks_like_number(arg)) {
            words.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            only_words = true;
            continue;
        }
        const rules::TakenOption table_option =
            rules::take_table_option(argc, argv, i, options.table);
        if (!table_option.error.empty()) {
            parsed.error = table_option.error;
            return parsed;
        }
        if (table_option.taken) continue;
        // An option's value: after '=', or the next argument.
        auto value_of = [&](std::string_view long_name, std::string_view short_name,
                            std::optional<std::string>& into) -> bool {
            const std::string with_equals = std::string(long_name) + "=";
            if (arg.starts_with(with_equals)) {
                into = std::string(arg.substr(with_equals.size()));
                return true;
            }
            if (arg == long_name || (!short_name.empty() && arg == short_name)) {
                if (i + 1 >= argc) {
                    parsed.error = "option '" + std::string(arg) + "' requires an argument";
                    return true;
                }
                into = argv[++i];
                return true;
            }
            if (!short_name.empty() && arg.starts_with(short_name) && arg.size() > 2 &&
                !arg.starts_with("--")) {
                into = std::string(arg.substr(2));
                return true;
            }
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version" || arg == "-V") {
            options.version = true;
        } else if (value_of("--model", "-m", options.model) ||
                   value_of("--lines", "-l", options.lines) ||
                   value_of("--answers", "-a", options.answers) ||
                   value_of("--plot", "", options.plot) ||
                   value_of("--velocities", "", options.velocities)) {
        } else if (arg == "--cards") {
            options.cards = true;
        } else if (arg.starts_with("--format=") || arg == "--format") {
            std::string_view format;
            if (arg == "--format") {
                if (i + 1 >= argc) {
                    parsed.error = "option '--format' requires an argument";
                    return parsed;
                }
                format = argv[++i];
            } else {
                format = arg.substr(arg.find('=') + 1);
            }
            if (format == "text" || format == "json") {
                options.json = format == "json";
            } else {
                parsed.error =
                    "invalid argument '" + std::string(format) + "' for '--format' (text or json)";
            }
        } else if (arg.starts_with("--color=") || arg.starts_with("--colour=")) {
            const std::string_view when = arg.substr(arg.find('=') + 1);
            if (when == "auto") {
                options.colour = ColourChoice::automatic;
            } else if (when == "always") {
                options.colour = ColourChoice::always;
            } else if (when == "never") {
                options.colour = ColourChoice::never;
            } else {
                parsed.error = "invalid argument '" + std::string(when) +
                               "' for '--color' (auto, always or never)";
            }
        } else {
            parsed.error = "unrecognized option '" + std::string(arg) + "'";
        }
        if (!parsed.error.empty()) return parsed;
    }
    for (std::size_t w = 0; w < words.size(); w += 2) {
        if (w + 1 == words.size()) {
            parsed.error = "'" + words.back() + "' has no species code after it";
            return parsed;
        }
        // A species written as a name in two words, "Fe II", is one code.
        if (w + 2 < words.size() && !rules::read_value(words[w + 1]) &&
            !rules::read_value(words[w + 2]) &&
            rules::species_code_of_name(words[w + 1] + " " + words[w + 2])) {
            options.typed.push_back({words[w], words[w + 1] + " " + words[w + 2]});
            ++w;
            continue;
        }
        options.typed.push_back({words[w], words[w + 1]});
    }
    options.table.velocities = options.velocities.has_value();
    if (options.lines && !options.typed.empty()) {
        parsed.error = "give lines either as WAVELENGTH CODE or with --lines, not both";
    }
    if (options.answers && (options.lines || !options.typed.empty() || options.model)) {
        parsed.error = "--answers runs a whole session: give it alone";
    }
    if (options.plot && !options.lines && !options.answers) {
        parsed.error = "--plot draws the widths of --lines or --answers: give one of them";
    } else if (options.plot && (options.plot->empty() || *options.plot == "-")) {
        parsed.error = "--plot writes a file: give its name (the findings are on standard output)";
    }
    return parsed;
}

}  // namespace kestrel::check
