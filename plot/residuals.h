// The residuals of a fit as evolvo-fit forms them, model minus data: for a
// series the simulated value at each measured x (linear between the kept
// table's neighbouring rows) minus the measured one, for observations the
// fitted number minus the target; in units of the error where one is given.
#pragma once

#include <string>
#include <vector>

#include "plot/pictures.h"

namespace evolvo::plot {

// Over x; a measured point outside the table's x, or a table whose x does
// not rise, leaves the points out with a note. Raw where the fit has no
// error bars.
Residuals series_residuals(const Fit& fit, std::vector<std::string>& notes);

// By observation; one of weight 0, or without a fitted number, is left out
// with a note.
Residuals observation_residuals(const ObservationFit& fit, std::vector<std::string>& notes);

}  // namespace evolvo::plot
