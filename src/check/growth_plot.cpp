#include "check/growth_plot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "records/utf8.h"
#include "records/written_beside.h"
#include "rules/chemical_names.h"

namespace kestrel::check {

using rules::counted;
using rules::fixed;

namespace {

// A panel's size and the room around its plot, in pixels.
constexpr double panel_width = 480;
constexpr double panel_height = 360;
constexpr double margin_left = 64;
constexpr double margin_right = 16;
constexpr double margin_top = 40;
constexpr double margin_bottom = 48;
constexpr double heading = 32;  // above the panels
constexpr std::size_t panels_across = 2;

const char* const background = "#ffffff";
const char* const point_colour = "#4d4d4d";
const char* const curve_colour = "#1f77b4";
const char* const outlier_colour = "#d62728";

// Text for XML: the five special characters as entities; valid UTF-8 as
// it stands but for control characters, which XML 1.0 does not hold
// (C0 but tab, line feed and return; C1), and U+FFFE and U+FFFF; every
// other byte as the four characters \xNN.
std::string xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto hex = [&out](unsigned char byte) {
        static const char digits[] = "0123456789ABCDEF";
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    };
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = records::utf8_sequence_length(text.substr(at));
        const std::string_view sequence = text.substr(at, length);
        const bool forbidden =
            length == 0 ||
            (length == 1 && byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') ||
            records::is_c1_control(sequence) || sequence == "\xef\xbf\xbe" ||
            sequence == "\xef\xbf\xbf";
        if (forbidden) {
            hex(byte);
            ++at;
            continue;
        }
        switch (byte) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out.append(sequence);
        }
        at += length;
    }
    return out;
}

std::string number(double value, int decimals = 2) {
    if (!std::isfinite(value)) return "0";
    std::string text = fixed(value, decimals);
    if (text == "-0.00" || text == "-0.0" || text == "-0") text.erase(0, 1);
    return text;
}

// A step of 1, 2 or 5 times a power of ten that cuts `range` into about
// five.
double tick_step(double range) {
    const double rough = range / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= rough) return m * power;
    }
    return 10 * power;
}

struct Range {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void add(double v) {
        if (!std::isfinite(v)) return;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Widened by a margin on each side; a range of one value by half a dex.
    void pad() {
        if (!(high >= low)) low = high = 0;
        const double width = high - low;
        const double margin = width > 0 ? width * 0.06 : 0.5;
        low -= margin;
        high += margin;
    }
};

void panel(std::string& svg, const SpeciesCurve& curve, std::string_view source, double left_at,
           double top_at) {
    const rules::GrowthFit& fit = curve.fit;
    Range xs;
    Range ys;
    for (const MeasuredWidth* w : curve.lines) {
        xs.add(w->point.x);
        ys.add(w->point.y);
    }
    for (std::size_t k = 0; k < curve.lines.size(); ++k) {
        if (fit.outlier[k]) ys.add(curve.lines[k]->point.y - fit.residual[k]);
    }
    for (std::size_t k = 0; k < fit.curve.y.size(); ++k) {
        xs.add(fit.curve.x[k]);
        ys.add(fit.curve.y[k]);
    }
    xs.pad();
    ys.pad();
    const double left = left_at + margin_left;
    const double right = left_at + panel_width - margin_right;
    const double top = top_at + margin_top;
    const double bottom = top_at + panel_height - margin_bottom;
    const auto px = [&](double x) {
        return left + (x - xs.low) / (xs.high - xs.low) * (right - left);
    };
    const auto py = [&](double y) {
        return bottom - (y - ys.low) / (ys.high - ys.low) * (bottom - top);
    };

    std::string species = fixed(curve.code, 2);
    const std::string name = rules::species_name(curve.code);
    if (!name.empty()) species += " " + name;
    svg += "<g class=\"species\">\n";
    svg += "<text x=\"" + number(left) + "\" y=\"" + number(top_at + 24) +
           "\" font-size=\"14\" font-weight=\"bold\">" + xml_text(species) + ": " +
           counted(curve.lines.size(), "line") + ", " + counted(fit.outliers(), "outlier") +
           ", spread " + number(fit.spread, 3) + " dex</text>\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" +
           number(right - left) + "\" height=\"" + number(bottom - top) +
           "\" fill=\"none\" stroke=\"#000000\"/>\n";
    // The ticks and their values.
    const auto ticks = [&](const Range& r, bool along_x) {
        const double step = tick_step(r.high - r.low);
        for (double v = std::ceil(r.low / step) * step; v <= r.high; v += step) {
            if (along_x) {
                const double x = px(v);
                svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(bottom) + "\" x2=\"" +
                       number(x) + "\" y2=\"" + number(bottom + 5) +
                       "\" stroke=\"#000000\"/><text x=\"" + number(x) + "\" y=\"" +
                       number(bottom + 18) + "\" font-size=\"11\" text-anchor=\"middle\">" +
                       number(v, step < 1 ? 1 : 0) + "</text>\n";
            } else {
                const double y = py(v);
                svg += "<line x1=\"" + number(left - 5) + "\" y1=\"" + number(y) + "\" x2=\"" +
                       number(left) + "\" y2=\"" + number(y) + "\" stroke=\"#000000\"/><text x=\"" +
                       number(left - 8) + "\" y=\"" + number(y + 4) +
                       "\" font-size=\"11\" text-anchor=\"end\">" + number(v, step < 1 ? 1 : 0) +
                       "</text>\n";
            }
        }
    };
    ticks(xs, true);
    ticks(ys, false);
    svg += "<text x=\"" + number((left + right) / 2) + "\" y=\"" + number(bottom + 38) +
           "\" font-size=\"12\" text-anchor=\"middle\">log(gf \xce\xbb/nm) \xe2\x88\x92 "
           "\xce\xb8\xcf\x87</text>\n";
    svg += "<text x=\"" + number(left_at + 16) + "\" y=\"" + number((top + bottom) / 2) +
           "\" font-size=\"12\" text-anchor=\"middle\" transform=\"rotate(-90 " +
           number(left_at + 16) + " " + number((top + bottom) / 2) + ")\">log(W/\xce\xbb)</text>\n";
    // The curve the lines are judged against, carried on to the lines
    // beyond its ends that fit it, where it expects them.
    if (!fit.curve.x.empty()) {
        std::vector<std::pair<double, double>> knots;
        const MeasuredWidth* first = nullptr;
        const MeasuredWidth* last = nullptr;
        for (std::size_t k = 0; k < curve.lines.size(); ++k) {
            const MeasuredWidth* w = curve.lines[k];
            if (fit.outlier[k]) continue;
            if (w->point.x < fit.curve.x.front() && (!first || w->point.x < first->point.x))
                first = w;
            if (w->point.x > fit.curve.x.back() && (!last || w->point.x > last->point.x)) last = w;
        }
        if (first)
            knots.emplace_back(first->point.x, fit.curve.expected(first->point.x, first->point.y));
        for (std::size_t k = 0; k < fit.curve.x.size(); ++k)
            knots.emplace_back(fit.curve.x[k], fit.curve.y[k]);
        if (last)
            knots.emplace_back(last->point.x, fit.curve.expected(last->point.x, last->point.y));
        svg += "<polyline class=\"curve\" fill=\"none\" stroke=\"" + std::string(curve_colour) +
               "\" stroke-width=\"2\" points=\"";
        for (std::size_t k = 0; k < knots.size(); ++k) {
            if (k > 0) svg += ' ';
            svg += number(px(knots[k].first)) + "," + number(py(knots[k].second));
        }
        svg += "\"/>\n";
    }
    // The lines, the outliers last so that they stand above the others.
    for (std::size_t k = 0; k < curve.lines.size(); ++k) {
        if (fit.outlier[k]) continue;
        const MeasuredWidth& w = *curve.lines[k];
        svg += "<circle class=\"line\" cx=\"" + number(px(w.point.x)) + "\" cy=\"" +
               number(py(w.point.y)) + "\" r=\"3\" fill=\"" + point_colour + "\"/>\n";
    }
    for (std::size_t k = 0; k < curve.lines.size(); ++k) {
        if (!fit.outlier[k]) continue;
        const MeasuredWidth& w = *curve.lines[k];
        const double x = px(w.point.x);
        const double y = py(w.point.y);
        const double expected = py(w.point.y - fit.residual[k]);
        const std::string line = std::to_string(w.place.line);
        svg += "<g class=\"outlier\">\n<title>" + xml_text(std::string(source)) + ":" + line +
               ": " + xml_text(w.wavelength) + " " + xml_text(w.code) + ", width " +
               xml_text(w.width) + " pm, the curve expects " +
               number(rules::width_of_reduced(w.point.y - fit.residual[k], w.wavelength_nm)) +
               " pm" + (fit.unit_slip[k] ? ", a likely unit slip" : "") + "</title>\n";
        svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(y) + "\" x2=\"" + number(x) +
               "\" y2=\"" + number(expected) + "\" stroke=\"" + outlier_colour +
               "\" stroke-dasharray=\"3 3\"/>\n";
        svg += "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"5\" fill=\"" +
               outlier_colour + "\" stroke=\"#000000\"/>\n";
        const bool leftwards = x > (left + right) / 2;
        svg += "<text class=\"label\" x=\"" + number(leftwards ? x - 8 : x + 8) + "\" y=\"" +
               number(y - 8) + "\" font-size=\"11\" fill=\"" + outlier_colour + "\"" +
               (leftwards ? " text-anchor=\"end\"" : "") + ">line " + line + "</text>\n</g>\n";
    }
    svg += "</g>\n";
}

}  // namespace

std::string growth_plot_svg(const std::vector<SpeciesCurve>& curves, std::string_view source) {
    const std::size_t across = std::max<std::size_t>(1, std::min(panels_across, curves.size()));
    const std::size_t down = std::max<std::size_t>(1, (curves.size() + across - 1) / across);
    const double width = panel_width * static_cast<double>(across);
    const double height = heading + panel_height * static_cast<double>(down);
    std::string title = "Curves of growth: " + std::string(source);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + number(width, 0) +
           "\" height=\"" + number(height, 0) + "\" viewBox=\"0 0 " + number(width, 0) + " " +
           number(height, 0) + "\" font-family=\"sans-serif\">\n";
    svg += "<title>" + xml_text(title) + "</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + number(width, 0) + "\" height=\"" +
           number(height, 0) + "\" fill=\"" + background + "\"/>\n";
    svg += "<text x=\"16\" y=\"22\" font-size=\"15\">" + xml_text(title) + "</text>\n";
    if (curves.empty()) {
        svg += "<text x=\"16\" y=\"" + number(heading + 24) +
               "\" font-size=\"13\">No species has " +
               std::to_string(rules::curve_of_growth_lines) + " lines found.</text>\n";
    }
    for (std::size_t k = 0; k < curves.size(); ++k) {
        panel(svg, curves[k], source, panel_width * static_cast<double>(k % across),
              heading + panel_height * static_cast<double>(k / across));
    }
    svg += "</svg>\n";
    return svg;
}

int write_plot_file(const std::string& path, std::string_view content) {
    // Through a link, the file it names is written beside.
    std::string target = path;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    records::FileWrittenBeside beside;
    int fd = -1;
    if (records::beside_possible(AT_FDCWD, target)) {
        if (!beside.begin(target, records::AtReport::removed)) return errno;
        fd = beside.fd();
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return errno;
    }
    int error = 0;
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (beside.active()) {
        if (error != 0) {
            beside.remove();
            return error;
        }
        return beside.put_in_place() ? 0 : errno;
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error;
}

}  // namespace kestrel::check
