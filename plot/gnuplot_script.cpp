/*
 * Assembles one script from whatever the pictures hold: first the preamble, then for each picture
 * with data an entry in the file list and the commands that draw it. The evaluations are written
 * as tables ahead of the pictures, because both the value picture and the parameter panels read
 * their columns from them. The fit's further pictures are drawn by functions of fit_script.h,
 * called through a table. The order of the file list is the order in which gnuplot writes the
 * pictures.
 */
#include "plot/gnuplot_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "plot/fit_script.h"
#include "plot/script_text.h"

namespace evolvo::plot {

namespace {

// With a problem and a label this reads "Best value by generation - NAME (label)"; an empty part
// is left out together with its dash or brackets.
std::string title(const Pictures& p, const std::string& what) {
    std::string t = p.problem.empty() ? what : what + " - " + p.problem;
    if (!p.run_label.empty()) t += " (" + p.run_label + ")";
    return t;
}

// A direction other than these two, an empty one included, leaves the label without a remark.
std::string value_label(const Pictures& p, const std::string& what) {
    if (p.direction == "minimize") return what + " (minimized)";
    if (p.direction == "maximize") return what + " (maximized)";
    return what;
}

std::string best_picture(const Pictures& p, const PictureFile& f) {
    std::vector<Point> line = p.best;
    // The history has no entry after the last improvement, so the line is carried on to the end of
    // the run: a last best at generation 40 in a run of 100 adds a point at 100 with the same
    // value. The markers are drawn from p.best, which lacks that point, so none appears there.
    if (!line.empty() && p.last_generation > line.back().x)
        line.push_back({p.last_generation, line.back().y});
    std::string s = data_block("best_line", line) + data_block("best_points", p.best);
    s += begin_picture(f, 900, 600);
    s += "set title " + quoted(title(p, "Best value by generation")) + "\n";
    s +=
        "set xlabel 'generation'\nset ylabel " + quoted(value_label(p, "best value so far")) + "\n";
    s += log_axis(p.best_log) + range("x", line, false, false) + range("y", line, true, p.best_log);
    s += "set key top right\n";
    return s + "plot $best_line using 1:2 with steps lw 2 lc rgb '" + colour(0) +
           "' title 'best so far', $best_points using 1:2 with points pt 7 ps 1 lc rgb '" +
           colour(1) + "' title 'new best value'\n";
}

// The series joined end to end, for ranges and point sizes that fit all of them together. The
// result is not sorted by x.
std::vector<Point> pooled(const std::vector<std::vector<Point>>& series) {
    std::vector<Point> all;
    for (const auto& s : series) all.insert(all.end(), s.begin(), s.end());
    return all;
}

// A label is used only if there are several series to tell apart and it is not empty. With more
// than one label, i must be a valid index into them.
std::string series_title(const std::vector<std::string>& labels, std::size_t i,
                         const std::string& alone) {
    return quoted(labels.size() > 1 && !labels[i].empty() ? labels[i] : alone);
}

// Takes the larger of the two counts, so that a table exists for each series that the values or
// the first parameter has. The first parameter stands for the others here.
std::size_t series_count(const Pictures& p) {
    return std::max(p.values.size(), p.parameters.empty() ? 0 : p.parameters[0].series.size());
}

// The instances' evaluations share one axis, in the order they were merged.
const char* x_label(const Pictures& p) {
    return p.merged ? "'evaluation, the instances merged'" : "'evaluation'";
}

// The name includes its $, so the same text serves to define the table and to plot from it.
std::string block_name(std::size_t series) { return "$evaluations_" + std::to_string(series); }

// Series i in one table: evaluation number, value, parameters, NaN wherever
// nothing is drawn. gnuplot reads a data block line by line, so one table
// reads in a fraction of the time of a block per parameter. A row where the
// series has nothing is left out: an instance of a parallel run has a place
// on the merged axis for only some of the evaluations.
std::string evaluation_block(const Pictures& p, std::size_t i) {
    // A null pointer marks a series that this column lacks. It keeps its place, filled with NaN,
    // because the panels find a parameter by its column number.
    std::vector<const std::vector<Point>*> columns;
    columns.push_back(i < p.values.size() ? &p.values[i] : nullptr);
    for (const ParameterCourse& c : p.parameters)
        columns.push_back(i < c.series.size() ? &c.series[i] : nullptr);
    // The largest evaluation number in any column sets the height of the table; row r holds
    // evaluation r + 1.
    std::size_t rows = 0;
    for (const auto* column : columns)
        if (column)
            for (const Point& q : *column) rows = std::max(rows, static_cast<std::size_t>(q.x));
    std::vector<std::vector<std::string>> table(rows,
                                                std::vector<std::string>(columns.size(), "NaN"));
    // In a run that is not merged all rows count as used, so an evaluation without points is still
    // written, as NaN. Merged, a row has to earn its place through a point.
    std::vector<bool> used(rows, !p.merged);
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c])
            for (const Point& q : *columns[c])
                if (q.x >= 1) {
                    // Evaluation 1 goes to row 0. The test above keeps an x below 1 from wrapping
                    // round in the unsigned subtraction. A second point with the same x in a
                    // column replaces the first.
                    table[static_cast<std::size_t>(q.x) - 1][c] = number(q.y);
                    used[static_cast<std::size_t>(q.x) - 1] = true;
                }
    std::string text = block_name(i) + " << EOD\n";
    for (std::size_t r = 0; r < rows; ++r) {
        if (!used[r]) continue;
        // The number is written out rather than implied by the position, since rows may have been
        // skipped before this one.
        text += std::to_string(r + 1);
        for (const std::string& cell : table[r]) text += " " + cell;
        text += "\n";
    }
    return text + "EOD\n";
}

// Reads column 2 of each table. The ranges and the point size come from all series together, so
// that the series can be compared on one scale.
std::string values_picture(const Pictures& p, const PictureFile& f) {
    std::string s = data_block("best_so_far", p.best_so_far);
    s += begin_picture(f, 900, 600);
    s += "set title " + quoted(title(p, "Every evaluation's value")) + "\n";
    s += std::string("set xlabel ") + x_label(p) + "\n";
    s += "set ylabel " + quoted(value_label(p, "value")) + "\n";
    const auto all = pooled(p.values);
    s += log_axis(p.values_log) + range("x", all, false, false) +
         range("y", all, true, p.values_log);
    s += "set key top right\nplot ";
    for (std::size_t i = 0; i < p.values.size(); ++i)
        s += block_name(i) + " using 1:2 with points pt 7 ps " + point_size(all.size()) +
             " lc rgb '" + colour(i) + "' title " + series_title(p.series_labels, i, "evaluation") +
             ", ";
    if (!p.best_so_far.empty())
        s += "$best_so_far using 1:2 with steps lw 2 lc rgb '#000000' title 'best so far', ";
    // Each entry above ends in a comma and a blank; the last pair is cut off here. gnuplot_script
    // calls this only when there are values, so at least one entry exists.
    s.erase(s.size() - 2);
    return s + "\n";
}

// Column 1 is the evaluation and column 2 the value, so parameter k is in column k + 3: the first
// parameter is plotted with "using 1:3". This has to stay in step with the column order in
// evaluation_block.
std::string parameter_panel(const Pictures& p, std::size_t k) {
    const ParameterCourse& c = p.parameters[k];
    std::string s;
    const auto all = pooled(c.series);
    s += "set title " + quoted(c.name) + "\nset ylabel ''\n";
    s += range("x", all, false, false) + range("y", all, true, false);
    s += "plot ";
    for (std::size_t i = 0; i < c.series.size(); ++i)
        s += block_name(i) + " using 1:" + std::to_string(k + 3) + " with points pt 7 ps " +
             point_size(all.size()) + " lc rgb '" + colour(i) + "' title " +
             series_title(p.series_labels, i, "") + ", ";
    s.erase(s.size() - 2);
    return s + "\n";
}

std::string parameters_picture(const Pictures& p, const PictureFile& f) {
    const std::size_t n = p.parameters.size();
    const std::size_t columns = panel_columns(n);
    // Rounded up as in begin_panels: 5 parameters in 2 columns need 3 rows.
    const std::size_t rows = (n + columns - 1) / columns;
    std::string s = begin_picture(f, static_cast<int>(std::max<std::size_t>(900, 450 * columns)),
                                  static_cast<int>(120 + 260 * rows));
    s += "unset logscale y\n";
    s += std::string("set xlabel ") + x_label(p) + "\n";
    // With a single series a key would have nothing to tell apart, and its title in the panels is
    // empty.
    s += std::string(p.values.size() > 1 ? "set key top right\n" : "set key off\n");
    s += "set multiplot layout " + std::to_string(rows) + "," + std::to_string(columns) +
         " title " + quoted(title(p, "Parameters by evaluation")) + "\n";
    for (std::size_t k = 0; k < n; ++k) {
        if (k == 1) s += "set key off\n";  // the first panel's key names the series
        s += parameter_panel(p, k);
    }
    return s + "unset multiplot\n";
}

// The measured points with their errors as a third column.
std::string error_block(const std::string& name, const std::vector<Point>& points,
                        const std::vector<double>& sigmas) {
    // Reads sigmas[i] for each point without a check; fit_picture calls this only when both have
    // the same length.
    std::string text = "$" + name + " << EOD\n";
    for (std::size_t i = 0; i < points.size(); ++i)
        text += number(points[i].x) + " " + number(points[i].y) + " " + number(sigmas[i]) + "\n";
    return text + "EOD\n";
}

std::string fit_picture(const Pictures& p, const PictureFile& f) {
    const Fit& fit = p.fit;
    // Errors are drawn only if there is one for each measured point. The choice must be the same
    // for the data block and for the plot command below, because error bars read a third column
    // that the plain block does not have.
    const bool errors = fit.measured_sigma.size() == fit.measured.size();
    std::string s = (errors ? error_block("fit_measured", fit.measured, fit.measured_sigma)
                            : data_block("fit_measured", fit.measured)) +
                    data_block("fit_simulated", fit.simulated) + begin_picture(f, 900, 600);
    s += "set title " + quoted(title(p, "Measured and best simulated series")) + "\n";
    s += "set xlabel " + quoted(fit.x_label) + "\nset ylabel " + quoted(fit.y_label) + "\n";
    // Both series go into the ranges, so a simulation that runs far from the measurements is still
    // seen whole.
    std::vector<Point> all = fit.measured;
    all.insert(all.end(), fit.simulated.begin(), fit.simulated.end());
    s += std::string(fit.x_log ? "set logscale x\n" : "unset logscale x\n") + log_axis(fit.y_log) +
         range("x", all, false, fit.x_log) + range("y", all, true, fit.y_log);
    s += "set key top right\n";
    s += "plot $fit_simulated using 1:2 with lines lw 2 lc rgb '" + colour(0) + "' title " +
         quoted(fit.simulated_label) + ", $fit_measured " +
         (errors ? "using 1:2:3 with yerrorbars" : "using 1:2 with points") + " pt 7 ps " +
         point_size(fit.measured.size()) + " lc rgb '" + colour(1) + "' title " +
         quoted(fit.measured_label) + "\n";
    // The pictures drawn after this one would otherwise inherit a logarithmic x axis.
    return s + "unset logscale x\n";
}

// pngcairo draws smoother lines and text; Debian's gnuplot-nox has it, a
// gnuplot built without cairo only png.
const char* preamble =
    "png_terminal = (strstrt(' '.GPVAL_TERMINALS.' ', ' pngcairo ') > 0) ? "
    "\"pngcairo noenhanced font ',11'\" : 'png noenhanced'\n"
    "set grid\n";

}  // namespace

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // A line break would end the command in the middle of the string, so it is dropped and the
        // text on either side joined. The name don't becomes 'don''t'.
        if (c == '\n') continue;
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// A picture is listed only if it is also drawn, so the caller finds a file for each entry once
// gnuplot has succeeded.
Script gnuplot_script(const Pictures& p, const std::string& output_dir) {
    Script s;
    s.text = preamble;
    if (!p.best.empty()) {
        s.files.push_back(picture(output_dir, "best.png"));
        s.text += best_picture(p, s.files.back());
    }
    // The tables have to come before the two pictures below that plot from them.
    for (std::size_t i = 0; i < series_count(p); ++i) s.text += evaluation_block(p, i);
    // Asks for points, not for series: series that are all empty would leave gnuplot an axis
    // without a range.
    if (!pooled(p.values).empty()) {
        s.files.push_back(picture(output_dir, "evaluations.png"));
        s.text += values_picture(p, s.files.back());
    }
    if (!p.parameters.empty()) {
        s.files.push_back(picture(output_dir, "parameters.png"));
        s.text += parameters_picture(p, s.files.back());
    }
    if (!p.fit.measured.empty() && !p.fit.simulated.empty()) {
        s.files.push_back(picture(output_dir, "fit.png"));
        s.text += fit_picture(p, s.files.back());
    }
    // A null function marks a picture without data, which the loop passes over. A further picture
    // needs a line here and a function of the same signature.
    const std::pair<const char*, std::string (*)(const Pictures&, const PictureFile&)> fits[] = {
        {"observations.png", p.observations.values.empty() ? nullptr : observations_picture},
        {"residuals.png", p.residuals.empty() ? nullptr : residuals_picture},
        {"profiles.png", p.profiles.curves.empty() ? nullptr : profiles_picture},
        {"fit-progress.png", p.fit_progress.values.empty() ? nullptr : fit_progress_picture},
    };
    for (const auto& [name, draw] : fits) {
        if (!draw) continue;
        s.files.push_back(picture(output_dir, name));
        s.text += draw(p, s.files.back());
    }
    // Closes the last picture, which no following picture's output would do.
    s.text += "unset output\n";
    return s;
}

}  // namespace evolvo::plot
