#include "plot/pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace evolvo::plot {

namespace {

// Logarithmic where every value is positive and they span a decade or more:
// a fit's deviation falls by orders of magnitude, which a linear axis shows
// as a drop to the floor.
bool logarithmic(const std::vector<Point>& points, Scale scale) {
    if (scale == Scale::linear) return false;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Point& p : points) {
        if (!std::isfinite(p.y)) continue;
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    if (scale == Scale::logarithmic) return high > 0;
    return low > 0 && high / low >= 10;
}

std::string counted(std::size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Drops values that are no finite numbers, and values that are not positive
// from a logarithmic axis; says how many in a note.
std::vector<Point> drawable(const std::vector<Point>& points, Scale scale, const std::string& what,
                            const std::string& picture, std::vector<std::string>& notes) {
    std::vector<Point> finite;
    for (const Point& p : points)
        if (std::isfinite(p.y)) finite.push_back(p);
    if (finite.size() < points.size())
        notes.push_back(picture + ": " + counted(points.size() - finite.size(), what) +
                        " not drawn, not a finite number");
    if (scale != Scale::logarithmic) return finite;
    std::vector<Point> positive;
    for (const Point& p : finite)
        if (p.y > 0) positive.push_back(p);
    if (positive.size() < finite.size())
        notes.push_back(picture + ": " + counted(finite.size() - positive.size(), what) +
                        " not drawn, not positive on a logarithmic axis");
    return positive;
}

bool better(double a, double b, const std::string& direction) {
    return direction == "maximize" ? a > b : a < b;
}

std::vector<Point> running_best(const std::vector<Point>& values, const std::string& direction) {
    std::vector<Point> best;
    for (const Point& p : values)
        if (best.empty() || better(p.y, best.back().y, direction)) best.push_back(p);
    if (!best.empty() && values.back().x > best.back().x)
        best.push_back({values.back().x, best.back().y});
    return best;
}

// How far into its instance's work each evaluation began, from 0 to below
// 1: the seconds spent on the ones before it over all the instance's
// seconds, or, where the log lacks them, its place among the instance's
// evaluations. Every instance lives the whole run and waits in the same
// pauses between generations, so an instance that gets fewer evaluations
// per generation keeps its place by generation, which its own sum of
// seconds alone would lose.
std::vector<double> begun(const EvaluationSeries& s) {
    const std::size_t n = s.evaluations.size();
    double total = 0;
    bool timed = true;
    for (const Evaluation& e : s.evaluations) {
        timed = timed && e.seconds >= 0;
        total += e.seconds;
    }
    std::vector<double> at;
    double before = 0;
    for (std::size_t i = 0; i < n; ++i) {
        at.push_back(timed && total > 0 ? before / total
                                        : static_cast<double>(i) / static_cast<double>(n));
        before += s.evaluations[i].seconds;
    }
    return at;
}

// Where each evaluation stands on the x axis, from 1: its place in its
// series, or with several series (the instances of a parallel run, whose
// logs do not say in which order evolvo filed their evaluations) its place
// in all of them merged. evolvo hands the next individual to the instance
// that is free first, the lowest number first, and files in that order, so
// the merge is by when each evaluation began, as far as the logs tell.
std::vector<std::vector<double>> places(const std::vector<EvaluationSeries>& series) {
    std::vector<std::vector<double>> x(series.size());
    if (series.size() == 1) {
        for (std::size_t i = 0; i < series[0].evaluations.size(); ++i)
            x[0].push_back(static_cast<double>(i + 1));
        return x;
    }
    struct Begin {
        double at;
        std::size_t series, index;
    };
    std::vector<Begin> begins;
    for (std::size_t k = 0; k < series.size(); ++k) {
        const std::vector<double> at = begun(series[k]);
        for (std::size_t i = 0; i < at.size(); ++i) begins.push_back({at[i], k, i});
        x[k].resize(at.size());
    }
    std::stable_sort(begins.begin(), begins.end(), [](const Begin& a, const Begin& b) {
        return a.at < b.at || (a.at == b.at && a.series < b.series);
    });
    for (std::size_t r = 0; r < begins.size(); ++r)
        x[begins[r].series][begins[r].index] = static_cast<double>(r + 1);
    return x;
}

void add_values(const RunData& d, const std::vector<std::vector<double>>& x, Scale scale,
                Pictures& p) {
    for (std::size_t k = 0; k < d.series.size(); ++k) {
        const EvaluationSeries& s = d.series[k];
        std::vector<Point> values;
        for (std::size_t i = 0; i < s.evaluations.size(); ++i)
            values.push_back({x[k][i], s.evaluations[i].value});
        p.values.push_back(values);
        p.series_labels.push_back(s.label);
    }
    std::vector<Point> pooled;
    for (const auto& v : p.values) pooled.insert(pooled.end(), v.begin(), v.end());
    p.values_log = logarithmic(pooled, scale);
    const Scale used = p.values_log ? Scale::logarithmic : Scale::linear;
    for (auto& v : p.values) v = drawable(v, used, "evaluation", "evaluations.png", p.notes);
    p.merged = p.values.size() > 1;
    std::vector<Point> drawn;
    for (const auto& v : p.values) drawn.insert(drawn.end(), v.begin(), v.end());
    std::sort(drawn.begin(), drawn.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    if (!drawn.empty()) p.best_so_far = running_best(drawn, d.direction);
}

void add_parameters(const RunData& d, const std::vector<std::vector<double>>& x, Pictures& p) {
    std::size_t count = 0;
    for (const EvaluationSeries& s : d.series)
        for (const Evaluation& e : s.evaluations) count = std::max(count, e.parameters.size());
    if (count > most_parameter_panels) {
        p.notes.push_back("parameters.png: the first " + std::to_string(most_parameter_panels) +
                          " of " + std::to_string(count) + " parameters drawn");
        count = most_parameter_panels;
    }
    const std::vector<std::string>& names =
        d.series.empty() ? std::vector<std::string>{} : d.series[0].names;
    for (std::size_t k = 0; k < count; ++k) {
        ParameterCourse c;
        c.name = k < names.size() ? names[k] : "parameter " + std::to_string(k + 1);
        for (std::size_t n = 0; n < d.series.size(); ++n) {
            const EvaluationSeries& s = d.series[n];
            std::vector<Point> points;
            for (std::size_t i = 0; i < s.evaluations.size(); ++i)
                if (k < s.evaluations[i].parameters.size() &&
                    std::isfinite(s.evaluations[i].parameters[k]))
                    points.push_back({x[n][i], s.evaluations[i].parameters[k]});
            c.series.push_back(points);
        }
        p.parameters.push_back(c);
    }
}

}  // namespace

bool logarithmic_axis(const std::vector<Point>& points, Scale scale) {
    return logarithmic(points, scale);
}

Pictures make_pictures(const RunData& d, Scale scale) {
    Pictures p;
    p.problem = d.run.problem;
    p.run_label = d.run_label;
    p.direction = d.direction;
    std::vector<Point> best;
    for (const BestValue& b : d.run.best)
        best.push_back({static_cast<double>(b.generation), b.value});
    p.best_log = logarithmic(best, scale);
    p.best = drawable(best, p.best_log ? Scale::logarithmic : Scale::linear, "best value",
                      "best.png", p.notes);
    p.last_generation = d.last_generation;
    bool any = false;
    for (const EvaluationSeries& s : d.series) any = any || !s.evaluations.empty();
    if (!any) return p;
    const auto x = places(d.series);
    add_values(d, x, scale, p);
    add_parameters(d, x, p);
    return p;
}

}  // namespace evolvo::plot
