// Taking the value out of what the user's program wrote. Every reader goes
// through its input line by line, so that an output of any size costs only
// the line being looked at.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "configuration.h"

namespace evolvo::coupling {

// A number or, when there is none, what went wrong.
struct Extracted {
    std::optional<double> number;
    std::string failure;
};

// The number a locator points at in a text.
Extracted find_number(std::istream& in, const Locator& where);

struct Point {
    double x, y;
};

// The numeric rows of a data file, columns counted from 1, ordered by x;
// lines that are not numbers there (headings, comments) are passed over.
std::vector<Point> read_points(std::istream& in, int x_column, int y_column);

// Mean squared deviation of a simulated series, interpolated linearly at the
// measured x, from the measured points (ordered by x). The table must rise in
// x and cover every measured x.
Extracted series_deviation(std::istream& table, const Series& series,
                           const std::vector<Point>& measured);

}  // namespace evolvo::coupling
