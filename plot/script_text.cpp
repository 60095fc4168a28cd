/*
 * Builds the strings a gnuplot script is put together from: numbers, data blocks, axis ranges,
 * terminal and output lines. Each function returns its text and keeps no state, so the order of
 * the pieces is the caller's: a data block has to stand in the script before the plot command that
 * names it.
 */
#include "plot/script_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace evolvo::plot {

namespace {

constexpr const char* colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                   "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};

}  // namespace

std::string colour(std::size_t i) { return colours[i % (sizeof colours / sizeof colours[0])]; }

std::string number(double x) {
    char text[40];
    // 17 significant digits bring a finite double back exactly. The longest such text, like
    // -1.7976931348623157e+308, has 24 characters, so 40 hold it.
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

std::string data_block(const std::string& name, const std::vector<Point>& points) {
    std::string text = "$" + name + " << EOD\n";
    for (const Point& p : points) text += number(p.x) + " " + number(p.y) + "\n";
    return text + "EOD\n";
}

std::string range(const std::string& axis, const std::vector<Point>& points, bool y, bool log) {
    if (points.empty()) return "set " + axis + "range [*:*]\n";
    // Starting from the infinities, the first point sets both ends.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Point& p : points) {
        low = std::min(low, y ? p.y : p.x);
        high = std::max(high, y ? p.y : p.x);
    }
    if (low < high) return "set " + axis + "range [*:*]\n";
    // All points share one value here: 50 gives [45:55], -50 gives [-55:-45] and 0 gives [-1:1].
    // On a log axis 50 gives [25:100], as halving keeps a positive value above zero.
    const double a = log ? low / 2 : low == 0 ? low - 1 : low - std::fabs(low) / 10;
    const double b = log ? low * 2 : low == 0 ? low + 1 : low + std::fabs(low) / 10;
    return "set " + axis + "range [" + number(a) + ":" + number(b) + "]\n";
}

std::string point_size(std::size_t points) {
    return points <= 300 ? "0.7" : points <= 3000 ? "0.45" : "0.3";
}

std::string log_axis(bool log) { return log ? "set logscale y\n" : "unset logscale y\n"; }

PictureFile picture(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    return {path, path + ".part"};
}

std::string begin_picture(const PictureFile& f, int width, int height) {
    // @png_terminal is a gnuplot macro, so the script has to define that string before this line.
    return "set terminal @png_terminal size " + std::to_string(width) + "," +
           std::to_string(height) + "\nset output " + quoted(f.part) + "\n";
}

std::size_t panel_columns(std::size_t n) { return n <= 4 ? 1 : n <= 8 ? 2 : n <= 12 ? 3 : 4; }

}  // namespace evolvo::plot
