#include "fit/jacobian.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/scale.h"

namespace evolvo::fit {

namespace {

// One difference point: the parameter, its signed step, and the batch slot
// of its evaluation.
struct Probe {
    Eigen::Index column;
    double step;
};

constexpr double written_digits = 4;

bool inside(double v, Eigen::Index j, const Box& box) {
    return v >= box.lower[j] && v <= box.upper[j];
}

// The step to take on the side away from the nearer bound when neither x+h
// nor x-h fits the box: the whole room there.
double side_step(const Eigen::VectorXd& x, Eigen::Index j, double h, const Box& box) {
    if (inside(x[j] + h, j, box)) return h;
    if (inside(x[j] - h, j, box)) return -h;
    const double up = box.upper[j] - x[j], down = x[j] - box.lower[j];
    return up >= down ? up : -down;
}

std::string failure_of(const Evaluation& e) {
    return e.ok() ? "the number of residuals changed" : e.failure;
}

Eigen::VectorXd moved(const Eigen::VectorXd& x, Eigen::Index j, double step) {
    Eigen::VectorXd p = x;
    p[j] += step;
    return p;
}

Eigen::VectorXd residuals_of(const Evaluation& e) {
    return Eigen::Map<const Eigen::VectorXd>(e.residuals.data(),
                                             static_cast<Eigen::Index>(e.residuals.size()));
}

// How far the model saw a parameter move: the step itself where it is
// written in full, else the difference of the values as written, so that a
// template writing {{L:%.5g}} divides by what the model read.
struct Seen {
    Model& model;
    const Eigen::VectorXd& x;
    Written at;
    double step(Eigen::Index j, double h) const {
        if (!(at.unit[j] > 0)) return h;
        return model.as_written(moved(x, j, h)).value[j] - at.value[j];
    }
};

// The column from the residuals at a point and the step the model saw
// there; 0 where the written value did not change.
Eigen::VectorXd column(const Eigen::VectorXd& difference, double seen) {
    if (seen == 0) return Eigen::VectorXd::Zero(difference.size());
    return difference / seen;
}

void set_column(JacobianResult& out, Eigen::Index j, const Eigen::VectorXd& difference,
                double seen) {
    out.J.col(j) = column(difference, seen);
    out.changes.col(j) = difference;
}

bool widened(const Eigen::VectorXd& widen, Eigen::Index j) {
    return widen.size() > j && widen[j] > 1;
}

// A free parameter whose column came out all 0: its step changed no digit
// that the model prints (a parameter near 0 in a narrow box, a model that
// prints few digits). Each such column is tried once more, in one batch,
// with a step 100 times as large; one that stays 0 is left so.
void widen_blind_columns(Model& model, const Eigen::VectorXd& x, const Eigen::VectorXd& r,
                         const Box& box, const Eigen::VectorXd& h, const Seen& seen,
                         JacobianResult& out) {
    std::vector<Probe> probes;
    std::vector<Eigen::VectorXd> points;
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        const Eigen::Index ran = std::max<Eigen::Index>(0, out.J.rows() - model.known_rows());
        if (!(box.lower[j] < box.upper[j]) || out.J.col(j).head(ran).squaredNorm() > 0) continue;
        probes.push_back({j, side_step(x, j, 100 * h[j], box)});
        points.push_back(moved(x, j, probes.back().step));
    }
    if (points.empty()) return;
    const std::vector<Evaluation> got = model.evaluate(points);
    out.calls += static_cast<long>(points.size());
    for (size_t i = 0; i < probes.size(); ++i)
        if (got[i].ok() && static_cast<Eigen::Index>(got[i].residuals.size()) == r.size())
            set_column(out, probes[i].column, residuals_of(got[i]) - r,
                       seen.step(probes[i].column, probes[i].step));
}

}  // namespace

Eigen::VectorXd difference_steps(const Eigen::VectorXd& x, const Box& box, double relative) {
    Eigen::VectorXd h(x.size());
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        const double scale = difference_scale(x, box, j);
        h[j] = relative * (scale > 0 ? scale : 1.0);
    }
    return h;
}

JacobianResult jacobian(Model& model, const Eigen::VectorXd& x, const Eigen::VectorXd& r,
                        const Box& box, double relative_step, bool central,
                        const Eigen::VectorXd& widen) {
    const Eigen::Index n = x.size();
    JacobianResult out;
    out.J = Eigen::MatrixXd::Zero(r.size(), n);
    out.changes = Eigen::MatrixXd::Zero(r.size(), n);
    const Seen seen{model, x, model.as_written(x)};
    // A step of a few units of the last written digit at least, so that
    // the model reads a change beyond its rounding.
    Eigen::VectorXd h =
        difference_steps(x, box, relative_step).cwiseMax(written_digits * seen.at.unit);
    for (Eigen::Index j = 0; j < n; ++j)
        if (widened(widen, j)) h[j] *= widen[j];
    std::vector<Probe> probes;
    for (Eigen::Index j = 0; j < n; ++j) {
        if (!(box.lower[j] < box.upper[j])) continue;
        if ((central || widened(widen, j)) && inside(x[j] + h[j], j, box) &&
            inside(x[j] - h[j], j, box)) {
            probes.push_back({j, h[j]});
            probes.push_back({j, -h[j]});
        } else {
            probes.push_back({j, side_step(x, j, h[j], box)});
        }
    }
    std::vector<Eigen::VectorXd> points;
    for (const Probe& p : probes) points.push_back(moved(x, p.column, p.step));
    std::vector<Evaluation> got = model.evaluate(points);
    out.calls += static_cast<long>(points.size());
    const auto good = [&](const Evaluation& e) {
        return e.ok() && static_cast<Eigen::Index>(e.residuals.size()) == r.size();
    };
    // A failed forward point gets one more try on the other side, where the
    // box allows; all such tries go in one batch.
    std::vector<size_t> retried;
    std::vector<Eigen::VectorXd> again;
    for (size_t i = 0; i < probes.size(); ++i) {
        const Eigen::Index j = probes[i].column;
        const bool paired = (i + 1 < probes.size() && probes[i + 1].column == j) ||
                            (i > 0 && probes[i - 1].column == j);
        if (good(got[i]) || paired) continue;
        if (!inside(x[j] - probes[i].step, j, box)) continue;
        probes[i].step = -probes[i].step;
        retried.push_back(i);
        again.push_back(moved(x, j, probes[i].step));
    }
    if (!again.empty()) {
        std::vector<Evaluation> second = model.evaluate(again);
        out.calls += static_cast<long>(again.size());
        for (size_t k = 0; k < retried.size(); ++k) got[retried[k]] = second[k];
    }
    const auto residuals = [](const Evaluation& e) {
        return Eigen::Map<const Eigen::VectorXd>(e.residuals.data(),
                                                 static_cast<Eigen::Index>(e.residuals.size()));
    };
    for (size_t i = 0; i < probes.size(); ++i) {
        const Eigen::Index j = probes[i].column;
        const bool pair_first = i + 1 < probes.size() && probes[i + 1].column == j;
        if (pair_first) {
            const Evaluation& a = got[i];
            const Evaluation& b = got[i + 1];
            if (good(a) && good(b)) {
                set_column(out, j, residuals(a) - residuals(b),
                           seen.step(j, probes[i].step) - seen.step(j, probes[i + 1].step));
            } else if (good(a) || good(b)) {
                const size_t k = good(a) ? i : i + 1;
                set_column(out, j, residuals(got[k]) - r, seen.step(j, probes[k].step));
            } else {
                out.failure = failure_of(a);
                out.failed_parameter = j;
            }
            ++i;
            if (!out.failure.empty()) break;
            continue;
        }
        if (good(got[i])) {
            set_column(out, j, residuals(got[i]) - r, seen.step(j, probes[i].step));
        } else {
            out.failure = failure_of(got[i]);
            out.failed_parameter = j;
        }
        if (!out.failure.empty()) break;
    }
    if (out.failure.empty()) widen_blind_columns(model, x, r, box, h, seen, out);
    if (out.failure.empty()) model.exact_rows(out.J);
    return out;
}

namespace {

// Euclid's algorithm on numbers that are whole multiples of a unit up to
// the arithmetic's rounding: the unit once a remainder is a millionth of
// the divisor or less, which numbers that share none come to by chance
// about once in a million steps; 0 once the divisor falls below floor.
double common_unit(double a, double b, double floor) {
    while (b > 1e-6 * a) {
        if (a <= floor) return 0;
        const double rest = std::fmod(a, b);
        a = b;
        b = std::fmin(rest, b - rest);
    }
    return a;
}

}  // namespace

void Rounding::add(const Eigen::MatrixXd& changes) {
    const Eigen::Index m = changes.rows();
    if (unit_.size() != m) {
        unit_ = Eigen::VectorXd::Zero(m);
        seen_ = Eigen::VectorXi::Zero(m);
    }
    for (Eigen::Index i = 0; i < m; ++i)
        for (Eigen::Index j = 0; j < changes.cols(); ++j) {
            const double c = std::fabs(changes(i, j));
            if (!(c > 0) || !std::isfinite(c) || unit_[i] < 0) continue;
            ++seen_[i];
            if (unit_[i] == 0) {
                unit_[i] = c;
                continue;
            }
            // The floor lies below the unit of a model that prints up to
            // ten digits and far above the arithmetic's rounding of a
            // difference of printed values (some 1e-12 of a column's change),
            // both relative to the smaller change: a long trial step's is
            // many units.
            const double larger = std::fmax(unit_[i], c), smaller = std::fmin(unit_[i], c);
            unit_[i] = common_unit(larger, smaller, 1e-7 * smaller);
            if (unit_[i] == 0) unit_[i] = -1;
        }
}

Eigen::VectorXd Rounding::units() const {
    Eigen::VectorXd u = Eigen::VectorXd::Zero(unit_.size());
    for (Eigen::Index i = 0; i < u.size(); ++i)
        if (seen_[i] >= 2 && unit_[i] > 0) u[i] = unit_[i];
    return u;
}

double rounding_share(const Eigen::VectorXd& units, const Eigen::VectorXd& change) {
    const double u = units.norm();
    if (u == 0) return 0;
    const double c = change.norm();
    return c > 0 ? u / c : std::numeric_limits<double>::infinity();
}

}  // namespace evolvo::fit
