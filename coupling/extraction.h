// Taking the value out of what the user's program wrote. Every reader goes
// through its input line by line, so that an output of any size costs only
// the line being looked at, and no line is held beyond a bound.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "coupling/configuration.h"

namespace evolvo::coupling {

// A number or, when there is none, what went wrong.
struct Extracted {
    std::optional<double> number;
    std::string failure;
};

inline constexpr std::size_t default_longest_line = 1 << 20;

// What bounds one reading: a line longer than longest_line is not held (a
// line that must be looked at then fails with that reason), and give_up is
// asked now and then (every thousand lines or megabyte at the latest) why to
// stop reading, such as a time limit that has passed; empty: go on.
// refuse_long_lines: a longer line ends the reading at once, unread, since
// a reader that passes it over would read an endless line for ever; with
// most_bytes above 0, so does an input longer than that.
struct Bounds {
    std::size_t longest_line = default_longest_line;
    std::function<std::string()> give_up;
    bool refuse_long_lines = false;
    std::size_t most_bytes = 0;
};

// The number a locator points at in a text. A regular expression is searched
// within each line, and the first line it matches is taken.
Extracted find_number(std::istream& in, const Locator& where, const Bounds& bounds);
Extracted find_number(std::istream& in, const Locator& where);

// sigma: a measured point's standard error (1 where none is given).
struct Point {
    double x, y;
    double sigma = 1;
};

// The measured data may be anything a user names, /dev/zero too: it is held
// to lines of default_longest_line and to this many bytes in all.
inline constexpr std::size_t longest_data_file = std::size_t{64} << 20;

// The points of a data file, or why there are none.
struct DataPoints {
    std::vector<Point> points;
    std::string failure;
};

// The numeric rows of a data file, columns counted from 1, ordered by x;
// lines that are not numbers there (headings, comments) are passed over. A
// line or a file beyond the bounds above fails, and so does a stop (a
// signal): stop is asked between lines, at least every megabyte.
DataPoints read_points(std::istream& in, int x_column, int y_column,
                       const std::function<bool()>& stop);
// The same with each point's standard error from sigma_column (0: none); a
// row of points whose error is missing, not a number or not positive fails.
DataPoints read_points(std::istream& in, int x_column, int y_column, int sigma_column,
                       const std::function<bool()>& stop);
// The same without a stop; no points when the data fails.
std::vector<Point> read_points(std::istream& in, int x_column, int y_column);

// Each row of numbers of a simulated table in turn, to take (with its line
// number); what failed, or empty at the end of a sound table. Lines of text
// before the first row are headings; blank lines and lines that begin with
// "#" are passed over anywhere, and so is a heading repeated between rows
// (a paged output). A row that holds a value the program could not compute
// ("nan", "inf", "1e999") fails, and so does any other line of text that
// stands between rows: a damaged row must not be bridged by interpolation.
// Text after the last row (a closing summary) is passed over. A line too long
// to hold, or a row of numbers that lacks a column, fails too; take's own
// failure ends the walk.
std::string each_row(std::istream& table, const Series& series, const Bounds& bounds,
                     const std::function<std::string(const Point& row, long line)>& take);

// Mean squared deviation of a simulated series, interpolated linearly at the
// measured x, from the measured points (ordered by x), each deviation in
// units of its point's standard error; the table's rows as
// each_row takes them. An x that does not rise anywhere in the table, or a
// measured x outside the simulated range, is a failure too.
Extracted series_deviation(std::istream& table, const Series& series,
                           const std::vector<Point>& measured, const Bounds& bounds);
Extracted series_deviation(std::istream& table, const Series& series,
                           const std::vector<Point>& measured);

// Each measured point beside the simulated value it was compared with.
struct Compared {
    double x, measured, simulated;
};
Extracted series_deviation(std::istream& table, const Series& series,
                           const std::vector<Point>& measured, const Bounds& bounds,
                           std::vector<Compared>* compared);

// A number as the messages of a series rule write it.
std::string message_number(double x);

}  // namespace evolvo::coupling
