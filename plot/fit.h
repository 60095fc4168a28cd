// The fit of a series calibration, read as a user's script would read it:
// the configuration's "series" rule names the simulated table and the
// measured data file with their columns, and "keep_best yes" has evolvo-sim
// keep the best evaluation's table in <work_dir>/best (per instance
// <work_dir>/K/best) with "KENNZAHL VALUE" in evolvo-sim.best beside it;
// evolvo-fit keeps its own the same way in <work_dir>/fit-best.
#pragma once

#include <string>
#include <vector>

#include "plot/pictures.h"
#include "plot/sim_configuration.h"

namespace evolvo::plot {

// The sidecar beside a kept table.
inline constexpr const char* best_sidecar = "evolvo-sim.best";
inline constexpr const char* fit_best_dir = "fit-best";

// The points of a table: the two columns (from 1) of each line where both
// are finite numbers; other lines (headings, comments) are skipped.
std::vector<Point> table_points(const std::string& text, int x_column, int y_column);

// The measured points with their standard errors: as table_points, the
// error in sigma_column beside each point; a point whose error is no
// positive finite number has nan there.
std::vector<Point> table_points(const std::string& text, int x_column, int y_column,
                                int sigma_column, std::vector<double>& sigmas);

// A column's word in the heading: the file's first line when it is no row
// of numbers, a leading '#' set aside; empty where there is none.
std::string heading_word(const std::string& text, int column);

// The fit of the run in run_dir: evolvo-fit's kept table where there is
// one, else the lowest kept value over the search's instances; a Fit without points when there is
// none to draw, and a note when keep_best is asked for but something is missing.
Fit read_fit(const std::string& run_dir, const SeriesRule& rule, std::vector<std::string>& notes);

// fit.png's axes: linear, logarithmic where asked and every point's
// coordinate on that axis is positive, else linear with a note.
void choose_axes(Fit& fit, bool log_x, bool log_y, std::vector<std::string>& notes);

}  // namespace evolvo::plot
