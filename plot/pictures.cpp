#include "pictures.h"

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

void add_values(const RunData& d, Scale scale, Pictures& p) {
    for (const EvaluationSeries& s : d.series) {
        std::vector<Point> values;
        for (std::size_t i = 0; i < s.evaluations.size(); ++i)
            values.push_back({static_cast<double>(i + 1), s.evaluations[i].value});
        p.values.push_back(values);
        p.series_labels.push_back(s.label);
    }
    std::vector<Point> pooled;
    for (const auto& v : p.values) pooled.insert(pooled.end(), v.begin(), v.end());
    p.values_log = logarithmic(pooled, scale);
    const Scale used = p.values_log ? Scale::logarithmic : Scale::linear;
    for (auto& v : p.values) v = drawable(v, used, "evaluation", "evaluations.png", p.notes);
    if (p.values.size() == 1 && !p.values[0].empty())
        p.best_so_far = running_best(p.values[0], d.direction);
}

void add_parameters(const RunData& d, Pictures& p) {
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
        for (const EvaluationSeries& s : d.series) {
            std::vector<Point> points;
            for (std::size_t i = 0; i < s.evaluations.size(); ++i)
                if (k < s.evaluations[i].parameters.size() &&
                    std::isfinite(s.evaluations[i].parameters[k]))
                    points.push_back({static_cast<double>(i + 1), s.evaluations[i].parameters[k]});
            c.series.push_back(points);
        }
        p.parameters.push_back(c);
    }
}

}  // namespace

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
    add_values(d, scale, p);
    add_parameters(d, p);
    return p;
}

}  // namespace evolvo::plot
