#include "fit/uncertainty.h"

#include <Eigen/SVD>
#include <cmath>
#include <limits>

#include "fit/statistics.h"

namespace evolvo::fit {

namespace {

// The pair that J's direction of least effect v (in scaled columns) lies in,
// when at least 99% of it lies in the plane of two parameters and each has
// a tenth of it; free maps v's entries to parameters.
bool confounded_pair(const Eigen::VectorXd& v, const Eigen::VectorXd& scale,
                     const std::vector<Eigen::Index>& free, Confounded& c) {
    if (v.size() < 2) return false;
    Eigen::Index a = 0, b = 1;
    if (std::fabs(v[b]) > std::fabs(v[a])) std::swap(a, b);
    for (Eigen::Index j = 2; j < v.size(); ++j) {
        if (std::fabs(v[j]) > std::fabs(v[a])) {
            b = a;
            a = j;
        } else if (std::fabs(v[j]) > std::fabs(v[b])) {
            b = j;
        }
    }
    const double share = (v[a] * v[a] + v[b] * v[b]) / v.squaredNorm();
    if (!(share >= 0.99) || std::fabs(v[b]) < 0.1 || !(scale[a] > 0 && scale[b] > 0)) return false;
    if (free[a] > free[b]) std::swap(a, b);
    // J_a δa + J_b δb vanishes along (v_a/s_a, v_b/s_b), so only
    // δa - (v_a/s_a)/(v_b/s_b) δb is seen.
    c = {free[a], free[b], -(v[a] / scale[a]) / (v[b] / scale[b])};
    return true;
}

}  // namespace

Uncertainty uncertainty(const Eigen::VectorXd& x, const Eigen::MatrixXd& J,
                        const Eigen::VectorXd& r, const Box& box, double singular_limit,
                        bool absolute) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Eigen::Index n = x.size();
    Uncertainty u;
    u.residuals = static_cast<long>(r.size());
    u.sse = r.squaredNorm();
    u.covariance = Eigen::MatrixXd::Constant(n, n, nan);
    u.correlation = Eigen::MatrixXd::Constant(n, n, nan);
    u.standard_error = Eigen::VectorXd::Constant(n, nan);
    std::vector<Eigen::Index> free;
    for (Eigen::Index j = 0; j < n; ++j) {
        Standing s = Standing::free;
        if (!(box.lower[j] < box.upper[j]))
            s = Standing::fixed;
        else if (x[j] <= box.lower[j])
            s = Standing::at_lower;
        else if (x[j] >= box.upper[j])
            s = Standing::at_upper;
        u.standing.push_back(s);
        if (s == Standing::free) free.push_back(j);
    }
    u.free = static_cast<long>(free.size());
    u.degrees_of_freedom = u.residuals - u.free;
    u.s2 = u.degrees_of_freedom > 0 ? u.sse / static_cast<double>(u.degrees_of_freedom) : nan;
    u.absolute = absolute;
    u.p_value = u.degrees_of_freedom > 0
                    ? chi2_upper_tail(u.sse, static_cast<double>(u.degrees_of_freedom))
                    : nan;
    if (free.empty()) {
        u.why_not = "no parameter is free of its bounds";
        u.label = "none";
        return u;
    }
    if (J.rows() != r.size() || J.cols() != n) {
        u.why_not = "there is no Jacobian at the last point";
        u.label = "none (no Jacobian)";
        return u;
    }
    if (u.degrees_of_freedom <= 0) {
        u.why_not = "no degree of freedom is left (" + std::to_string(u.residuals) +
                    " residuals for " + std::to_string(u.free) + " free parameters)";
        u.label = "none (no degree of freedom)";
        return u;
    }
    if (!J.allFinite() || !r.allFinite()) {
        u.why_not = "the Jacobian or the residuals at the last point are not finite numbers";
        u.label = "none (not finite)";
        return u;
    }
    const Eigen::Index k = static_cast<Eigen::Index>(free.size());
    // Scaled to columns of length 1, so that the test of singularity does not
    // depend on the parameters' units.
    Eigen::MatrixXd Jf(J.rows(), k);
    Eigen::VectorXd scale(k);
    for (Eigen::Index a = 0; a < k; ++a) {
        scale[a] = J.col(free[a]).norm();
        Jf.col(a) = scale[a] > 0 ? Eigen::VectorXd(J.col(free[a]) / scale[a])
                                 : Eigen::VectorXd::Zero(J.rows());
    }
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(Jf, Eigen::ComputeThinV);
    const Eigen::VectorXd& sv = svd.singularValues();
    u.condition = sv[0] > 0 ? sv[k - 1] / sv[0] : 0;
    Confounded pair;
    const bool paired = confounded_pair(svd.matrixV().col(k - 1), scale, free, pair);
    if (scale.minCoeff() == 0 || !(u.condition > singular_limit)) {
        if (paired) u.confounded.push_back(pair);
        u.why_not = "J^T J is singular: the data do not tell the free parameters apart";
        u.label = "singular";
        return u;
    }
    // (JᵀJ)⁻¹ = S⁻¹ V Σ⁻² Vᵀ S⁻¹ for J = U Σ Vᵀ S: no normal matrix is formed,
    // whose condition would be the square of J's.
    const Eigen::MatrixXd& V = svd.matrixV();
    const Eigen::MatrixXd inner = V * sv.cwiseInverse().cwiseAbs2().asDiagonal() * V.transpose();
    for (Eigen::Index a = 0; a < k; ++a)
        for (Eigen::Index c = 0; c < k; ++c)
            u.covariance(free[a], free[c]) =
                (absolute ? 1 : u.s2) * inner(a, c) / (scale[a] * scale[c]);
    for (Eigen::Index a = 0; a < k; ++a)
        u.standard_error[free[a]] = std::sqrt(u.covariance(free[a], free[a]));
    for (Eigen::Index a = 0; a < k; ++a)
        for (Eigen::Index c = 0; c < k; ++c)
            u.correlation(free[a], free[c]) =
                u.covariance(free[a], free[c]) /
                (u.standard_error[free[a]] * u.standard_error[free[c]]);
    u.determined = true;
    if (paired && std::fabs(u.correlation(pair.a, pair.b)) > identifiable_limit)
        u.confounded.push_back(pair);
    return u;
}

}  // namespace evolvo::fit
