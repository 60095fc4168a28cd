// The Levenberg-Marquardt damping: the step for a damping λ and the rule by
// which λ follows the steps (Nielsen's: smaller after a step whose gain
// matched the linear model's promise, larger, faster and faster, after each
// one that did not).
#pragma once

#include <Eigen/Core>
#include <vector>

namespace evolvo::fit {

struct DampingOptions {
    double initial = 1e-3;   // λ at the start
    double largest = 1e300;  // beyond it no step is left to try
    // The largest factor by which one rejection raises λ: its growth doubles
    // with each rejection in a row up to this, so that a run of rejections
    // at a bad start does not leave a λ that takes many steps to come down.
    double largest_growth = 8;
};

class Damping {
public:
    explicit Damping(const DampingOptions& options = {});

    // Takes the scale of each parameter from the normal matrix A = JᵀJ: the
    // largest diagonal seen so far, so that the damping does not vanish where
    // a column shrinks on the way.
    void scale_by(const Eigen::MatrixXd& A);

    // The damped step for the free parameters, (A + λ D) d = -g, 0 elsewhere;
    // n the number of parameters.
    Eigen::VectorXd step(const Eigen::MatrixXd& A, const Eigen::VectorXd& g,
                         const std::vector<Eigen::Index>& free, Eigen::Index n) const;

    // rho: the actual reduction of the sum of squares over the predicted.
    void accepted(double rho);
    void rejected();
    // λ has grown past any use.
    bool exhausted() const;
    double lambda() const { return lambda_; }

private:
    DampingOptions options_;
    Eigen::VectorXd D_;
    double lambda_, nu_ = 2;
};

}  // namespace evolvo::fit
