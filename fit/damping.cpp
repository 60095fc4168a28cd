/*
 * Solves the damped normal equations over the free parameters and moves λ by how each step fared.
 * scale_by must come before step, which reads the D_ it fills. accepted and rejected set the λ
 * that the next step uses.
 */
#include "fit/damping.h"

#include <Eigen/Cholesky>
#include <Eigen/SVD>
#include <cmath>

namespace evolvo::fit {

Damping::Damping(const DampingOptions& options) : options_(options), lambda_(options.initial) {}

void Damping::scale_by(const Eigen::MatrixXd& A) {
    const Eigen::Index n = A.rows();
    if (D_.size() != n) D_ = Eigen::VectorXd::Zero(n);
    for (Eigen::Index j = 0; j < n; ++j) D_[j] = std::fmax(D_[j], A(j, j));
    const double Dmax = D_.maxCoeff();
    // A zero column borrows the largest scale, so its damping is not zero; the running maximum
    // then keeps that value as a floor.
    for (Eigen::Index j = 0; j < n; ++j)
        if (D_[j] <= 0) D_[j] = Dmax > 0 ? Dmax : 1.0;
}

// Cholesky, and the pseudo-inverse where that fails (a damping that
// underflowed).
Eigen::VectorXd Damping::step(const Eigen::MatrixXd& A, const Eigen::VectorXd& g,
                              const std::vector<Eigen::Index>& free, Eigen::Index n) const {
    const Eigen::Index k = static_cast<Eigen::Index>(free.size());
    Eigen::MatrixXd M(k, k);
    Eigen::VectorXd b(k);
    for (Eigen::Index a = 0; a < k; ++a) {
        b[a] = -g[free[a]];
        for (Eigen::Index c = 0; c < k; ++c) M(a, c) = A(free[a], free[c]);
        M(a, a) += lambda_ * D_[free[a]];
    }
    // The decompositions are no use on numbers that overflowed, and the SVD
    // would not come back from them.
    if (!M.allFinite() || !b.allFinite()) return Eigen::VectorXd::Zero(n);
    Eigen::VectorXd d;
    Eigen::LDLT<Eigen::MatrixXd> ldlt(M);
    if (ldlt.info() == Eigen::Success && ldlt.isPositive()) d = ldlt.solve(b);
    // d is still empty here when the factorization was refused.
    if (d.size() != k || !d.allFinite())
        d = M.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(b);
    Eigen::VectorXd full = Eigen::VectorXd::Zero(n);
    for (Eigen::Index a = 0; a < k; ++a) full[free[a]] = d.allFinite() ? d[a] : 0.0;
    return full;
}

void Damping::accepted(double rho) {
    // rho = 1 divides λ by 3, rho = 0.5 leaves it, and a kept step with rho near 0 nearly doubles
    // it.
    lambda_ *= std::fmax(1.0 / 3, 1 - std::pow(2 * rho - 1, 3));
    nu_ = 2;
}

void Damping::rejected() {
    lambda_ *= nu_;
    // By default a run of rejections multiplies λ by 2, 4, 8, 8.
    nu_ = std::fmin(2 * nu_, options_.largest_growth);
}

// The finiteness test catches NaN, which compares false with any limit.
bool Damping::exhausted() const { return !std::isfinite(lambda_) || lambda_ > options_.largest; }

}  // namespace evolvo::fit
