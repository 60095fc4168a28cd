/*
 * Composes gnuplot commands as text; nothing here runs gnuplot or writes a file. Each picture
 * function opens its picture, sets what its panels share, appends one piece of text per panel and
 * hands the whole back to be joined to the script. gnuplot keeps a setting until it is changed,
 * from panel to panel and on into the next picture, so the order of the pieces matters and several
 * functions end by putting tics, offsets or axes back. The data blocks of the panels carry the
 * panel's index in their names, which keeps them apart within the one script.
 */
#include "plot/fit_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plot/script_text.h"

namespace evolvo::plot {

namespace {

// Joins the problem's name with a dash, or leaves the dash out when there is no name. The result
// is a whole command with its line end.
std::string titled(const Pictures& p, const std::string& what) {
    return "set title " + quoted(p.problem.empty() ? what : what + " - " + p.problem) + "\n";
}

// Six significant digits, for text that people read; coordinates go through number() instead.
// 0.123456789 becomes 0.123457, and the longest result fits the buffer easily.
std::string short_number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

// A grid of n panels, each about 450 × 260 pixels.
std::string begin_panels(const PictureFile& f, std::size_t n, const std::string& title) {
    // The row count is rounded up so that a last, partly filled row gets its place: 7 panels in 3
    // columns give (7 + 2) / 3 = 3 rows, a picture 1350 wide and 900 high. A single column still
    // gets the minimum width of 900. The multiplot opened here stays open; the caller has to write
    // the "unset multiplot".
    const std::size_t columns = panel_columns(n);
    const std::size_t rows = (n + columns - 1) / columns;
    return begin_picture(f, static_cast<int>(std::max<std::size_t>(900, 450 * columns)),
                         static_cast<int>(120 + 260 * rows)) +
           "set multiplot layout " + std::to_string(rows) + "," + std::to_string(columns) +
           " title " + quoted(title) + "\n";
}

// A given sigma is shown as it is. Without one, a positive error is labelled as derived from the
// weight, so that a weight of 4 reads "+/- 0.5 = 1/sqrt(weight)"; an error of zero is shown as
// weight 0.
std::string error_text(const ObservedValue& v) {
    if (v.sigma) return "target " + short_number(v.target) + " +/- " + short_number(v.error);
    if (v.error > 0)
        return "target " + short_number(v.target) + " +/- " + short_number(v.error) +
               " = 1/sqrt(weight)";
    return "target " + short_number(v.target) + ", weight 0";
}

// The target stands at x = 1 and the fitted value at x = 2, where the tics set by
// observations_picture name them. A fitted value that is not finite gets no data block, and then
// the plot command must not mention one either, so the same test guards both places.
std::string observation_panel(const ObservedValue& v, std::size_t k) {
    const std::string target = "obs_target_" + std::to_string(k);
    const std::string fitted = "obs_fitted_" + std::to_string(k);
    std::string s =
        "$" + target + " << EOD\n1 " + number(v.target) + " " + number(v.error) + "\nEOD\n";
    if (std::isfinite(v.fitted)) s += data_block(fitted, {{2, v.fitted}});
    // Both ends of the error bar go into the y range, not just the target: 3 with an error of 0.5
    // contributes 2.5 and 3.5, so the bar is not cut off.
    std::vector<Point> span = {{1, v.target - v.error}, {1, v.target + v.error}};
    if (std::isfinite(v.fitted)) span.push_back({2, v.fitted});
    s +=
        "set title " + quoted(v.name + ": " + error_text(v)) + "\n" + range("y", span, true, false);
    s += "plot $" + target + " using 1:2:3 with yerrorbars pt 7 ps 1.2 lc rgb '" + colour(1) +
         "' notitle";
    if (std::isfinite(v.fitted))
        s += ", $" + fitted + " using 1:2 with points pt 9 ps 1.8 lc rgb '" + colour(0) +
             "' notitle";
    return s + "\n";
}

// Pairs names[i] with points[i], so there must be a name for each point. Two observations give set
// xtics ('a' 1, 'b' 2), slanted to keep long names from running into each other.
std::string xtics_of(const Residuals& r) {
    std::string s = "set xtics (";
    for (std::size_t i = 0; i < r.points.size(); ++i)
        s += (i ? ", " : "") + quoted(r.names[i]) + " " + number(r.points[i].x);
    return s + ") rotate by -30\n";
}

// Whether the set has names decides the form: named observations become vertical lines from zero
// over named tics, a series becomes plain points over a numeric axis. The named form reads the
// last point for its x range, so the set must not be empty; four observations at 1 to 4 give
// [0.5:4.5].
std::string residuals_panel(const Pictures& p, const Residuals& r, std::size_t k) {
    const bool by_observation = !r.names.empty();
    const std::string block = "residuals_" + std::to_string(k);
    std::string s = data_block(block, r.points) + titled(p, r.title) + "set xlabel " +
                    quoted(r.x_label) + "\nset ylabel " + quoted("residual " + r.y_label) + "\n";
    s += r.x_log ? "set logscale x\n" : "unset logscale x\n";
    // Points on the frame would hide behind it.
    s += by_observation ? xtics_of(r) + "set xrange [0.5:" + number(r.points.back().x + 0.5) + "]\n"
                        : range("x", r.points, false, r.x_log) +
                              "set offsets graph 0.03, graph 0.03, graph 0.05, graph 0.05\n";
    s += range("y", r.points, true, false) + "plot $" + block + " using 1:2 with " +
         (by_observation ? "impulses lw 3" : "points pt 7 ps " + point_size(r.points.size())) +
         " lc rgb '" + colour(0) + "' notitle\n";
    // The next panel may be of the other form, so the log scale, the offsets and the named tics
    // are taken back here.
    return s + "unset logscale x\nset offsets 0, 0, 0, 0\nset xtics autofreq norotate\n";
}

std::string threshold_title(const Profiles& p) {
    return quoted("threshold of the " + short_number(100 * p.confidence) + "% interval");
}

// Draws the curve and its estimate, and the threshold if it is positive; a threshold of zero or
// less stands for none and leaves out its block, its plot entry and its part in the ranges. The
// curve needs at least one point when there is a threshold.
std::string profile_panel(const Profiles& p, std::size_t k) {
    const ProfileCurve& c = p.curves[k];
    const std::string id = std::to_string(k);
    std::string s =
        data_block("profile_" + id, c.points) + data_block("estimate_" + id, {c.estimate});
    std::vector<Point> span = c.points;
    if (p.threshold > 0) {
        // Two points at the same height, at the x of the first and the last profile point, make
        // the horizontal line.
        s += data_block("threshold_" + id,
                        {{c.points.front().x, p.threshold}, {c.points.back().x, p.threshold}});
        // One point brings in both the estimate's x and the threshold's y, so the ranges reach
        // them even where the profile itself does not.
        span.push_back({c.estimate.x, p.threshold});
    }
    s += "set title " + quoted(c.name) + "\n" + range("x", span, false, false) +
         range("y", span, true, false);
    s += "plot $profile_" + id + " using 1:2 with linespoints pt 7 ps 0.7 lw 2 lc rgb '" +
         colour(0) + "' title 'profile', $estimate_" + id +
         " using 1:2 with points pt 9 ps 2 lc rgb '" + colour(1) + "' title 'estimate'";
    if (p.threshold > 0)
        s += ", $threshold_" + id + " using 1:2 with lines dt 2 lw 2 lc rgb '#000000' title " +
             threshold_title(p);
    return s + "\n";
}

}  // namespace

std::string observations_picture(const Pictures& p, const PictureFile& f) {
    const auto& values = p.observations.values;
    const std::size_t n = std::min(values.size(), most_parameter_panels);
    std::string s =
        begin_panels(f, n,
                     "Observations: each target with its error beside the fitted value, " +
                         p.observations.fitted_label);
    // All panels share these settings, so they are written once. The x range leaves half a unit on
    // either side of the positions 1 and 2.
    s += "unset logscale y\nset key off\nset xlabel ''\nset ylabel ''\nset xrange [0.5:2.5]\n"
         "set xtics ('target' 1, 'fitted' 2)\nset offsets 0, 0, graph 0.08, graph 0.08\n";
    for (std::size_t k = 0; k < n; ++k) s += observation_panel(values[k], k);
    return s + "unset multiplot\nset xtics autofreq\nset offsets 0, 0, 0, 0\n";
}

std::string residuals_picture(const Pictures& p, const PictureFile& f) {
    const std::vector<Residuals>& all = p.residuals;
    // The sets are stacked in one column, 600 pixels each, so two sets make a picture 1200 high. A
    // single set is plotted without multiplot, and the closing command below depends on the same
    // test.
    std::string s = begin_picture(f, 900, static_cast<int>(600 * all.size()));
    if (all.size() > 1) s += "set multiplot layout " + std::to_string(all.size()) + ",1\n";
    s += "unset logscale y\nset key off\nset xzeroaxis lt -1 lw 1\n";
    for (std::size_t k = 0; k < all.size(); ++k) s += residuals_panel(p, all[k], k);
    if (all.size() > 1) s += "unset multiplot\n";
    return s + "unset xzeroaxis\n";
}

std::string profiles_picture(const Pictures& p, const PictureFile& f) {
    const Profiles& pr = p.profiles;
    // Curves beyond the limit are left out without a note in the picture.
    const std::size_t n = std::min(pr.curves.size(), most_parameter_panels);
    std::string s =
        begin_panels(f, n,
                     p.problem.empty() ? "Profiles of the sum of squares"
                                       : "Profiles of the sum of squares - " + p.problem);
    s += "unset logscale y\nset xlabel 'held value'\nset ylabel 'sum of squares'\n"
         "set key top center\n";
    for (std::size_t k = 0; k < n; ++k) {
        if (k == 1) s += "set key off\n";  // the first panel's key names the lines
        s += profile_panel(pr, k);
    }
    return s + "unset multiplot\n";
}

std::string fit_progress_picture(const Pictures& p, const PictureFile& f) {
    const FitProgress& g = p.fit_progress;
    // The blocks are named once for the whole script, so these names must not be used by another
    // picture.
    std::string s = data_block("fit_values", g.values) + data_block("fit_best", g.best_so_far);
    s += begin_picture(f, 900, 600);
    s += titled(p, g.label.empty() ? "evolvo-fit: every model run's value"
                                   : "evolvo-fit: every model run's value (" + g.label + ")");
    s += "set xlabel 'model run (Kennzahl)'\nset ylabel 'value (minimized)'\n";
    s += log_axis(g.log) + range("x", g.values, false, false) + range("y", g.values, true, g.log) +
         "set key top right\n";
    // Drawn as steps, the best value stays level until a better run comes, where a straight line
    // would suggest values in between.
    return s + "plot $fit_values using 1:2 with points pt 7 ps " + point_size(g.values.size()) +
           " lc rgb '" + colour(0) +
           "' title 'model run', $fit_best using 1:2 with steps lw 2 lc rgb '#000000' title "
           "'best so far'\n";
}

}  // namespace evolvo::plot
