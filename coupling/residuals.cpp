/*
 * Turns the outputs of a finished run into numbers, as the configured rule asks. rules_value gives
 * a single value, made of the series' mean of squares, the observations' weighted sum and the
 * priors' sum; residuals_in and prior_residuals give the single deviations instead, from which
 * value_of forms a value. Both ways read the outputs under the caller's Bounds, and the first
 * thing that fails ends the work and is handed back as text, not thrown.
 */
#include "coupling/residuals.h"

#include <cmath>
#include <optional>
#include <sstream>

#include "formats/outside_file.h"

namespace evolvo::coupling {

namespace {

std::string where_text(const Locator& where) {
    return where.source.empty() ? std::string("standard output") : where.source;
}

// An output is read as its bounds allow: a FIFO held open by a program that
// never writes ends the reading at a stop or at the time limit.
formats::Halt halt_of(const Bounds& bounds) {
    if (!bounds.give_up) return {};
    // Holds bounds by reference, so the Bounds must outlive the file that asks this. A reason from
    // give_up, whatever it says, means stop.
    return [&bounds] { return !bounds.give_up().empty(); };
}

std::string output_file(const std::string& dir, const Locator& where) {
    return dir + "/" + (where.source.empty() ? "evolvo-sim.stdout" : where.source);
}

// The series' mean of squares, with --check's lines.
Extracted series_value(const Configuration& c, const std::vector<Point>& measured,
                       const std::string& dir, const Bounds& bounds, std::ostream* report) {
    formats::OutsideFile table(dir + "/" + c.series.table, halt_of(bounds));
    if (!table) return {std::nullopt, c.series.table + " cannot be read"};
    std::vector<Compared> compared;
    // The pairs are collected only for a report; without one, compared stays empty and the loop
    // below writes nothing.
    Extracted e = series_deviation(table, c.series, measured, bounds, report ? &compared : nullptr);
    for (const Compared& p : compared)
        *report << "point: x " << p.x << ", measured " << p.measured << ", simulated "
                << p.simulated << "\n";
    if (!e.number) e.failure = c.series.table + ": " + e.failure;
    return e;
}

// The observations' weighted sum of squares, with --check's lines.
Extracted observations_value(const Configuration& c, const std::string& dir, const Bounds& bounds,
                             std::ostream* report, std::vector<double>& observed) {
    double sum = 0;
    // Every place starts as NaN, so that after a failure the observations not reached show as
    // missing and not as 0.
    observed.assign(c.observations.size(), std::nan(""));
    for (size_t i = 0; i < c.observations.size(); ++i) {
        const Observation& o = c.observations[i];
        Extracted e = number_at(dir, o.where, bounds);
        if (!e.number) return {std::nullopt, "observation " + o.name + ": " + e.failure};
        observed[i] = *e.number;
        if (report)
            *report << "observation " << o.name << ": " << *e.number << " (target " << o.target
                    << (o.sigma > 0 ? ", sigma " : ", weight ")
                    << (o.sigma > 0 ? o.sigma : o.weight) << ")\n";
        // Weight 4, target 10 and a number of 10.5 add 4 * 0.25 = 1.
        sum += o.weight * (*e.number - o.target) * (*e.number - o.target);
    }
    return {sum, ""};
}

// The priors' sum of squares, with --check's lines.
double priors_value(const Configuration& c, const std::vector<evolvo::sim::Parameter>& parameters,
                    std::ostream* report) {
    std::vector<std::string> names;
    std::vector<double> values;
    for (const evolvo::sim::Parameter& p : parameters) {
        names.push_back(p.name);
        values.push_back(p.value);
    }
    // Comes in the order of c.priors, so r[i] belongs to c.priors[i] below.
    const std::vector<double> r = prior_residuals(c, names, values);
    double sum = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const Prior& p = c.priors[i];
        // The parameter's value is won back from its residual: prior 2, sigma 0.5 and residual 3
        // print 3.5.
        if (report)
            *report << "prior " << p.name << ": " << p.value + r[i] * p.sigma << " (prior "
                    << p.value << ", sigma " << p.sigma << ")\n";
        sum += r[i] * r[i];
    }
    return sum;
}

}  // namespace

Extracted number_at(const std::string& dir, const Locator& where, const Bounds& bounds) {
    formats::OutsideFile in(output_file(dir, where), halt_of(bounds));
    if (!in) return {std::nullopt, where_text(where) + " cannot be read"};
    Extracted e = find_number(in, where, bounds);
    if (!e.number) e.failure = where_text(where) + ": " + e.failure;
    return e;
}

// Walks table and points together as the series rule's value does, with the
// same rows (each_row), so that only two rows of a table of any length are
// kept and a damaged run fails here as its value does there.
ResidualVector series_residuals(std::istream& table, const Series& s,
                                const std::vector<Point>& measured, const Bounds& bounds) {
    ResidualVector r;
    if (measured.empty()) return {{}, "no measured points"};
    std::optional<Point> before;
    // The first measured point not yet compared. It only moves forward, which is why measured must
    // be ordered by x.
    size_t next = 0;
    const std::string failed = each_row(table, s, bounds, [&](const Point& row, long) {
        // Must come before the interpolation, which divides by row.x - before->x.
        if (before && row.x <= before->x)
            return "x does not rise in " + s.table + " at x = " + message_number(row.x);
        // A row takes every waiting point up to its own x, so several points between two rows are
        // all handled here; those beyond wait for a later row.
        for (; next < measured.size() && measured[next].x <= row.x; ++next) {
            const Point& m = measured[next];
            double y = row.y;
            // A point exactly at the row's x takes the row's y and needs no earlier row, so the
            // first row can serve one too.
            if (m.x < row.x) {
                if (!before)
                    return "the measured x = " + message_number(m.x) +
                           " lies before the simulated series";
                // Between the rows (1, 10) and (3, 20), a point at x = 1.5 gets 10 + 10 * 0.5 / 2
                // = 12.5.
                y = before->y + (row.y - before->y) * (m.x - before->x) / (row.x - before->x);
            }
            r.values.push_back((y - m.y) / m.sigma);
        }
        // Only after the loop, which still needs the earlier row.
        before = row;
        return std::string();
    });
    if (!failed.empty()) return {{}, failed};
    if (next < measured.size())
        return {{},
                "the measured x = " + message_number(measured[next].x) +
                    " lies beyond the simulated series"};
    // As the value would be: finite rows far apart can still overflow.
    if (!std::isfinite(value_of(Rule::series, r.values)))
        return {{}, "the deviation is not a finite number"};
    return r;
}

// Numbers are appended to observed, which is not cleared first; after a failure it keeps those
// read until then, while the residuals come back empty.
ResidualVector observation_residuals(const std::vector<Observation>& observations,
                                     const std::string& dir, std::vector<double>* observed,
                                     const Bounds& bounds) {
    ResidualVector r;
    for (const Observation& o : observations) {
        const std::string file =
            dir + "/" + (o.where.source.empty() ? "evolvo-sim.stdout" : o.where.source);
        formats::OutsideFile in(file, halt_of(bounds));
        if (!in)
            return {{}, "observation " + o.name + ": " + where_text(o.where) + " cannot be read"};
        const Extracted e = find_number(in, o.where, bounds);
        if (!e.number)
            return {{}, "observation " + o.name + ": " + where_text(o.where) + ": " + e.failure};
        // A sigma above 0 goes before the weight. The root makes the square come out weighted:
        // weight 4 and a difference of 0.5 give the residual 1, whose square is 4 * 0.25.
        r.values.push_back(o.sigma > 0 ? (*e.number - o.target) / o.sigma
                                       : std::sqrt(o.weight) * (*e.number - o.target));
        if (observed) observed->push_back(*e.number);
    }
    return r;
}

// The priors are not among these residuals; prior_residuals gives them separately.
ResidualVector residuals_in(const Configuration& c, const std::vector<Point>& measured,
                            const std::string& dir, std::vector<double>* observed,
                            const Bounds& bounds) {
    if (c.rule == Rule::observations)
        return observation_residuals(c.observations, dir, observed, bounds);
    if (!c.has_series()) return {{}, "a value rule gives no residuals"};
    formats::OutsideFile table(dir + "/" + c.series.table, halt_of(bounds));
    if (!table) return {{}, c.series.table + " cannot be read"};
    ResidualVector r = series_residuals(table, c.series, measured, bounds);
    if (!r.ok()) r.failure = c.series.table + ": " + r.failure;
    if (!r.ok() || c.rule != Rule::both) return r;
    ResidualVector o = observation_residuals(c.observations, dir, observed, bounds);
    if (!o.ok()) return o;
    // The series' residuals stand first, in the order of the measured points, then the
    // observations' in the order of the configuration.
    r.values.insert(r.values.end(), o.values.begin(), o.values.end());
    return r;
}

std::vector<double> prior_residuals(const Configuration& c, const std::vector<std::string>& names,
                                    const std::vector<double>& values) {
    std::vector<double> r;
    for (const Prior& p : c.priors) {
        // A prior whose name is not found keeps NaN, and so does its residual, so that the lack
        // shows in any sum. If a name occurs twice, its last value counts.
        double x = std::nan("");
        for (size_t k = 0; k < names.size() && k < values.size(); ++k)
            if (names[k] == p.name) x = values[k];
        r.push_back((x - p.value) / p.sigma);
    }
    return r;
}

// The priors' residuals are in units of their standard errors always.
bool errors_given(const Configuration& c) {
    // One part without standard errors is enough for false: a series without measured_sigma, or a
    // single observation given by weight. Rules with neither series nor observations give false as
    // well.
    if (c.has_series() && !(c.series.measured_sigma > 0)) return false;
    if (c.rule == Rule::series) return true;
    if (c.rule != Rule::observations && c.rule != Rule::both) return false;
    if (c.observations.empty()) return false;
    for (const Observation& o : c.observations)
        if (!(o.sigma > 0)) return false;
    return true;
}

double value_of(Rule rule, const std::vector<double>& residuals) {
    double sum = 0;
    for (double x : residuals) sum += x * x;
    // Only the series rule takes a mean: the residuals 1, 2 and 3 give 14 / 3 there and 14 under
    // any other rule. No residuals give 0.
    if (rule == Rule::series && !residuals.empty())
        return sum / static_cast<double>(residuals.size());
    return sum;
}

}  // namespace evolvo::coupling

namespace evolvo::coupling {

double value_of(const Configuration& c, std::size_t measured_points,
                const std::vector<double>& residuals) {
    if (c.rule == Rule::series && c.priors.empty()) return value_of(Rule::series, residuals);
    // Rule::observations stands here for the plain sum, whatever c.rule is. With a series it is
    // divided by the measured points, not by the residuals: two points with residuals 1 and 2 and
    // a prior's 3 give 14 / 2 = 7.
    const double sum = value_of(Rule::observations, residuals);
    return c.has_series() && measured_points > 0 ? sum / static_cast<double>(measured_points) : sum;
}

// A rule alone keeps the value it had before priors and pairs of rules
// were known, to the last bit; a sum of parts is refused when it overflows,
// as a series' value is.
Extracted rules_value(const Configuration& c, const std::vector<Point>& measured,
                      const std::vector<evolvo::sim::Parameter>& parameters, const std::string& dir,
                      const Bounds& bounds, std::ostream* report, std::vector<double>& observed) {
    // Starts as a sound 0, so that a part the rule does not have passes the test below and adds
    // nothing.
    Extracted series{0.0, ""};
    if (c.has_series()) series = series_value(c, measured, dir, bounds, report);
    if (!series.number) return series;
    Extracted observations{0.0, ""};
    if (c.rule != Rule::series) observations = observations_value(c, dir, bounds, report, observed);
    if (!observations.number) return observations;
    // A single rule without priors leaves here with its part untouched, since multiplying by n and
    // dividing again could change the last bit.
    if (c.rule != Rule::both && c.priors.empty())
        return c.rule == Rule::series ? series : observations;
    const double n = static_cast<double>(measured.size());
    // The series' part is a mean, so times n it is a sum of squares again, like the others: mean 2
    // over 5 points, observations 3 and priors 2 give (10 + 3 + 2) / 5 = 3. Without a series the
    // first term is 0 and the sum stays undivided.
    double sum = *series.number * n + *observations.number + priors_value(c, parameters, report);
    if (c.has_series()) sum /= n;
    if (!std::isfinite(sum)) return {std::nullopt, "the deviation is not a finite number"};
    return {sum, ""};
}

}  // namespace evolvo::coupling
