#include "fit/levenberg_marquardt.h"

#include <cmath>
#include <limits>

#include "fit/report.h"
#include "fit/step_bound.h"

namespace evolvo::fit {

namespace {

Eigen::VectorXd as_vector(const Evaluation& e) {
    return Eigen::Map<const Eigen::VectorXd>(e.residuals.data(),
                                             static_cast<Eigen::Index>(e.residuals.size()));
}

// Ends the fit with e; false, for the caller to return.
bool end(Solution& s, Ending e) {
    s.ending = e;
    s.rule = rule_of(e);
    return false;
}

// The residuals at one point; false when the model failed there.
bool residuals_at(Model& model, const Eigen::VectorXd& x, Solution& s, Eigen::VectorXd& r,
                  std::string& failure) {
    const std::vector<Evaluation> e = model.evaluate({x});
    ++s.calls;
    if (!e.front().ok()) {
        failure = e.front().failure;
        return false;
    }
    r = as_vector(e.front());
    return true;
}

bool signalled(Model& model, Solution& s) {
    s.signal = model.stop_signal();
    if (s.signal == 0) return false;
    end(s, Ending::signal);
    return true;
}

// The Jacobian at s.x into s.J; false (with the ending in s) when there is
// none.
bool jacobian_at(Model& model, const Box& box, const SolverSettings& st, Solution& s) {
    JacobianResult j = jacobian(model, s.x, s.r, box, st.diff_step, st.central);
    s.calls += j.calls;
    if (signalled(model, s)) return false;
    if (!j.failure.empty()) {
        s.failure = j.failure;
        s.failed_parameter = j.failed_parameter;
        return end(s, Ending::jacobian_failed);
    }
    s.J = std::move(j.J);
    return true;
}

// The start's residuals and Jacobian; false (with the ending in s) when
// there are none.
bool begin(Model& model, const Eigen::VectorXd& start, const Box& box, const SolverSettings& st,
           Solution& s) {
    s.x = into_box(start, box);
    // A signal comes first: the runs it ended failed because of it.
    std::string failure;
    const bool ok = residuals_at(model, s.x, s, s.r, failure);
    if (signalled(model, s)) return false;
    if (!ok) {
        s.failure = failure;
        return end(s, Ending::start_failed);
    }
    s.sse = s.r.squaredNorm();
    if (!std::isfinite(s.sse)) return end(s, Ending::sum_not_finite);
    return jacobian_at(model, box, st, s);
}

// Free: not fixed by equal bounds, and not at a bound the gradient pushes
// against (the descent direction -g would leave the box there).
std::vector<Eigen::Index> free_parameters(const Eigen::VectorXd& x, const Eigen::VectorXd& g,
                                          const Box& box) {
    std::vector<Eigen::Index> f;
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        if (!(box.lower[j] < box.upper[j])) continue;
        if (x[j] <= box.lower[j] && g[j] > 0) continue;
        if (x[j] >= box.upper[j] && g[j] < 0) continue;
        f.push_back(j);
    }
    return f;
}

// The tests before a step is tried: true when the fit goes on.
bool worth_a_step(const Solution& s, const Eigen::MatrixXd& A, const Eigen::VectorXd& g,
                  const std::vector<Eigen::Index>& free, const SolverSettings& st, Ending& e) {
    // First: with numbers that overflowed, the gradient's test would hold
    // for a false reason.
    if (!normal_equations_finite(A, g))
        e = Ending::normal_not_finite;
    else if (s.sse == 0)
        e = Ending::residuals_zero;
    else if (free.empty())
        e = Ending::none_free;
    else if (gradient_cosine(s.J, s.r, g, free) <= st.gtol)
        e = Ending::gradient;
    else
        return true;
    return false;
}

// One iteration: damped steps from s.x until one is kept and its Jacobian
// had; false (with the ending in s) when the fit ends.
bool iterate(Model& model, const Box& box, const SolverSettings& st, Damping& damping,
             StepBound& bound, Solution& s) {
    const Eigen::Index n = s.x.size();
    const long columns = st.central ? 2 * n : n;
    const Eigen::MatrixXd A = s.J.transpose() * s.J;
    const Eigen::VectorXd g = s.J.transpose() * s.r;
    damping.scale_by(A);
    const std::vector<Eigen::Index> free = free_parameters(s.x, g, box);
    Ending ending{};
    if (!worth_a_step(s, A, g, free, st, ending)) return end(s, ending);
    ++s.iterations;
    for (;;) {
        const Eigen::VectorXd d = bound.apply(damping.step(A, g, free, n), s.x, box);
        const Eigen::VectorXd trial = into_box(s.x + d, box);
        const Eigen::VectorXd p = trial - s.x;
        if (damping.exhausted()) return end(s, Ending::no_lower_step);
        if (step_is_small(p, s.x, st.xtol)) return end(s, Ending::step);
        // Room for the trial and the Jacobian behind it, so that the fit
        // always ends at a point whose error bars can be had.
        if (s.calls + 1 + columns > st.max_evaluations) return end(s, Ending::budget);
        Eigen::VectorXd r;
        std::string failure;
        const bool ok = residuals_at(model, trial, s, r, failure) && r.size() == s.r.size();
        if (signalled(model, s)) return false;
        const double sse = ok ? r.squaredNorm() : std::numeric_limits<double>::infinity();
        const double predicted = -(2 * g.dot(p) + p.dot(A * p));
        const double actual = s.sse - sse;
        const double rho = predicted > 0 ? actual / predicted : -1;
        if (!(ok && actual > 0 && rho > 1e-4)) {
            // A failed run counts as a step that went too far: a shorter one
            // is tried, never its value.
            damping.rejected();
            bound.rejected();
            continue;
        }
        const double before = s.sse;
        const Eigen::VectorXd from = s.x;
        s.x = trial;
        s.r = r;
        s.sse = sse;
        damping.accepted(rho);
        bound.accepted(rho);
        if (!jacobian_at(model, box, st, s)) {
            if (s.rule == StopRule::model_failed) s.J.resize(0, 0);
            return false;
        }
        if (reduction_is_small(actual, before, st.ftol)) return end(s, Ending::sum_of_squares);
        if (step_is_small(p, from, st.xtol)) return end(s, Ending::step);
        return true;
    }
}

// The estimate as the model read it, a value its template can write: the
// residuals and the Jacobian were had there.
Solution worded(Model& model, Solution s, const SolverSettings& st) {
    if (s.x.size() > 0) s.x = model.as_written(s.x).value;
    s.why = stop_text(s, st);
    return s;
}

}  // namespace

Eigen::VectorXd into_box(const Eigen::VectorXd& x, const Box& box) {
    return x.cwiseMax(box.lower).cwiseMin(box.upper);
}

Solution evaluate_at(Model& model, const Eigen::VectorXd& start, const Box& box,
                     const SolverSettings& settings) {
    Solution s;
    if (begin(model, start, box, settings, s))
        end(s, Ending::start_only);
    else if (s.rule != StopRule::signal)
        s.J.resize(0, 0);
    return worded(model, s, settings);
}

Solution solve(Model& model, const Eigen::VectorXd& start, const Box& box,
               const SolverSettings& settings) {
    Solution s;
    if (!begin(model, start, box, settings, s)) return worded(model, s, settings);
    Damping damping(settings.damping);
    StepBound bound(settings.step_bound);
    while (iterate(model, box, settings, damping, bound, s)) {
    }
    return worded(model, s, settings);
}

}  // namespace evolvo::fit
