/*
 * Forms model minus data for a measured series and for single observations, and returns the points
 * with their axis texts. For a series the simulated value is interpolated in the kept table at
 * each measured x, which is why the table's order is checked first; an observation brings its
 * fitted number along. What is left out is reported by appending to the caller's notes.
 */
#include "plot/residuals.h"

#include <algorithm>
#include <cmath>

namespace evolvo::plot {

namespace {

// Strictly rising, so equal neighbours fail. The negated comparison makes a NaN fail against its
// neighbour too. simulated_at relies on this for its binary search and for a divisor that is not
// zero.
bool rising(const std::vector<Point>& table) {
    for (std::size_t i = 1; i < table.size(); ++i)
        if (!(table[i].x > table[i - 1].x)) return false;
    return true;
}

// The table's y at x, linear between the rows around it; false outside.
bool simulated_at(const std::vector<Point>& table, double x, double& y) {
    const auto after = std::lower_bound(table.begin(), table.end(), x,
                                        [](const Point& p, double v) { return p.x < v; });
    if (after == table.end()) return false;
    // Tested before the check for the first row, so that an x equal to the table's first x counts
    // as inside although no row precedes it.
    if (after->x == x) {
        y = after->y;
        return true;
    }
    if (after == table.begin()) return false;
    const Point& a = *(after - 1);
    // Between the rows (1, 10) and (3, 20), x = 2 gives 10 + 10 * 1 / 2 = 15.
    y = a.y + (after->y - a.y) * (x - a.x) / (after->x - a.x);
    return true;
}

std::string counted(std::size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

Residuals series_residuals(const Fit& fit, std::vector<std::string>& notes) {
    Residuals r;
    if (fit.measured.empty() || fit.simulated.empty()) return r;
    if (!rising(fit.simulated)) {
        notes.push_back("residuals.png not drawn: x does not rise in the kept table");
        return r;
    }
    // Errors are used for all points or for none: if the counts differ, the whole series stays
    // raw, so one axis never mixes units.
    const bool errors = fit.measured_sigma.size() == fit.measured.size();
    std::size_t outside = 0;
    for (std::size_t i = 0; i < fit.measured.size(); ++i) {
        const Point& m = fit.measured[i];
        double y = 0;
        if (!simulated_at(fit.simulated, m.x, y)) {
            ++outside;
            continue;
        }
        // A simulated 15 against a measured 14 gives 1 raw, or 2 with a sigma of 0.5.
        r.points.push_back({m.x, (y - m.y) / (errors ? fit.measured_sigma[i] : 1)});
    }
    if (outside > 0)
        notes.push_back("residuals.png: " + counted(outside, "measured point") +
                        " outside the kept table's x not drawn");
    r.x_label = fit.x_label;
    r.x_log = fit.x_log;
    r.y_label = errors ? "(simulated - measured) / sigma" : "simulated - measured";
    r.title = "Residuals (" + fit.simulated_label + ")";
    return r;
}

Residuals observation_residuals(const ObservationFit& fit, std::vector<std::string>& notes) {
    Residuals r;
    bool all_sigma = true;
    for (std::size_t i = 0; i < fit.values.size(); ++i) {
        const ObservedValue& v = fit.values[i];
        all_sigma = all_sigma && v.sigma;
        // Keeps a zero error out of the division below. Where the error is 0 and the fitted number
        // is missing as well, the note gives weight 0 as the reason.
        if (!(v.error > 0) || !std::isfinite(v.fitted)) {
            notes.push_back("residuals.png: observation " + v.name +
                            " not drawn: " + (v.error > 0 ? "no fitted number" : "weight 0"));
            continue;
        }
        // x keeps the observation's own number, so a skipped one leaves a gap: without the second
        // of three, the points stand at 1 and 3. names grows in step with points, so it is indexed
        // by point, not by x.
        r.points.push_back({static_cast<double>(i + 1), (v.fitted - v.target) / v.error});
        r.names.push_back(v.name);
    }
    if (r.points.empty()) return r;
    r.x_label = "observation";
    r.y_label = all_sigma ? "(fitted - target) / sigma"
                          : "(fitted - target) / error, the error sigma or 1/sqrt(weight)";
    r.title = "Residuals (" + fit.fitted_label + ")";
    return r;
}

}  // namespace evolvo::plot
