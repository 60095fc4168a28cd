/*
 * Builds the data of fit.png from two tables, the measured file and the kept table of the best
 * evaluation. read_fit looks for the kept table first, then reads the measured file, then the kept
 * table; the first step that fails leaves a note and a Fit without points, which is how a caller
 * sees that there is nothing to draw. Tables are read leniently, a line without two finite numbers
 * in the wanted columns being passed over. choose_axes judges the finished points and so comes
 * after read_fit.
 */
#include "plot/fit.h"

#include <cmath>
#include <sstream>

#include "plot/text_lines.h"

namespace evolvo::plot {

namespace {

// evolvo starts at most 64 instances.
constexpr int most_instances = 64;

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// An absolute name stands as it is; a relative one is taken from dir, so "data.txt" in "run" gives
// "run/data.txt".
std::string in_dir(const std::string& dir, const std::string& name) {
    return !name.empty() && name[0] == '/' ? name : dir + "/" + name;
}

std::string file_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A kept table's path with the evaluation number and value from its sidecar.
struct Kept {
    std::string table;
    long long kennzahl = 0;
    double value = HUGE_VAL;
};

// The kept table in dir, when both it and its sidecar are there.
bool kept_in(const std::string& dir, const SeriesRule& r, Kept& k) {
    std::string sidecar;
    // Only the sidecar is opened here. The table itself is first read in read_fit, which leaves a
    // note when that fails.
    if (!read_whole_file(dir + "/" + best_sidecar, sidecar)) return false;
    const auto w = words(sidecar);
    double kennzahl = 0, value = 0;
    // Exactly two numbers are accepted, the value finite, so a sidecar cut off after its first
    // word counts as none. k is untouched on each false return, which best_kept relies on.
    if (w.size() != 2 || !as_number(w[0], kennzahl) || !as_number(w[1], value) ||
        !std::isfinite(value))
        return false;
    // Only the file name of the rule's table is used: "out/curve.dat" is looked for as "curve.dat"
    // in dir.
    k = {dir + "/" + file_name(r.table), static_cast<long long>(kennzahl), value};
    return true;
}

// Stream formatting gives six significant digits, so 0.123456789 shows as 0.123457.
std::string value_text(double x) {
    std::ostringstream out;
    out << x;
    return out.str();
}

}  // namespace

std::string heading_word(const std::string& text, int column) {
    const auto lines = text_lines(text);
    if (lines.empty()) return "";
    std::string first = lines[0].text;
    const auto start = first.find_first_not_of(" \t");
    // The '#' becomes a blank, so "#t U" and "# t U" both give "t" for column 1.
    if (start != std::string::npos && first[start] == '#') first[start] = ' ';
    const auto w = words(first);
    double x = 0;
    for (const std::string& word : w)
        if (as_number(word, x)) return "";  // a row of numbers, or numbers in the heading
    // Columns count from 1. A column of 0 would wrap to the largest index and be refused by the
    // range test.
    const auto at = static_cast<std::size_t>(column) - 1;
    return at < w.size() ? w[at] : "";
}

std::vector<Point> table_points(const std::string& text, int x_column, int y_column) {
    std::vector<Point> points;
    const auto x_at = static_cast<std::size_t>(x_column) - 1;
    const auto y_at = static_cast<std::size_t>(y_column) - 1;
    for (const TextLine& line : text_lines(text)) {
        const auto w = words(line.text);
        Point p;
        if (x_at < w.size() && y_at < w.size() && as_number(w[x_at], p.x) &&
            as_number(w[y_at], p.y) && std::isfinite(p.x) && std::isfinite(p.y))
            points.push_back(p);
    }
    return points;
}

std::vector<Point> table_points(const std::string& text, int x_column, int y_column,
                                int sigma_column, std::vector<double>& sigmas) {
    std::vector<Point> points;
    // Emptied first and then filled in step with points, so that sigmas[k] belongs to points[k].
    sigmas.clear();
    const auto x_at = static_cast<std::size_t>(x_column) - 1;
    const auto y_at = static_cast<std::size_t>(y_column) - 1;
    const auto s_at = static_cast<std::size_t>(sigma_column) - 1;
    for (const TextLine& line : text_lines(text)) {
        const auto w = words(line.text);
        Point p;
        if (!(x_at < w.size() && y_at < w.size() && as_number(w[x_at], p.x) &&
              as_number(w[y_at], p.y) && std::isfinite(p.x) && std::isfinite(p.y)))
            continue;
        double sigma = 0;
        // An error of 0, a negative one or a missing word becomes nan instead of dropping the
        // point; take_errors looks for that mark.
        if (!(s_at < w.size() && as_number(w[s_at], sigma) && sigma > 0 && std::isfinite(sigma)))
            sigma = NAN;
        points.push_back(p);
        sigmas.push_back(sigma);
    }
    return points;
}

namespace {

// The member pointer picks x or y, so one loop serves both axes. Measured and simulated points
// share an axis, so a single coordinate of 0 or below in either set rules out the logarithm.
bool all_positive(const Fit& f, double Point::*axis) {
    for (const auto* points : {&f.measured, &f.simulated})
        for (const Point& p : *points)
            if (!(p.*axis > 0)) return false;
    return true;
}

// evolvo-fit's kept table where a fit was run, since a polish is what is
// looked at after it; else the search's lowest over its instances.
bool best_kept(const std::string& work, const SeriesRule& r, Kept& best, bool& by_fit) {
    by_fit = kept_in(work + "/" + fit_best_dir, r, best);
    if (by_fit) return true;
    Kept k;
    // The directory best itself comes first, then 1/best to 64/best, and gaps in the numbering do
    // no harm. The strict comparison keeps the earlier of equal values: with 4 in best and 3.5 in
    // both 2/best and 5/best, instance 2 is taken.
    bool any = kept_in(work + "/best", r, best);
    for (int i = 1; i <= most_instances; ++i)
        if (kept_in(work + "/" + std::to_string(i) + "/best", r, k) &&
            (!any || k.value < best.value)) {
            best = k;
            any = true;
        }
    return any;
}

// The measured file's heading word for the column where it has one, since
// it names the quantity; else where the column comes from.
std::string axis_label(const std::string& heading, const SeriesRule& r, int column,
                       int measured_column) {
    if (!heading.empty()) return heading;
    return "column " + std::to_string(column) + " of " + r.table + ", column " +
           std::to_string(measured_column) + " of " + r.measured;
}

// The errors are drawn only where every point has one: evolvo-sim refuses
// such a file, and bars on some points would show them as exact.
void take_errors(Fit& fit, const std::vector<double>& sigmas, const std::string& measured,
                 int column, std::vector<std::string>& notes) {
    for (std::size_t i = 0; i < sigmas.size(); ++i)
        if (std::isnan(sigmas[i])) {
            notes.push_back("fit.png: no error bars: measured point " + std::to_string(i + 1) +
                            " of " + measured + " has no positive standard error in column " +
                            std::to_string(column));
            return;
        }
    fit.measured_sigma = sigmas;
}

}  // namespace

Fit read_fit(const std::string& run_dir, const SeriesRule& r, std::vector<std::string>& notes) {
    Fit fit;
    // A configuration that asks for no kept table is no failure, so there is no note.
    if (!r.present || !r.keep_best) return fit;
    const std::string work = in_dir(run_dir, r.work_dir);
    Kept best;
    bool by_fit = false;
    if (!best_kept(work, r, best, by_fit)) {
        notes.push_back("fit.png not drawn: no kept table of a best evaluation in " + work +
                        "/best yet");
        return fit;
    }
    std::string text;
    const std::string measured = in_dir(run_dir, r.measured);
    if (!read_whole_file(measured, text)) {
        notes.push_back("fit.png not drawn: the measured data " + measured + " cannot be read");
        return fit;
    }
    std::vector<double> sigmas;
    const std::vector<Point> m =
        r.measured_sigma > 0
            ? table_points(text, r.measured_x, r.measured_y, r.measured_sigma, sigmas)
            : table_points(text, r.measured_x, r.measured_y);
    // Both headings are taken now, because text is overwritten with the kept table next.
    const std::string x_heading = heading_word(text, r.measured_x);
    const std::string y_heading = heading_word(text, r.measured_y);
    if (!read_whole_file(best.table, text)) {
        notes.push_back("fit.png not drawn: the kept table " + best.table + " cannot be read");
        return fit;
    }
    const std::vector<Point> s = table_points(text, r.x_column, r.y_column);
    if (m.empty() || s.empty()) {
        // When both tables lack points, the note names the measured file and its columns.
        notes.push_back("fit.png not drawn: no points in columns " +
                        std::to_string(m.empty() ? r.measured_x : r.x_column) + " and " +
                        std::to_string(m.empty() ? r.measured_y : r.y_column) + " of " +
                        (m.empty() ? measured : best.table));
        return fit;
    }
    // The points are set only after the last check, so each earlier return leaves both lists
    // empty.
    fit.measured = m;
    fit.simulated = s;
    fit.measured_label = "measured (" + r.measured + ")";
    fit.simulated_label = "simulated, best evaluation " + std::to_string(best.kennzahl) +
                          (by_fit ? " of evolvo-fit" : "") + " (value " + value_text(best.value) +
                          ")";
    fit.x_label = axis_label(x_heading, r, r.x_column, r.measured_x);
    fit.y_label = axis_label(y_heading, r, r.y_column, r.measured_y);
    if (r.measured_sigma > 0) take_errors(fit, sigmas, measured, r.measured_sigma, notes);
    return fit;
}

void choose_axes(Fit& fit, bool log_x, bool log_y, std::vector<std::string>& notes) {
    // Without points all_positive would be true and the axes would turn logarithmic for a picture
    // that is not drawn.
    if (fit.measured.empty() || fit.simulated.empty()) return;
    fit.x_log = log_x && all_positive(fit, &Point::x);
    fit.y_log = log_y && all_positive(fit, &Point::y);
    if (log_x && !fit.x_log)
        notes.push_back("--log-x: fit.png's x axis is linear: not every x is positive");
    if (log_y && !fit.y_log)
        notes.push_back("--log-y: fit.png's y axis is linear: not every y is positive");
}

}  // namespace evolvo::plot
