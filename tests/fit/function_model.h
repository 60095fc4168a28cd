// A model that is a function of the parameters, for the solver's tests: it
// records every point and batch it is asked for, and can fail where the
// function says so or at chosen calls.
#pragma once

#include <Eigen/Core>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "fit/jacobian.h"
#include "fit/model.h"

namespace fit_test {

class FunctionModel : public evolvo::fit::Model {
public:
    using Function = std::function<std::optional<std::vector<double>>(const Eigen::VectorXd&)>;
    explicit FunctionModel(Function f) : f_(std::move(f)) {}

    std::vector<evolvo::fit::Evaluation> evaluate(
        const std::vector<Eigen::VectorXd>& points) override {
        batches.push_back(points.size());
        std::vector<evolvo::fit::Evaluation> out;
        for (const Eigen::VectorXd& p : points) {
            seen.push_back(p);
            const long call = static_cast<long>(seen.size());
            evolvo::fit::Evaluation e;
            const auto r = failing_calls.count(call) ? std::nullopt : f_(p);
            if (r)
                e.residuals = *r;
            else
                e.failure = "the command ended with exit status 1";
            out.push_back(e);
        }
        return out;
    }
    int stop_signal() override {
        return signal_after > 0 && static_cast<long>(seen.size()) >= signal_after ? 15 : 0;
    }

    std::vector<Eigen::VectorXd> seen;
    std::vector<size_t> batches;
    std::set<long> failing_calls;  // from 1
    long signal_after = 0;

private:
    Function f_;
};

// The straight line a + b t through four points whose least-squares answer
// is a = b = 1.1 with a sum of squares of 2.7 (worked by hand).
inline std::optional<std::vector<double>> line_residuals(const Eigen::VectorXd& p) {
    const double t[] = {0, 1, 2, 3}, y[] = {1, 3, 2, 5};
    std::vector<double> r;
    for (int i = 0; i < 4; ++i) r.push_back(p[0] + p[1] * t[i] - y[i]);
    return r;
}

inline evolvo::fit::Box box(std::vector<double> lower, std::vector<double> upper) {
    return {Eigen::Map<Eigen::VectorXd>(lower.data(), static_cast<Eigen::Index>(lower.size())),
            Eigen::Map<Eigen::VectorXd>(upper.data(), static_cast<Eigen::Index>(upper.size()))};
}

inline Eigen::VectorXd vec(std::vector<double> v) {
    return Eigen::Map<Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

}  // namespace fit_test
