// The pieces every picture's part of the gnuplot script is made of, shared
// by the run's pictures (gnuplot_script.cpp) and the fit's (fit_script.cpp).
#pragma once

#include <string>
#include <vector>

#include "plot/gnuplot_script.h"
#include "plot/pictures.h"

namespace evolvo::plot {

// The i-th of the pictures' colours, "#rrggbb".
std::string colour(std::size_t i);

// A number as gnuplot reads it back unchanged.
std::string number(double x);

// The points as the data block $name.
std::string data_block(const std::string& name, const std::vector<Point>& points);

// "set Xrange [*:*]", or a range around the one value where all points
// have it, on which gnuplot would warn.
std::string range(const std::string& axis, const std::vector<Point>& points, bool y, bool log);

// Points small enough that thousands of evaluations do not merge into a band.
std::string point_size(std::size_t points);

std::string log_axis(bool log);  // of y

// The picture's name in dir, and where gnuplot writes it.
PictureFile picture(const std::string& dir, const std::string& name);

// The terminal and output of a picture of width × height pixels.
std::string begin_picture(const PictureFile& f, int width, int height);

// Columns of a grid of n panels: 1 up to 4, 2 up to 8, 3 up to 12, then 4.
std::size_t panel_columns(std::size_t n);

}  // namespace evolvo::plot
