#include "fit/levenberg_marquardt.h"

#include <cmath>
#include <limits>
#include <optional>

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

// How the columns are taken: each one's widening of the difference step
// (1: forward, as asked; above 1: that many times the step, central), and
// what the last Jacobian's changes say of the model's printed digits.
struct Differences {
    Eigen::VectorXd widen;
    Eigen::MatrixXd changes;
    Rounding rounding;
};

// The columns of j into s and diff where take[k] says so (all when empty).
void merge_columns(JacobianResult& j, const std::vector<bool>& take, Solution& s,
                   Differences& diff) {
    diff.rounding.add(j.changes);
    if (take.empty()) {
        s.J = std::move(j.J);
        diff.changes = std::move(j.changes);
    } else {
        for (size_t k = 0; k < take.size(); ++k) {
            if (!take[k]) continue;
            const auto c = static_cast<Eigen::Index>(k);
            s.J.col(c) = j.J.col(c);
            diff.changes.col(c) = j.changes.col(c);
        }
    }
}

// The Jacobian at s.x into s.J, or only the columns take names; false
// (with the ending in s) when there is none.
bool jacobian_at(Model& model, const Box& box, const SolverSettings& st, Differences& diff,
                 Solution& s, const std::vector<bool>& take = {}) {
    Box only = box;
    for (size_t k = 0; k < take.size(); ++k)
        if (!take[k])
            only.lower[static_cast<Eigen::Index>(k)] = only.upper[static_cast<Eigen::Index>(k)];
    JacobianResult j =
        jacobian(model, s.x, s.r, take.empty() ? box : only, st.diff_step, st.central, diff.widen);
    s.calls += j.calls;
    if (signalled(model, s)) return false;
    if (!j.failure.empty()) {
        s.failure = j.failure;
        s.failed_parameter = j.failed_parameter;
        return end(s, Ending::jacobian_failed);
    }
    merge_columns(j, take, s, diff);
    return true;
}

constexpr double doubtful_share = 0.01, widest = 100;

enum class Retaken { none, taken, ended };

// Widens each free column whose change the printed digits could account
// for by more than doubtful_share (every free column: all), up to widest
// times the step, and takes those columns again at s.x; ended when the
// Jacobian failed (the ending in s).
Retaken refined(Model& model, const Box& box, const SolverSettings& st, Differences& diff,
                const std::vector<Eigen::Index>& free, Solution& s, bool all = false) {
    std::vector<bool> take(static_cast<size_t>(s.x.size()), false);
    const Eigen::VectorXd units = diff.rounding.units();
    bool any = false;
    for (Eigen::Index j : free) {
        if (diff.widen[j] >= widest) continue;
        if (!all && !(rounding_share(units, diff.changes.col(j)) > doubtful_share)) continue;
        diff.widen[j] *= 10;
        take[static_cast<size_t>(j)] = any = true;
    }
    if (!any) return Retaken::none;
    return jacobian_at(model, box, st, diff, s, take) ? Retaken::taken : Retaken::ended;
}

// The start's residuals and Jacobian; false (with the ending in s) when
// there are none.
bool begin(Model& model, const Eigen::VectorXd& start, const Box& box, const SolverSettings& st,
           Differences& diff, Solution& s) {
    s.x = into_box(start, box);
    diff.widen = Eigen::VectorXd::Ones(s.x.size());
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
    return jacobian_at(model, box, st, diff, s);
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

// The model runs of one Jacobian: a widened column is taken centrally.
long columns_of(const SolverSettings& st, const Differences& diff) {
    long runs = 0;
    for (Eigen::Index j = 0; j < diff.widen.size(); ++j)
        runs += st.central || diff.widen[j] > 1 ? 2 : 1;
    return runs;
}

// The strategy's state from one iteration to the next.
struct Loop {
    Damping damping;
    StepBound bound;
    Differences diff;
    bool updated = false;  // s.J is a rank-one update, not an estimate
    // An ending was near on an update: the next kept step is followed by
    // an estimate, so that the ending can come on one.
    bool estimate_next = false;
};

// Broyden's rank-one update of J for the step p that changed the residuals
// by y: the least change of J that maps p to y.
void update_jacobian(Eigen::MatrixXd& J, const Eigen::VectorXd& y, const Eigen::VectorXd& p) {
    const double pp = p.squaredNorm();
    if (pp > 0) J += (y - J * p) * p.transpose() / pp;
}

// Where s.J is an update, the fit neither ends nor gives up a step on it:
// the Jacobian is estimated at s.x and the iteration runs again (true);
// else it ends with e (false). An update that stops giving progress is
// replaced so, and the error bars always come from an estimate.
bool finish(Model& model, const Box& box, const SolverSettings& st, Loop& loop, Solution& s,
            Ending e) {
    if (!loop.updated) return end(s, e);
    loop.updated = false;
    loop.estimate_next = true;
    if (jacobian_at(model, box, st, loop.diff, s)) return true;
    if (s.rule == StopRule::model_failed) s.J.resize(0, 0);
    return false;
}

// A step's trial run and how it went.
struct Trial {
    Eigen::VectorXd r;
    double sse = 0, rho = -1, actual = 0;
    bool kept = false;
};

// Runs the model at x + p; false when a signal ended the fit.
bool try_step(Model& model, const Eigen::VectorXd& trial, double predicted, Solution& s,
              Rounding& rounding, Trial& t) {
    std::string failure;
    const bool ok = residuals_at(model, trial, s, t.r, failure) && t.r.size() == s.r.size();
    if (signalled(model, s)) return false;
    if (ok) rounding.add(t.r - s.r);
    t.sse = ok ? t.r.squaredNorm() : std::numeric_limits<double>::infinity();
    t.actual = s.sse - t.sse;
    t.rho = predicted > 0 ? t.actual / predicted : -1;
    // A failed run counts as a step that went too far: a shorter one is
    // tried, never its value.
    t.kept = ok && t.actual > 0 && t.rho > 1e-4;
    return true;
}

// Moves s to the kept trial and takes the Jacobian there; false (with the
// ending in s) when the fit ends.
bool accept(Model& model, const Box& box, const SolverSettings& st, Loop& loop,
            const Eigen::VectorXd& trial, Trial& t, Solution& s) {
    const double before = s.sse;
    const Eigen::VectorXd from = s.x, p = trial - s.x, r_before = s.r;
    s.x = trial;
    s.r = std::move(t.r);
    s.sse = t.sse;
    loop.damping.accepted(t.rho);
    loop.bound.accepted(t.rho);
    if (st.broyden && !loop.estimate_next) {
        update_jacobian(s.J, s.r - r_before, p);
        loop.updated = true;
    } else if (!jacobian_at(model, box, st, loop.diff, s)) {
        if (s.rule == StopRule::model_failed) s.J.resize(0, 0);
        return false;
    }
    if (reduction_is_small(t.actual, before, st.ftol))
        return finish(model, box, st, loop, s, Ending::sum_of_squares);
    if (step_is_small(p, from, st.xtol)) return finish(model, box, st, loop, s, Ending::step);
    loop.estimate_next = false;
    return true;
}

// The model's printed digits are known to blur the columns: their units
// showed, or a column was widened for them.
bool blurred(const Differences& diff) {
    return diff.rounding.units().squaredNorm() > 0 || diff.widen.maxCoeff() > 1;
}

// A rejected step near a stationary point (its promise a small share of
// the sum) that raised the sum by more than it promised to lower it: on a
// smooth model a step that short errs by less than its promise, so the rise
// is the model's noise. Two such in a row, the second shorter, end the fit
// rather than walk the step down to nothing.
bool raised_by_noise(const Trial& t, double predicted, double sse) {
    constexpr double near_share = 1e-4;
    return predicted > 0 && predicted <= near_share * sse && t.rho < -1;
}

// Why no shorter step is tried after the rejected trial t, if none is
// (the promise and the rise in s): a shorter step promises less still, so
// below the tolerance the search would spend its runs on falls that do not
// count; and the second rise in a row by noise (noisy counts them).
std::optional<Ending> no_shorter_step(const Trial& t, double predicted, const SolverSettings& st,
                                      int& noisy, Solution& s) {
    s.promised = predicted;
    s.noise = -t.actual;
    if (predicted <= st.ftol * s.sse) return Ending::promise_small;
    noisy = raised_by_noise(t, predicted, s.sse) ? noisy + 1 : 0;
    if (noisy >= 2) return Ending::noise_rise;
    return std::nullopt;
}

// Why the step p is not run, if it is not: the damping grew past use, the
// step is too short to tell, it promises less than the noise (hidden), or
// the runs left do not hold it and the Jacobian behind it, so that the fit
// always ends at a point whose error bars can be had.
std::optional<Ending> no_run(const Loop& loop, const Solution& s, const SolverSettings& st,
                             const Eigen::VectorXd& p, bool hidden) {
    if (loop.damping.exhausted()) return Ending::no_lower_step;
    if (step_is_small(p, s.x, st.xtol)) return Ending::step;
    if (hidden) return Ending::noise_floor;
    if (s.calls + 1 + columns_of(st, loop.diff) > st.max_evaluations) return Ending::budget;
    return std::nullopt;
}

// What an iteration holds while its damped steps are tried: the normal
// equations at s.x, the parameters free there, the damping and the step's
// bound it began with (to begin again from), and the sum's noise that the
// model's printed digits account for.
struct Iteration {
    Eigen::MatrixXd A;
    Eigen::VectorXd g;
    std::vector<Eigen::Index> free;
    Damping damping;
    StepBound bound;
    double noise = 0;
    int rejections = 0;
    int noisy = 0;  // rejections in a row that the model's noise explains
};

// A damped step from s.x, cut to the box, and the fall in the sum of
// squares the normal equations promise for it.
struct Step {
    Eigen::VectorXd trial, p;
    double predicted = 0;
};

Step damped_step(const Iteration& it, Loop& loop, const Box& box, const Eigen::VectorXd& x) {
    Step step;
    const Eigen::VectorXd d =
        loop.bound.apply(loop.damping.step(it.A, it.g, it.free, x.size()), x, box);
    step.trial = into_box(x + d, box);
    step.p = step.trial - x;
    step.predicted = -(2 * it.g.dot(step.p) + step.p.dot(it.A * step.p));
    return step;
}

// The Jacobian's columns taken anew: the iteration starts again from them,
// with the damping it began with. Whether the iteration ends there, and
// how (true: it goes on), where the columns were taken.
std::optional<bool> taken_again(Model& model, const Box& box, const SolverSettings& st, Loop& loop,
                                const Iteration& it, Solution& s, bool all = false) {
    const Retaken r = refined(model, box, st, loop.diff, it.free, s, all);
    if (r == Retaken::none) return std::nullopt;
    if (r == Retaken::taken) {
        loop.damping = it.damping;
        loop.bound = it.bound;
    }
    return r == Retaken::taken;
}

// Before the step is run: where it hides in the noise, or no shorter one
// is left after a rejection, the doubtful columns are taken again first;
// then the reasons not to run it. None: the step is run.
std::optional<bool> before_run(Model& model, const Box& box, const SolverSettings& st, Loop& loop,
                               const Iteration& it, const Step& step, Solution& s) {
    const bool stuck = loop.damping.exhausted() || step_is_small(step.p, s.x, st.xtol);
    const bool hidden = it.noise > 0 && step.predicted <= it.noise;
    if (hidden || (stuck && it.rejections > 0)) {
        if (const std::optional<bool> r = taken_again(model, box, st, loop, it, s)) return r;
    }
    const std::optional<Ending> e = no_run(loop, s, st, step.p, hidden);
    if (!e) return std::nullopt;
    s.promised = step.predicted;
    s.noise = it.noise;
    return finish(model, box, st, loop, s, *e);
}

// A step rejected on an updated Jacobian says no more than that the update
// has gone stale: an estimate takes its place, and the steps begin again
// from the damping the iteration began with.
bool estimate_for_update(Model& model, const Box& box, const SolverSettings& st, Loop& loop,
                         const Iteration& it, Solution& s) {
    loop.damping = it.damping;
    loop.bound = it.bound;
    const bool near = loop.estimate_next;
    const bool go_on = finish(model, box, st, loop, s, Ending::step);
    loop.estimate_next = near;  // an update that failed is no sign of an end
    return go_on;
}

// After a rejected step: whether the iteration ends there, and how. None:
// a shorter step is tried.
std::optional<bool> after_rejection(Model& model, const Box& box, const SolverSettings& st,
                                    Loop& loop, Iteration& it, const Step& step, const Trial& t,
                                    Solution& s) {
    if (loop.updated) return estimate_for_update(model, box, st, loop, it, s);
    if (const std::optional<bool> r = taken_again(model, box, st, loop, it, s)) return r;
    const std::optional<Ending> e = no_shorter_step(t, step.predicted, st, it.noisy, s);
    if (!e) return std::nullopt;
    // Where the printed digits are known to blur the columns, wider central
    // differences may yet find a way down from the noise.
    if (*e == Ending::noise_rise && blurred(loop.diff)) {
        if (const std::optional<bool> r = taken_again(model, box, st, loop, it, s, true)) return r;
    }
    return finish(model, box, st, loop, s, *e);
}

// One iteration: damped steps from s.x until one is kept and its Jacobian
// had; false (with the ending in s) when the fit ends. Where the model's
// printed digits make a column doubtful, a rejected step, or an ending
// for want of a step, first takes those columns again with wider steps.
bool iterate(Model& model, const Box& box, const SolverSettings& st, Loop& loop, Solution& s) {
    Eigen::MatrixXd A = s.J.transpose() * s.J;
    Eigen::VectorXd g = s.J.transpose() * s.r;
    loop.damping.scale_by(A);
    std::vector<Eigen::Index> free = free_parameters(s.x, g, box);
    Ending ending{};
    if (!worth_a_step(s, A, g, free, st, ending)) return finish(model, box, st, loop, s, ending);
    ++s.iterations;
    Iteration it{std::move(A), std::move(g), std::move(free),
                 loop.damping, loop.bound,   sum_noise(s.r, loop.diff.rounding.units())};
    for (;; ++it.rejections) {
        const Step step = damped_step(it, loop, box, s.x);
        if (const std::optional<bool> r = before_run(model, box, st, loop, it, step, s)) return *r;
        Trial t;
        if (!try_step(model, step.trial, step.predicted, s, loop.diff.rounding, t)) return false;
        if (t.kept) return accept(model, box, st, loop, step.trial, t, s);
        if (const std::optional<bool> r = after_rejection(model, box, st, loop, it, step, t, s))
            return *r;
        loop.damping.rejected();
        loop.bound.rejected();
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
    Differences diff;
    if (begin(model, start, box, settings, diff, s))
        end(s, Ending::start_only);
    else if (s.rule != StopRule::signal)
        s.J.resize(0, 0);
    return worded(model, s, settings);
}

Solution solve(Model& model, const Eigen::VectorXd& start, const Box& box,
               const SolverSettings& settings) {
    Solution s;
    Loop loop{Damping(settings.damping), StepBound(settings.step_bound), {}};
    if (!begin(model, start, box, settings, loop.diff, s)) return worded(model, s, settings);
    while (iterate(model, box, settings, loop, s)) {
    }
    return worded(model, s, settings);
}

}  // namespace evolvo::fit
