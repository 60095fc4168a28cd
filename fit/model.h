// The model as the solver sees it: parameter sets in, residual vectors out.
// CoupledModel runs the user's program through the coupling's configuration;
// the tests put functions of their own behind the same interface.
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

#include "coupling/best_table.h"
#include "coupling/loop.h"
#include "fit/seam.h"

namespace evolvo::fit {

struct Evaluation {
    std::vector<double> residuals;
    std::string failure;  // empty: the residuals are good
    bool ok() const { return failure.empty(); }
};

// A point as the model reads it: each parameter as its placeholders write
// it, and one unit of the last digit written there (0: written in full).
struct Written {
    Eigen::VectorXd value, unit;
};

class Model {
public:
    virtual ~Model() = default;
    virtual Written as_written(const Eigen::VectorXd& x) {
        return {x, Eigen::VectorXd::Zero(x.size())};
    }
    // Evaluates every point, in one batch that may run side by side; the
    // results in the points' order.
    virtual std::vector<Evaluation> evaluate(const std::vector<Eigen::VectorXd>& points) = 0;
    // The number of a signal that asked the fit to end, 0 when none came.
    virtual int stop_signal() { return 0; }
    // The last rows of every residual vector whose derivatives are known
    // without a run (the priors'), and the writing of those derivatives over
    // a differenced Jacobian's; the others are left as they are.
    virtual Eigen::Index known_rows() const { return 0; }
    virtual void exact_rows(Eigen::MatrixXd& /*J*/) const {}
};

// The fit's own kept best table and the prefix of its evaluation directories
// in the configuration's work_dir, beside a search's "best" and numbered
// directories, which the fit leaves as they are.
inline constexpr const char* fit_best_dir = "fit-best";
inline constexpr const char* fit_dir_prefix = "fit-";

// The command line as run: the evaluation's number in EVOLVO_SIM_KENNZAHL
// (set in the shell, since the runs of a batch share this process's
// environment), and the command through the launcher when there is one.
std::string job_command(const std::string& command, long kennzahl, const std::string& launcher);

class CoupledModel : public Model {
public:
    CoupledModel(const coupling::Setup& setup, std::vector<std::string> names, Seam& seam, int jobs,
                 std::string launcher);
    std::vector<Evaluation> evaluate(const std::vector<Eigen::VectorXd>& points) override;
    int stop_signal() override { return seam_.stop_signal(); }
    Written as_written(const Eigen::VectorXd& x) override;
    Eigen::Index known_rows() const override {
        return static_cast<Eigen::Index>(setup_.config.priors.size());
    }
    void exact_rows(Eigen::MatrixXd& J) const override;

private:
    // The rules' residuals of a run, then the priors' at the point as the
    // model reads it, so that a step too small to change a written digit
    // changes neither.
    void add_priors(const Eigen::VectorXd& x, Evaluation& e);

    const coupling::Setup& setup_;
    std::vector<std::string> names_;
    Seam& seam_;
    int jobs_;
    std::string launcher_;
    long last_kennzahl_ = 0;
    coupling::BestTable best_;  // with "keep_best yes"
};

}  // namespace evolvo::fit
