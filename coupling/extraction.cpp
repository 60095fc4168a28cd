#include "extraction.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace evolvo::coupling {

namespace {

// The whole text as one finite number.
std::optional<double> number_in(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(x)) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    if (*end != '\0') return std::nullopt;
    return x;
}

// Word n (from 1) of a line, or nothing.
std::optional<std::string> word_of(const std::string& line, long n) {
    std::istringstream words(line);
    std::string w;
    for (long i = 0; i < n; ++i)
        if (!(words >> w)) return std::nullopt;
    return w;
}

std::string quoted(const std::string& text) {
    return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\"";
}

Extracted by_regex(std::istream& in, const Locator& where) {
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, match, where.regex)) continue;
        const std::string found = match[1].str();
        if (auto x = number_in(found)) return {x, ""};
        return {std::nullopt,
                "the match " + quoted(found) + " of \"" + where.pattern + "\" is not a number"};
    }
    return {std::nullopt, "no line matches \"" + where.pattern + "\""};
}

Extracted by_position(std::istream& in, const Locator& where) {
    std::string line;
    long n = 0;
    while (n < where.line && std::getline(in, line)) ++n;
    if (n < where.line)
        return {std::nullopt, "there is no line " + std::to_string(where.line) + " (only " +
                                  std::to_string(n) + ")"};
    const auto w = word_of(line, where.word);
    const std::string at =
        "line " + std::to_string(where.line) + " word " + std::to_string(where.word);
    if (!w) return {std::nullopt, "there is no " + at};
    if (auto x = number_in(*w)) return {x, ""};
    return {std::nullopt, at + " " + quoted(*w) + " is not a number"};
}

std::optional<Point> point_of(const std::string& line, int x_column, int y_column) {
    const auto xw = word_of(line, x_column);
    const auto yw = word_of(line, y_column);
    if (!xw || !yw) return std::nullopt;
    const auto x = number_in(*xw);
    const auto y = number_in(*yw);
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

}  // namespace

Extracted find_number(std::istream& in, const Locator& where) {
    return where.by_regex ? by_regex(in, where) : by_position(in, where);
}

std::vector<Point> read_points(std::istream& in, int x_column, int y_column) {
    std::vector<Point> points;
    for (std::string line; std::getline(in, line);)
        if (auto p = point_of(line, x_column, y_column)) points.push_back(*p);
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.x < b.x; });
    return points;
}

// Walks table and points together: each measured x is met between two
// neighbouring rows of the table, so that only those two rows are kept.
Extracted series_deviation(std::istream& table, const Series& s,
                           const std::vector<Point>& measured) {
    if (measured.empty()) return {std::nullopt, "no measured points"};
    std::optional<Point> before;
    size_t next = 0;
    double sum = 0;
    for (std::string line; next < measured.size() && std::getline(table, line);) {
        const auto row = point_of(line, s.x_column, s.y_column);
        if (!row) continue;
        if (before && row->x <= before->x)
            return {std::nullopt,
                    "x does not rise in " + s.table + " at x = " + std::to_string(row->x)};
        for (; next < measured.size() && measured[next].x <= row->x; ++next) {
            const Point& m = measured[next];
            double y = row->y;
            if (m.x < row->x) {
                if (!before)
                    return {std::nullopt, "the measured x = " + std::to_string(m.x) +
                                              " lies before the simulated series"};
                y = before->y + (row->y - before->y) * (m.x - before->x) / (row->x - before->x);
            }
            sum += (y - m.y) * (y - m.y);
        }
        before = row;
    }
    if (next < measured.size())
        return {std::nullopt, "the measured x = " + std::to_string(measured[next].x) +
                                  " lies beyond the simulated series"};
    return {sum / static_cast<double>(measured.size()), ""};
}

}  // namespace evolvo::coupling
