// The parts of the gnuplot script that draw a fit's pictures beyond
// fit.png: the observations beside their targets, the residuals, the
// profiles and evolvo-fit's progress. Each is drawn where it has points.
#pragma once

#include <string>

#include "plot/gnuplot_script.h"
#include "plot/pictures.h"

namespace evolvo::plot {

// One panel per observation (at most most_parameter_panels): the target
// with its error as a bar, the fitted number beside it.
std::string observations_picture(const Pictures& p, const PictureFile& f);

// The residuals as points around the zero line, a panel for each set (a
// series', the observations'); by observation, named on the x axis.
std::string residuals_picture(const Pictures& p, const PictureFile& f);

// One panel per profile (at most most_parameter_panels): the sum of squares
// over the held value, the estimate marked, and the threshold as a line.
std::string profiles_picture(const Pictures& p, const PictureFile& f);

// Every model run's value and the best so far, over the Kennzahl.
std::string fit_progress_picture(const Pictures& p, const PictureFile& f);

}  // namespace evolvo::plot
