// Fuzzes kestrel-check over a whole working directory held in memory
// (memory_directory.h, behind the system seam): the input is cut at each
// line "%%" into the files of the directory, in this order: a file of
// measured lines, the nine band files fort.10 to fort.18, the saved line
// file inplines.dat, a deck fort.1 and a model. An input with fewer parts
// leaves the later files out. Each file is checked as kestrel-check checks
// it, and the lines are looked up in the band files of the image, their
// widths held against their curves of growth and drawn: any
// image must end in findings, never a crash, a hang or undefined
// behaviour. Nothing is written to any disk.
#include <fcntl.h>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "check/deck_check.h"
#include "check/growth_plot.h"
#include "check/lookup.h"
#include "check/model_check.h"
#include "check/saved_lines_check.h"
#include "fuzz/memory_directory.h"
#include "records/system.h"
#include "rules/bands.h"
#include "rules/catalogue_check.h"
#include "rules/findings.h"

using namespace kestrel::check;
using namespace kestrel::rules;
namespace line_catalogue = kestrel::rules::line_catalogue;
namespace sys = kestrel::records::sys;

namespace {

constexpr std::string_view separator = "\n%%\n";
constexpr std::size_t band_count = std::size(line_catalogue::bands);

std::string in_directory(const std::string& name) {
    return std::string(kestrel::fuzz::memory_directory_path) + "/" + name;
}

// The names of the files of an image, in the order of its parts.
std::string part_name(std::size_t part) {
    if (part == 0) return "lines";
    if (part <= band_count) return "fort." + std::to_string(line_catalogue::bands[part - 1].unit);
    switch (part - band_count) {
        case 1: return "inplines.dat";
        case 2: return "fort.1";
        default: return "model";
    }
}

void load_image(std::string_view image) {
    auto& files = kestrel::fuzz::memory_files();
    files.clear();
    for (std::size_t part = 0; part < band_count + 4; ++part) {
        const std::size_t end = image.find(separator);
        files[part_name(part)] = std::string(image.substr(0, end));
        if (end == std::string_view::npos) break;
        image.remove_prefix(end + separator.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;  // the band files are read whole, for every line
    load_image({reinterpret_cast<const char*>(data), size});
    const auto& files = kestrel::fuzz::memory_files();
    Findings quiet(nullptr, false);
    for (const auto& band : line_catalogue::bands) {
        const std::string name = "fort." + std::to_string(band.unit);
        if (files.contains(name)) check_catalogue({band.unit, name, in_directory(name)}, quiet);
    }
    if (files.contains("inplines.dat")) {
        check_saved_lines("inplines.dat", in_directory("inplines.dat"), quiet);
    }
    if (files.contains("fort.1")) {
        check_existing_deck("fort.1", in_directory("fort.1"), FilesBesideDeck{}, quiet);
    }
    if (files.contains("model")) check_model("model", quiet);
    // The lines looked up in the image's band files, with their cards.
    const int fd = sys::direct::open(in_directory("lines").c_str(), O_RDONLY, 0);
    if (fd >= 0) {
        LookupSettings settings;
        settings.cards = true;
        std::vector<MeasuredWidth> widths;
        settings.widths = &widths;
        look_up_lines("lines", fd, quiet, settings);
        sys::direct::close(fd);
        // Their widths against their curves of growth, and the picture.
        const std::vector<SpeciesCurve> curves = tell_width_outliers(widths, quiet);
        [[maybe_unused]] const std::string svg = growth_plot_svg(curves, "lines");
    }
    kestrel::fuzz::close_memory_descriptors();
    return 0;
}
