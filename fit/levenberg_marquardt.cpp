#include "fit/levenberg_marquardt.h"

#include <Eigen/Cholesky>
#include <Eigen/SVD>
#include <cmath>
#include <cstdio>
#include <limits>

namespace evolvo::fit {

namespace {

std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

Eigen::VectorXd as_vector(const Evaluation& e) {
    return Eigen::Map<const Eigen::VectorXd>(e.residuals.data(),
                                             static_cast<Eigen::Index>(e.residuals.size()));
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
    s.rule = StopRule::signal;
    s.why = "a signal (" + std::to_string(s.signal) + ") asked to end";
    return true;
}

// The start's residuals and Jacobian; false (with the reason in s) when
// there are none.
bool begin(Model& model, const Eigen::VectorXd& start, const Box& box, const SolverSettings& st,
           Solution& s) {
    s.x = into_box(start, box);
    // A signal comes first: the runs it ended failed because of it.
    std::string failure;
    const bool ok = residuals_at(model, s.x, s, s.r, failure);
    if (signalled(model, s)) return false;
    if (!ok) {
        s.why = "the model failed at the start point: " + failure;
        return false;
    }
    s.sse = s.r.squaredNorm();
    JacobianResult j = jacobian(model, s.x, s.r, box, st.diff_step, st.central);
    s.calls += j.calls;
    if (signalled(model, s)) return false;
    if (!j.failure.empty()) {
        s.why = "the model failed at the difference point of parameter " +
                std::to_string(j.failed_parameter + 1) + " and on its other side: " + j.failure;
        return false;
    }
    s.J = std::move(j.J);
    return true;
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

// The largest cosine between the residuals and a free parameter's column:
// 0 at a stationary point, whatever the units of parameters and residuals.
double gradient_cosine(const Solution& s, const Eigen::VectorXd& g,
                       const std::vector<Eigen::Index>& free) {
    const double rn = s.r.norm();
    double largest = 0;
    for (Eigen::Index j : free) {
        const double cn = s.J.col(j).norm();
        if (cn > 0 && rn > 0) largest = std::fmax(largest, std::fabs(g[j]) / (cn * rn));
    }
    return largest;
}

// The damped step for the free parameters: (A + lambda D) d = -g; Cholesky,
// and the pseudo-inverse where that fails (a damping that underflowed).
Eigen::VectorXd damped_step(const Eigen::MatrixXd& A, const Eigen::VectorXd& g,
                            const Eigen::VectorXd& D, double lambda,
                            const std::vector<Eigen::Index>& free, Eigen::Index n) {
    const Eigen::Index k = static_cast<Eigen::Index>(free.size());
    Eigen::MatrixXd M(k, k);
    Eigen::VectorXd b(k);
    for (Eigen::Index a = 0; a < k; ++a) {
        b[a] = -g[free[a]];
        for (Eigen::Index c = 0; c < k; ++c) M(a, c) = A(free[a], free[c]);
        M(a, a) += lambda * D[free[a]];
    }
    Eigen::VectorXd d;
    Eigen::LDLT<Eigen::MatrixXd> ldlt(M);
    if (ldlt.info() == Eigen::Success && ldlt.isPositive()) d = ldlt.solve(b);
    if (d.size() != k || !d.allFinite())
        d = M.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(b);
    Eigen::VectorXd full = Eigen::VectorXd::Zero(n);
    for (Eigen::Index a = 0; a < k; ++a) full[free[a]] = d.allFinite() ? d[a] : 0.0;
    return full;
}

}  // namespace

Eigen::VectorXd into_box(const Eigen::VectorXd& x, const Box& box) {
    return x.cwiseMax(box.lower).cwiseMin(box.upper);
}

Solution evaluate_at(Model& model, const Eigen::VectorXd& start, const Box& box,
                     const SolverSettings& settings) {
    Solution s;
    if (begin(model, start, box, settings, s)) {
        s.rule = StopRule::start_only;
        s.why = "only the Jacobian at the start was asked for";
    } else if (s.rule != StopRule::signal) {
        s.J.resize(0, 0);
    }
    return s;
}

Solution solve(Model& model, const Eigen::VectorXd& start, const Box& box,
               const SolverSettings& settings) {
    const SolverSettings& st = settings;
    Solution s;
    if (!begin(model, start, box, st, s)) return s;
    const Eigen::Index n = s.x.size();
    const long columns = st.central ? 2 * n : n;
    // The scale of each parameter: the largest diagonal of JᵀJ seen so far, so
    // that the damping does not vanish where a column shrinks on the way.
    Eigen::VectorXd D = Eigen::VectorXd::Zero(n);
    double lambda = 1e-3, nu = 2;
    for (;;) {
        const Eigen::MatrixXd A = s.J.transpose() * s.J;
        const Eigen::VectorXd g = s.J.transpose() * s.r;
        for (Eigen::Index j = 0; j < n; ++j) D[j] = std::fmax(D[j], A(j, j));
        const double Dmax = D.maxCoeff();
        for (Eigen::Index j = 0; j < n; ++j)
            if (D[j] <= 0) D[j] = Dmax > 0 ? Dmax : 1.0;
        const std::vector<Eigen::Index> free = free_parameters(s.x, g, box);
        if (s.sse == 0) {
            s.rule = StopRule::gradient;
            s.why = "the residuals are all 0";
            return s;
        }
        if (free.empty()) {
            s.rule = StopRule::gradient;
            s.why = "every parameter is fixed or at a bound that the gradient pushes against";
            return s;
        }
        if (gradient_cosine(s, g, free) <= st.gtol) {
            s.rule = StopRule::gradient;
            s.why = "the gradient fell below " + number(st.gtol) +
                    " (no free parameter lowers the sum of squares)";
            return s;
        }
        ++s.iterations;
        for (;;) {
            const Eigen::VectorXd trial =
                into_box(s.x + damped_step(A, g, D, lambda, free, n), box);
            const Eigen::VectorXd p = trial - s.x;
            if (p.norm() <= st.xtol * (st.xtol + s.x.norm()) || !std::isfinite(lambda) ||
                lambda > 1e300) {
                s.rule = StopRule::step;
                s.why = "the step fell below " + number(st.xtol) + " relative to the parameters";
                return s;
            }
            // Room for the trial and the Jacobian behind it, so that the
            // fit always ends at a point whose error bars can be had.
            if (s.calls + 1 + columns > st.max_evaluations) {
                s.rule = StopRule::budget;
                s.why = "the budget of " + std::to_string(st.max_evaluations) +
                        " model runs leaves no room for another step and its Jacobian";
                return s;
            }
            Eigen::VectorXd r;
            std::string failure;
            const bool ok = residuals_at(model, trial, s, r, failure) && r.size() == s.r.size();
            if (signalled(model, s)) return s;
            const double sse = ok ? r.squaredNorm() : std::numeric_limits<double>::infinity();
            const double predicted = -(2 * g.dot(p) + p.dot(A * p));
            const double actual = s.sse - sse;
            const double rho = predicted > 0 ? actual / predicted : -1;
            if (!(ok && actual > 0 && rho > 1e-4)) {
                // A failed run counts as a step that went too far: a shorter
                // one is tried, never its value.
                lambda *= nu;
                nu *= 2;
                continue;
            }
            const double before = s.sse;
            const double x_norm = s.x.norm();
            s.x = trial;
            s.r = r;
            s.sse = sse;
            lambda *= std::fmax(1.0 / 3, 1 - std::pow(2 * rho - 1, 3));
            nu = 2;
            JacobianResult j = jacobian(model, s.x, s.r, box, st.diff_step, st.central);
            s.calls += j.calls;
            if (signalled(model, s)) return s;
            if (!j.failure.empty()) {
                s.rule = StopRule::model_failed;
                s.J.resize(0, 0);
                s.why = "the model failed at the difference point of parameter " +
                        std::to_string(j.failed_parameter + 1) +
                        " and on its other side: " + j.failure;
                return s;
            }
            s.J = std::move(j.J);
            if (actual <= st.ftol * before) {
                s.rule = StopRule::sum_of_squares;
                s.why = "the sum of squares fell by less than " + number(st.ftol) +
                        " relative in the last step";
                return s;
            }
            if (p.norm() <= st.xtol * (st.xtol + x_norm)) {
                s.rule = StopRule::step;
                s.why = "the step fell below " + number(st.xtol) + " relative to the parameters";
                return s;
            }
            break;
        }
    }
}

}  // namespace evolvo::fit
