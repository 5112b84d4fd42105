#include "kestrel/survey_options.h"

#include <charconv>
#include <string_view>

#include "rules/table_options.h"

namespace kestrel::front {

namespace {

std::optional<std::uint64_t> whole_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// N[K|M|G]: bytes, or kibi-, mebi-, gibibytes.
std::optional<std::uint64_t> byte_count(std::string_view text) {
    std::uint64_t scale = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K': scale = 1ull << 10; break;
            case 'M': scale = 1ull << 20; break;
            case 'G': scale = 1ull << 30; break;
            default: break;
        }
        if (scale != 1) text.remove_suffix(1);
    }
    const std::optional<std::uint64_t> n = whole_number(text);
    if (!n || *n == 0 || *n > (~0ull) / scale) return std::nullopt;
    return *n * scale;
}

}  // namespace

bool survey_asked(int argc, char** argv) {
    return argc >= 2 && (std::string_view(argv[1]) == "--survey" ||
                         std::string_view(argv[1]).starts_with("--survey="));
}

std::variant<SurveyOptions, std::string> read_survey_options(const std::vector<std::string>& argv) {
    SurveyOptions options;
    bool report_given = false, part_given = false, memory_given = false;
    rules::TableOptions table_options;  // checked here, given to every star's session as typed
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::size_t first = i;
        if (const rules::TakenOption taken = rules::take_table_option(argv, i, table_options);
            taken.taken) {
            if (!taken.error.empty()) return taken.error;
            options.session_arguments.insert(options.session_arguments.end(),
                                             argv.begin() + static_cast<std::ptrdiff_t>(first),
                                             argv.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            continue;
        }
        std::string_view arg = argv[i];
        std::optional<std::string> value;
        if (const std::size_t equals = arg.find('=');
            arg.starts_with("--") && equals != std::string_view::npos) {
            value = std::string(arg.substr(equals + 1));
            arg = arg.substr(0, equals);
        }
        const auto needs_value =
            arg == "--survey" || arg == "--report" || arg == "--part" || arg == "--memory";
        if (needs_value && !value) {
            if (i + 1 >= argv.size())
                return "option '" + std::string(arg) + "' requires an argument";
            value = argv[++i];
        }
        if (!needs_value && value) {
            return "option '" + std::string(arg) + "' takes no value";
        }
        if (arg == "--survey" && i <= 1) {
            if (value->empty()) return "--survey: the manifest's name is empty";
            options.manifest = *value;
        } else if (arg == "--report" && !report_given) {
            if (value->empty()) return "--report: the file's name is empty";
            options.report = *value;
            report_given = true;
        } else if (arg == "--part" && !part_given) {
            const std::size_t slash = value->find('/');
            const auto k = whole_number(std::string_view(*value).substr(0, slash));
            const auto n = slash == std::string::npos
                               ? std::nullopt
                               : whole_number(std::string_view(*value).substr(slash + 1));
            if (!k || !n || *k < 1 || *k > *n) {
                return "--part: K/N with K from 1 to N (the part of the manifest's rows to run), "
                       "not '" +
                       *value + "'";
            }
            options.part = *k;
            options.parts = *n;
            part_given = true;
        } else if (arg == "--memory" && !memory_given) {
            const auto bytes = byte_count(*value);
            if (!bytes)
                return "--memory: a size such as 256M (bytes, or K, M or G), not '" + *value + "'";
            options.memory = *bytes;
            memory_given = true;
        } else if (arg == "--redo-failed" && !options.redo_failed) {
            options.redo_failed = true;
        } else if (arg == "--replay" && !options.replay) {
            options.replay = true;
        } else if (arg == "--report" || arg == "--part" || arg == "--memory" ||
                   arg == "--redo-failed" || arg == "--replay" || arg == "--survey") {
            return "option '" + std::string(arg) + "' given twice";
        } else {
            return "unrecognized argument '" + std::string(arg) + "' (" + survey_usage + ")";
        }
    }
    return options;
}

}  // namespace kestrel::front
