// The coupled model with real processes: residuals from the rules, the
// evaluation log in the points' order whatever order the runs end in, and
// failures that come back as failures.
#include "fit/model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "coupling/configuration.h"
#include "coupling/template.h"
#include "files.h"
#include "fit/jacobian.h"
#include "function_model.h"

namespace {

using CouplingSetup = evolvo::coupling::Setup;
using fit_test::vec;

// x and y are the two words the command writes; it fails for a = 13 and
// sleeps longer for smaller a, so that a batch's runs end in reverse.
CouplingSetup observations(const support::ScratchDir& dir, const std::string& name) {
    CouplingSetup s;
    s.config = evolvo::coupling::parse_configuration(
        "command sleep 0.0$((9 - {{a}} % 10)); echo {{a}} {{b}} $EVOLVO_SIM_KENNZAHL > out.txt; "
        "[ {{a}} != 13 ]\n"
        "observation x 1 4 out.txt line 1 word 1\n"
        "observation y 0 1 out.txt line 1 word 2\n",
        "fit.cfg");
    s.command = evolvo::coupling::parse_template(s.config.command, "fit.cfg", 1);
    s.work = dir / (name + ".work");
    s.log = dir / (name + ".csv");
    s.home = dir.path();
    return s;
}

// The log without its seconds column, which no two runs share.
std::string without_seconds(const std::string& log) {
    return std::regex_replace(log, std::regex(",[0-9]+\\.[0-9]{6},"), ",S,");
}

TEST(FitModel, ResidualsAndTheLogInThePointsOrder) {
    support::ScratchDir dir;
    const CouplingSetup s = observations(dir, "run");
    evolvo::fit::SystemSeam seam;
    evolvo::fit::CoupledModel m(s, {"a", "b"}, seam, 3, "");
    const auto e = m.evaluate({vec({1, 2}), vec({3, -1}), vec({13, 0})});
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].residuals, (std::vector<double>{0, 2}));
    EXPECT_EQ(e[1].residuals, (std::vector<double>{4, -1}));
    EXPECT_EQ(e[2].failure, "the command ended with exit status 1");
    EXPECT_EQ(without_seconds(support::read_file(s.log)),
              "Kennzahl,a,b,obs:x,obs:y,value,exit_status,seconds,failure\n"
              "1,1,2,1,2,4,0,S,\n"
              "2,3,-1,3,-1,17,0,S,\n"
              "3,13,0,nan,nan,nan,1,S,the command ended with exit status 1\n");
    EXPECT_TRUE(std::filesystem::is_empty(s.work));
    // The numbering goes on with the next batch.
    m.evaluate({vec({1, 1})});
    EXPECT_NE(support::read_file(s.log).find("\n4,1,1,"), std::string::npos);
}

TEST(FitModel, SideBySideLeavesWhatOneAfterTheOtherLeaves) {
    support::ScratchDir dir;
    evolvo::fit::SystemSeam seam;
    const std::vector<Eigen::VectorXd> points{vec({1, 2}), vec({2, 3}), vec({3, 4}), vec({4, 5}),
                                              vec({5, 6})};
    const CouplingSetup serial = observations(dir, "serial"),
                        parallel = observations(dir, "parallel");
    evolvo::fit::CoupledModel one(serial, {"a", "b"}, seam, 1, "");
    evolvo::fit::CoupledModel four(parallel, {"a", "b"}, seam, 4, "");
    const auto a = one.evaluate(points);
    const auto b = four.evaluate(points);
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(a[i].residuals, b[i].residuals);
    EXPECT_EQ(without_seconds(support::read_file(serial.log)),
              without_seconds(support::read_file(parallel.log)));
}

TEST(FitModel, TheLauncherRunsTheCommandWithItsNumber) {
    EXPECT_EQ(evolvo::fit::job_command("echo 'x' > y", 7, "srun -n1"),
              "EVOLVO_SIM_KENNZAHL=7; export EVOLVO_SIM_KENNZAHL; srun -n1 /bin/sh -c "
              "'echo '\\''x'\\'' > y'");
    EXPECT_EQ(evolvo::fit::job_command("true", 3, ""),
              "EVOLVO_SIM_KENNZAHL=3; export EVOLVO_SIM_KENNZAHL; true");
    support::ScratchDir dir;
    CouplingSetup s = observations(dir, "launched");
    s.config = evolvo::coupling::parse_configuration(
        "command echo $SEEN {{a}} $EVOLVO_SIM_KENNZAHL > out.txt\n"
        "observation x 0 1 out.txt line 1 word 1\n"
        "observation k 0 1 out.txt line 1 word 3\n",
        "fit.cfg");
    s.command = evolvo::coupling::parse_template(s.config.command, "fit.cfg", 1);
    evolvo::fit::SystemSeam seam;
    evolvo::fit::CoupledModel m(s, {"a"}, seam, 2, "env SEEN=5");
    const auto e = m.evaluate({vec({1}), vec({2})});
    EXPECT_EQ(e[1].residuals, (std::vector<double>{5, 2}));
}

TEST(FitModel, ADirectoryThatCannotBeMadeIsAFailedRun) {
    support::ScratchDir dir;
    CouplingSetup s = observations(dir, "blocked");
    support::write_file(dir / "blocked.work", "a file where the directory goes");
    evolvo::fit::SystemSeam seam;
    evolvo::fit::CoupledModel m(s, {"a", "b"}, seam, 1, "");
    testing::internal::CaptureStderr();
    const auto e = m.evaluate({vec({1, 2})});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(e[0].ok());
    EXPECT_NE(e[0].failure.find("cannot be made"), std::string::npos);
    EXPECT_NE(err.find("evolvo-fit: evaluation 1: "), std::string::npos);
}

}  // namespace

namespace {

// A prior adds its residual (x - VALUE)/SIGMA after the rules' and its row
// of the Jacobian, 1/SIGMA in its parameter's column, exactly and without a
// run; a column that the model's own rounding hides (x printed with two
// decimals) is still widened, though the prior's row moved with the step.
TEST(FitModel, APriorsRowIsOneMoreResidualWithItsExactDerivative) {
    support::ScratchDir dir;
    CouplingSetup s;
    s.config = evolvo::coupling::parse_configuration(
        "command awk -v a={{a}} -v b={{b}} 'BEGIN { printf \"%.2f %.15g\\n\", a, b }' > "
        "out.txt\n"
        "observation x 1 1 out.txt line 1 word 1\n"
        "observation y 2 1 out.txt line 1 word 2\n"
        "prior a 0.5 0.3\n",
        "fit.cfg");
    s.command = evolvo::coupling::parse_template(s.config.command, "fit.cfg", 1);
    s.work = dir / "run.work";
    s.log = dir / "run.csv";
    s.home = dir.path();
    evolvo::fit::SystemSeam seam;
    evolvo::fit::CoupledModel m(s, {"a", "b"}, seam, 1, "");
    const Eigen::VectorXd x = vec({1, 2});
    const auto e = m.evaluate({x});
    ASSERT_TRUE(e[0].ok()) << e[0].failure;
    ASSERT_EQ(e[0].residuals.size(), 3u);
    EXPECT_EQ(e[0].residuals[0], 0);
    EXPECT_EQ(e[0].residuals[1], 0);
    EXPECT_EQ(e[0].residuals[2], (1 - 0.5) / 0.3);
    // The log's value is the whole sum of squares: (0.5/0.3)^2.
    EXPECT_NE(support::read_file(s.log).find(",2.7777777777777"), std::string::npos);
    const evolvo::fit::Box box{vec({0, 0}), vec({10, 10})};
    const auto r = Eigen::Map<const Eigen::VectorXd>(e[0].residuals.data(), 3);
    const evolvo::fit::JacobianResult j = evolvo::fit::jacobian(m, x, r, box, 1e-4, false);
    ASSERT_EQ(j.failure, "");
    EXPECT_EQ(j.J(2, 0), 1 / 0.3);
    EXPECT_EQ(j.J(2, 1), 0);
    // One run per column and one more for the hidden column of a.
    EXPECT_EQ(j.calls, 3);
    EXPECT_NEAR(j.J(0, 0), 1, 1e-6);
    EXPECT_EQ(j.J(1, 0), 0);
    EXPECT_NEAR(j.J(1, 1), 1, 1e-6);
}

}  // namespace
