// The global search, then the polish: a cma run with restarts against the
// test simulator, then evolvo-fit --start from what it left, all real
// processes. The restart that ends the run settles in a local minimum of
// Rastrigin's function; the run's best, from the first restart, is in the
// result file.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "whole_run.h"

namespace {

using whole_run::WholeRun;

// The model of the polish: the observations a and b are x1 and x2, so that
// --uncertainty-only reports the start it was given as its estimate.
const char* const fit_configuration =
    "command echo \"a {{x1}}\"; echo \"b {{x2}}\"\n"
    "observation a 0 1 stdout regex ^a (\\S+)\n"
    "observation b 0 1 stdout regex ^b (\\S+)\n"
    "log evolvo-fit.csv\nwork_dir evolvo-fit.work\n";

class Recipe : public WholeRun {
protected:
    void SetUp() override {
        WholeRun::SetUp();
        // evolvo reads the problem as words, evolvo-fit by lines: the
        // caption on a line of its own suits both.
        support::write_file(path("conditio.dat"),
                            "Kugel\nParameterzahl: 2\nName Start Unten Oben\n"
                            "x1 3.1 -5.12 5.12\nx2 -2.2 -5.12 5.12\n");
        whole_run::Strategy s;
        s.individual_number = 12;
        s.best = 4;
        s.init_var = "0.3";
        s.auto_stop = 100000;
        write_strategy(s);
        write_simulator("--function rastrigin");
        support::write_file(path("fit.cfg"), fit_configuration);
    }

    support::Result polish(const std::string& start) {
        return support::run(
            EVOLVO_FIT, dir.path(),
            std::vector<std::string>{"--uncertainty-only", "--start", start, "fit.cfg"});
    }

    // The estimates of evolvo-fit's result file, as written.
    std::vector<std::string> estimates() {
        std::istringstream in(read("evolvo-fit.erg"));
        const std::regex estimate("^ *(x1|x2):     (\\S+)  \\+/-  .*$");
        std::vector<std::string> out;
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_match(line, m, estimate)) out.push_back(m[2]);
        return out;
    }
};

TEST_F(Recipe, StartTakesTheRunsBestFromTheResultFileAndStatusErgSaysSo) {
    const support::Result search =
        run_with({"--strategy", "cma", "--seed", "8", "--restarts", "1", "--tol-fun", "1e-3"}, 80);
    ASSERT_EQ(search.status, 0) << search.err;
    ASSERT_NE(search.err.find("restart 1 of 1"), std::string::npos) << search.err;
    // The run's best and the last population's, pinned for this seed.
    const auto result = whole_run::read_result(read("result.erg"), "Kugel", {"x1", "x2"});
    const auto status = whole_run::read_result(read("Status.Erg"), "Kugel", {"x1", "x2"});
    ASSERT_FALSE(result.parents.empty());
    ASSERT_FALSE(status.parents.empty());
    EXPECT_EQ(result.parents[0].wert, "5.51567E-08");
    EXPECT_EQ(status.parents[0].wert, "0.994959");
    const std::string search_files = read("result.erg") + read("Status.Erg") + read("history.txt");

    const support::Result from_result = polish("result.erg");
    ASSERT_EQ(from_result.status, 0) << from_result.err;
    EXPECT_EQ(estimates(), (std::vector<std::string>{"1.66532E-05", "8.30507E-07"}));
    EXPECT_EQ(from_result.err.find("Status.Erg"), std::string::npos) << from_result.err;

    const support::Result from_status = polish("Status.Erg");
    ASSERT_EQ(from_status.status, 0) << from_status.err;
    EXPECT_EQ(from_status.err.rfind("evolvo-fit: Status.Erg shows the run's last population (best "
                                    "value 0.994959); the run's best (value 5.51567E-08) is in the "
                                    "result file result.erg that strateg.dat names: give that to "
                                    "--start for it\n",
                                    0),
              0u)
        << from_status.err;
    EXPECT_EQ(estimates(), (std::vector<std::string>{
                               status.parents[0].parameters.at(0).value,
                               status.parents[0].parameters.at(1).value,
                           }));
    EXPECT_EQ(read("result.erg") + read("Status.Erg") + read("history.txt"), search_files);
}

// The earlier rule at the bounds, projection and penalty, is still the run
// it was: this seed's figures are the ones it gave before the fold was the
// default, and the polish from its result file starts where they say.
TEST_F(Recipe, UnderThePenaltyARunGivesTheFiguresItGaveBeforeTheFold) {
    const support::Result search = run_with({"--strategy", "cma", "--seed", "7", "--restarts", "1",
                                             "--tol-fun", "1e-3", "--bound-handling", "penalty"},
                                            80);
    ASSERT_EQ(search.status, 0) << search.err;
    ASSERT_NE(search.err.find("restart 1 of 1"), std::string::npos) << search.err;
    const auto result = whole_run::read_result(read("result.erg"), "Kugel", {"x1", "x2"});
    const auto status = whole_run::read_result(read("Status.Erg"), "Kugel", {"x1", "x2"});
    ASSERT_FALSE(result.parents.empty());
    ASSERT_FALSE(status.parents.empty());
    EXPECT_EQ(result.parents[0].wert, "0.0374993");
    EXPECT_EQ(status.parents[0].wert, "0.994959");
    const support::Result from_result = polish("result.erg");
    ASSERT_EQ(from_result.status, 0) << from_result.err;
    EXPECT_EQ(estimates(), (std::vector<std::string>{"-0.00165254", "0.0136528"}));
}

}  // namespace
