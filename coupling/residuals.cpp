#include "coupling/residuals.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace evolvo::coupling {

namespace {

std::string where_text(const Locator& where) {
    return where.source.empty() ? std::string("standard output") : where.source;
}

}  // namespace

// Walks table and points together as the series rule's value does, with the
// same rows (each_row), so that only two rows of a table of any length are
// kept and a damaged run fails here as its value does there.
ResidualVector series_residuals(std::istream& table, const Series& s,
                                const std::vector<Point>& measured) {
    ResidualVector r;
    if (measured.empty()) return {{}, "no measured points"};
    std::optional<Point> before;
    size_t next = 0;
    const std::string failed = each_row(table, s, Bounds{}, [&](const Point& row, long) {
        if (before && row.x <= before->x)
            return "x does not rise in " + s.table + " at x = " + std::to_string(row.x);
        for (; next < measured.size() && measured[next].x <= row.x; ++next) {
            const Point& m = measured[next];
            double y = row.y;
            if (m.x < row.x) {
                if (!before)
                    return "the measured x = " + std::to_string(m.x) +
                           " lies before the simulated series";
                y = before->y + (row.y - before->y) * (m.x - before->x) / (row.x - before->x);
            }
            r.values.push_back((y - m.y) / m.sigma);
        }
        before = row;
        return std::string();
    });
    if (!failed.empty()) return {{}, failed};
    if (next < measured.size())
        return {{},
                "the measured x = " + std::to_string(measured[next].x) +
                    " lies beyond the simulated series"};
    // As the value would be: finite rows far apart can still overflow.
    if (!std::isfinite(value_of(Rule::series, r.values)))
        return {{}, "the deviation is not a finite number"};
    return r;
}

ResidualVector observation_residuals(const std::vector<Observation>& observations,
                                     const std::string& dir) {
    ResidualVector r;
    for (const Observation& o : observations) {
        const std::string file =
            dir + "/" + (o.where.source.empty() ? "evolvo-sim.stdout" : o.where.source);
        std::ifstream in(file);
        if (!in)
            return {{}, "observation " + o.name + ": " + where_text(o.where) + " cannot be read"};
        const Extracted e = find_number(in, o.where);
        if (!e.number)
            return {{}, "observation " + o.name + ": " + where_text(o.where) + ": " + e.failure};
        r.values.push_back(o.sigma > 0 ? (*e.number - o.target) / o.sigma
                                       : std::sqrt(o.weight) * (*e.number - o.target));
    }
    return r;
}

ResidualVector residuals_in(const Configuration& c, const std::vector<Point>& measured,
                            const std::string& dir) {
    if (c.rule == Rule::observations) return observation_residuals(c.observations, dir);
    if (c.rule != Rule::series) return {{}, "a value rule gives no residuals"};
    std::ifstream table(dir + "/" + c.series.table);
    if (!table) return {{}, c.series.table + " cannot be read"};
    ResidualVector r = series_residuals(table, c.series, measured);
    if (!r.ok()) r.failure = c.series.table + ": " + r.failure;
    return r;
}

bool errors_given(const Configuration& c) {
    if (c.rule == Rule::series) return c.series.measured_sigma > 0;
    if (c.rule != Rule::observations || c.observations.empty()) return false;
    for (const Observation& o : c.observations)
        if (!(o.sigma > 0)) return false;
    return true;
}

double value_of(Rule rule, const std::vector<double>& residuals) {
    double sum = 0;
    for (double x : residuals) sum += x * x;
    if (rule == Rule::series && !residuals.empty())
        return sum / static_cast<double>(residuals.size());
    return sum;
}

}  // namespace evolvo::coupling
