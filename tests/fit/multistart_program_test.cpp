// --multistart with real processes: a sum of two exponential decays in awk,
// whose two terms can swap and so give two minima of the same sum of
// squares, and a multistart run killed between two starts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "programs.h"

namespace {

// y = 3 exp(-0.3 t) + exp(-1.5 t) at t = 0, 0.5, ..., 9.5, with +-0.002
// alternating so that the minima have some noise to be judged against.
std::string measured() {
    std::string s;
    for (int i = 0; i < 20; ++i) {
        const double t = 0.5 * i;
        char line[64];
        std::snprintf(line, sizeof line, "%.2f %.6f\n", t,
                      3 * std::exp(-0.3 * t) + std::exp(-1.5 * t) + (i % 2 ? 0.002 : -0.002));
        s += line;
    }
    return s;
}

const char* const model_awk =
    "NF >= 2 { printf \"%.10g %.10g\\n\", $1, a1 * exp(-k1 * $1) + a2 * exp(-k2 * $1) }\n";

const char* const awk_command =
    "awk -v a1={{a1}} -v k1={{k1}} -v a2={{a2}} -v k2={{k2}} -f \"$EVOLVO_SIM_HOME/model.awk\" "
    "\"$EVOLVO_SIM_HOME/messdaten.dat\" > curve.txt";

class TwoDecays : public ::testing::Test {
protected:
    void SetUp() override {
        support::write_file(dir_ / "messdaten.dat", measured());
        support::write_file(dir_ / "model.awk", model_awk);
        support::write_file(dir_ / "conditio.dat",
                            "Zweiexp\nParameterzahl: 4\nName Start Unten Oben\n"
                            "a1 2 0.1 5\nk1 0.5 0.05 3\na2 2 0.1 5\nk2 1 0.05 3\n");
        configure(awk_command);
    }
    void configure(const std::string& command) {
        support::write_file(dir_ / "fit.cfg",
                            "command " + command +
                                "\noutput curve.txt\n"
                                "series curve.txt 1 2 measured messdaten.dat 1 2\n"
                                "log evolvo-fit.csv\nwork_dir evolvo-fit.work\n");
    }
    support::Result fit(const std::vector<std::string>& args) {
        return support::run(EVOLVO_FIT, dir_.path(), args, 100);
    }
    std::string rows() { return support::read_file(dir_ / "evolvo-fit.multistart.csv"); }
    support::ScratchDir dir_;
};

// The estimates of minimum m as printed: name -> value.
std::vector<double> minimum(const std::string& out, int m) {
    const size_t at = out.find("minimum " + std::to_string(m) + ": ");
    std::vector<double> x;
    if (at == std::string::npos) return x;
    std::istringstream in(out.substr(at));
    std::string line;
    std::getline(in, line);
    const std::regex estimate("^  \\S+:  (\\S+)  \\+/-  .*$");
    std::smatch v;
    for (int k = 0; k < 4 && std::getline(in, line); ++k)
        if (std::regex_match(line, v, estimate)) x.push_back(std::stod(v[1]));
    return x;
}

TEST_F(TwoDecays, FindsBothMinimaAndSaysTheParametersAreNotUnique) {
    const auto r = fit({"--multistart", "2", "fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the parameters are not determined uniquely: minima 1 and 2"),
              std::string::npos)
        << r.out;
    // The two minima are the one curve with its terms swapped.
    const std::vector<double> one = minimum(r.out, 1), two = minimum(r.out, 2);
    ASSERT_EQ(one.size(), 4u) << r.out;
    ASSERT_EQ(two.size(), 4u) << r.out;
    const double swapped[][4] = {{3, 0.3, 1, 1.5}, {1, 1.5, 3, 0.3}};
    const int first = one[0] > 2 ? 0 : 1;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(one[k], swapped[first][k], 0.02 * swapped[first][k]) << r.out;
        EXPECT_NEAR(two[k], swapped[1 - first][k], 0.02 * swapped[1 - first][k]) << r.out;
    }
    // Done again, nothing is fitted afresh.
    const auto again = fit({"--multistart", "2", "fit.cfg"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("multistart: 0 starts fitted now, 3 read back"), std::string::npos)
        << again.out;
}

// With the errors taken as absolute, the minima's error bars are the
// summary's: both without the s^2 factor (s^2 is about 5e-6 here, so scaled
// ones would be some 450 times smaller). The two minima are the swapped
// pair, so the bars are compared as a set.
TEST_F(TwoDecays, MinimaHaveTheSummarysErrorBarsUnderAbsoluteSigma) {
    const auto r = fit({"--multistart", "1", "--absolute-sigma", "fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex in_minimum("^  \\S+:  \\S+  \\+/-  (\\S+)$");
    const std::regex in_summary("^[ak][12] +\\S+ +(\\S+)$");
    // Minimum 1's block ends where minimum 2's begins; the summary follows.
    const size_t first = r.out.find("minimum 1: "), second = r.out.find("minimum 2: ");
    const size_t fit_of = r.out.find("Fit of ");
    ASSERT_TRUE(first < second && second < fit_of) << r.out;
    const auto bars = [](const std::string& text, const std::regex& line_form) {
        std::vector<double> found;
        std::istringstream in(text);
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_match(line, m, line_form)) found.push_back(std::stod(m[1]));
        return found;
    };
    std::vector<double> minimum_bars = bars(r.out.substr(first, second - first), in_minimum);
    std::vector<double> summary_bars = bars(r.out.substr(fit_of), in_summary);
    ASSERT_EQ(minimum_bars.size(), 4u) << r.out;
    ASSERT_EQ(summary_bars.size(), 4u) << r.out;
    std::sort(minimum_bars.begin(), minimum_bars.end());
    std::sort(summary_bars.begin(), summary_bars.end());
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(minimum_bars[k], summary_bars[k], 1e-3 * summary_bars[k]) << r.out;
    EXPECT_GT(minimum_bars[0], 0.1) << r.out;
}

// Every file of a multistart with profiles, model directories and the kept
// best table included, after the runs' seconds and the wall time are taken
// out.
std::string files_of(const support::ScratchDir& dir) {
    namespace fs = std::filesystem;
    const std::regex seconds(",[0-9]+\\.[0-9]{6},"), wall("Wall time: .*\n");
    std::string all;
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        const std::string text = support::read_file(p);
        all += "== " + fs::relative(p, dir.path()).string() + "\n" +
               std::regex_replace(std::regex_replace(text, seconds, ","), wall, "");
    }
    return all;
}

// The starts and the profiles' sides go side by side in rounds whose make-up
// does not depend on -j: -j 4 numbers, logs and keeps every model run as -j 1
// does. The second evaluation is start 1's first, at the Halton point
// (1/2, 1/3, 1/5, 1/7) of the bounds: the starts did run side by side.
TEST_F(TwoDecays, StartsAndProfilesSideBySideGiveTheSameFilesForEveryJ) {
    support::write_file(dir_ / "fit.cfg", support::read_file(dir_ / "fit.cfg") +
                                              "keep_directories yes\nkeep_best yes\n");
    support::ScratchDir other;
    for (const char* f : {"messdaten.dat", "model.awk", "conditio.dat", "fit.cfg"})
        support::write_file(other / f, support::read_file(dir_ / f));
    const std::vector<std::string> args = {"--multistart", "2", "--profile=k1", "fit.cfg"};
    std::vector<std::string> one = args, four = args;
    one.insert(one.begin(), {"-j", "1"});
    four.insert(four.begin(), {"-j", "4"});
    const auto a = fit(one);
    const auto b = support::run(EVOLVO_FIT, other.path(), four, 100);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const std::regex wall("Wall time: .*\n");
    EXPECT_EQ(std::regex_replace(a.out, wall, ""), std::regex_replace(b.out, wall, ""));
    EXPECT_EQ(a.err, b.err);
    const std::string files = files_of(dir_);
    EXPECT_EQ(files, files_of(other));
    EXPECT_NE(files.find("== evolvo-fit.work/fit-best/curve.txt"), std::string::npos);
    const std::string log = support::read_file(dir_ / "evolvo-fit.csv");
    const size_t second = log.find("\n2,");
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.substr(second, log.find('\n', second + 1) - second).find(",2.55000000"),
              std::string::npos)
        << log.substr(0, 400);
}

// Bounds are finite by the problem file's reader, so the refusal of an
// unbounded parameter is not reachable from here.
TEST_F(TwoDecays, RefusesAnotherRunsFile) {
    ASSERT_EQ(fit({"--multistart", "2", "--max-evaluations", "5", "fit.cfg"}).status, 0);
    const std::string kept = rows();
    const auto r = fit({"--multistart", "3", "--max-evaluations", "5", "fit.cfg"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("evolvo-fit.multistart.csv belongs to another multistart run"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(rows(), kept);
}

// A row torn by a kill, its fields all there but the last number cut
// short: the torn row is cut off and that start fitted again, so the file
// ends as the run that was not killed left it.
TEST_F(TwoDecays, FitsATornLastRowAgainOnALineOfItsOwn) {
    const std::vector<std::string> args = {"--multistart", "2", "--max-evaluations", "5",
                                           "fit.cfg"};
    ASSERT_EQ(fit(args).status, 0);
    const std::string whole = rows();
    const std::string torn = whole.substr(0, whole.size() - 4);
    support::write_file(dir_ / "evolvo-fit.multistart.csv", torn);
    const auto r = fit(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("multistart: 1 starts fitted now, 2 read back"), std::string::npos)
        << r.out;
    EXPECT_EQ(rows(), whole);
    const auto again = fit(args);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("multistart: 0 starts fitted now, 3 read back"), std::string::npos)
        << again.out;
}

// kill -9 at the first model run of the third start: the two finished
// starts are read back and only starts 2 to 5 are fitted again.
TEST_F(TwoDecays, KilledBetweenStartsResumesWithoutRedoingThem) {
    configure(std::string("if [ ! -e \"$EVOLVO_SIM_HOME/go\" ] && [ \"$(wc -l < "
                          "\"$EVOLVO_SIM_HOME/evolvo-fit.multistart.csv\")\" -ge 4 ]; then "
                          "echo $$ > \"$EVOLVO_SIM_HOME/hung\"; exec sleep 1000; fi; ") +
              awk_command);
    const pid_t fit_pid = fork();
    if (fit_pid == 0) {
        if (chdir(dir_.path().c_str()) != 0) _exit(126);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        execl(EVOLVO_FIT, EVOLVO_FIT, "--multistart", "5", "--max-evaluations", "10", "fit.cfg",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 20000 && support::read_file(dir_ / "hung").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string hung = support::read_file(dir_ / "hung");
    ASSERT_EQ(kill(fit_pid, SIGKILL), 0);
    ASSERT_EQ(waitpid(fit_pid, nullptr, 0), fit_pid);
    if (!hung.empty()) kill(std::stoi(hung), SIGKILL);
    ASSERT_FALSE(hung.empty()) << support::read_file(dir_ / "err.txt");
    const std::string before = rows();
    ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 4) << before;

    support::write_file(dir_ / "go", "");
    const auto r = fit({"--multistart", "5", "--max-evaluations", "10", "fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("multistart: 4 starts fitted now, 2 read back, 0 failed"),
              std::string::npos)
        << r.out;
    // Each start once, the first two as the killed run left them.
    const std::string after = rows();
    EXPECT_EQ(after.substr(0, before.size()), before);
    std::istringstream in(after);
    std::string line, starts;
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) starts += line.substr(0, line.find(',')) + " ";
    EXPECT_EQ(starts, "0 1 2 3 4 5 ");
}

}  // namespace
