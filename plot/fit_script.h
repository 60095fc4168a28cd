// The part of the gnuplot script that draws a fit's picture beyond
// fit.png: the observations beside their targets, drawn where there are
// any.
#pragma once

#include <string>

#include "plot/gnuplot_script.h"
#include "plot/pictures.h"

namespace evolvo::plot {

// One panel per observation (at most most_parameter_panels): the target
// with its error as a bar, the fitted number beside it.
std::string observations_picture(const Pictures& p, const PictureFile& f);

}  // namespace evolvo::plot
