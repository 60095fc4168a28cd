// What evolvo-plot takes from evolvo-fit's own files: the observation rules
// of the configuration, the last run of its log with the best evaluation's
// numbers, its progress, and the profile points.
#include "plot/fit_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

namespace plot_test {
namespace {

using evolvo::plot::FitLog;
using evolvo::plot::ObservationRule;
using evolvo::plot::Point;

// Feeds small texts to the readers of evolvo-fit's files and checks both the structures and the
// notes that come back. The rules test works on a string alone, while the fixture tests write a
// log or a profile file into a scratch directory and read it back through that directory's path.
// The FitLog so read is then handed to observation_fit and fit_progress, which turn it into the
// numbers for observations.png and fit-progress.png. The fixture's readers append to one shared
// notes vector, so a test that goes on to another step clears it first and then compares it whole.
const char* const Heading = "Kennzahl,a,obs:T,obs:P,value,exit_status,seconds,failure\n";

// Lists of pairs compare with one EXPECT_EQ, so a missing point, an extra one or a wrong order
// fails as well as a wrong number.
std::vector<std::pair<double, double>> pairs(const std::vector<Point>& points) {
    std::vector<std::pair<double, double>> out;
    for (const Point& p : points) out.emplace_back(p.x, p.y);
    return out;
}

// The rules come from the reader evolvo-sim and evolvo-fit use: a line
// they would refuse is not passed over but refuses the configuration, with
// its file and line, and no rules are taken from it.
TEST(PlotObservationRules, BothFormsInTheirOrderAndARefusedLineNamed) {
    const std::string good =
        "command ./md\n"
        "observation T 300 sigma 2.5 stdout regex ^T (\\S+)\n"
        "observation P 1e5 4 out.txt line 3 word 2\n"
        "observation off 7 0 stdout regex ^x (\\S+)\n"
        "# observation commented 1 1 stdout regex ^x (\\S+)\n";
    const auto taken = evolvo::plot::take_configuration(good, "run/evolvo-sim.cfg");
    EXPECT_EQ(taken.refusal, "");
    const auto& rules = taken.observations;
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].name, "T");
    EXPECT_EQ(rules[0].target, 300);
    EXPECT_EQ(rules[0].sigma, 2.5);
    EXPECT_EQ(rules[1].name, "P");
    EXPECT_EQ(rules[1].target, 1e5);
    EXPECT_EQ(rules[1].weight, 4);
    // A bare number after the target is a weight; sigma 0 then tells observation_fit that no
    // standard error was given and that the error comes from the weight.
    EXPECT_EQ(rules[1].sigma, 0);
    // Weight 0 is accepted and the rule stays in the list, in contrast to the negative weight
    // refused below.
    EXPECT_EQ(rules[2].weight, 0);

    const std::pair<const char*, const char*> bad[] = {
        {"observation bad 7 sigma 0 stdout regex ^x (\\S+)\n",
         "the standard error \"0\" is not positive"},
        {"observation bad 7 -1 stdout regex ^x (\\S+)\n", "\"-1\" is negative"},
        {"observation bad x 1 stdout regex ^x (\\S+)\n", "\"x\" is not a number"},
    };
    // Three valid observations stand before the bad line, so the empty list shows that rules
    // already read are dropped too, not just the refused one.
    for (const auto& [line, message] : bad) {
        const auto refused = evolvo::plot::take_configuration(good + line, "run/evolvo-sim.cfg");
        EXPECT_EQ(refused.refusal, std::string("run/evolvo-sim.cfg:6: ") + message) << line;
        EXPECT_TRUE(refused.observations.empty()) << line;
        EXPECT_FALSE(refused.series.present) << line;
    }
}

class PlotFitRun : public testing::Test {
protected:
    // Writes the text as the run's log and reads it back; notes from the reading stay in the
    // fixture for the test to compare.
    FitLog log(const std::string& text) {
        support::write_file(run / "evolvo-fit.csv", text);
        return evolvo::plot::read_fit_log(run.path(), notes);
    }
    // gtest builds a new fixture object for each test, so neither files nor notes carry over from
    // one test to the next.
    support::ScratchDir run;
    std::vector<std::string> notes;
};

TEST_F(PlotFitRun, NoLogIsNoFitAndNoNote) {
    EXPECT_FALSE(evolvo::plot::read_fit_log(run.path(), notes).present);
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(evolvo::plot::read_profiles(run.path(), notes).curves.empty());
    EXPECT_TRUE(notes.empty());
}

TEST_F(PlotFitRun, AFileThatIsNoLogIsANote) {
    // The heading starts like a log's, with Kennzahl and a parameter, but lacks the columns after
    // them, so it is not recognised.
    EXPECT_FALSE(log("Kennzahl,a\n1,2\n").present);
    EXPECT_EQ(notes, std::vector<std::string>{run / "evolvo-fit.csv" +
                                              ": not an evaluation log of evolvo-fit, not drawn"});
}

// Each run of evolvo-fit appends its model runs numbered from 1.
TEST_F(PlotFitRun, TheLastRunOfTheLogAndItsBestEvaluationsNumbers) {
    // The number falling from 2 back to 1 starts the second run, which leaves rows 3 to 6 as its
    // four evaluations. The first run's 0.5 is lower than anything in the second and must not win:
    // the best is 1.5, at evaluation 3.
    const FitLog f = log(std::string(Heading) +
                         "1,1,290,2e5,9,0,0.1,\n"
                         "2,2,301,1e5,0.5,0,0.1,\n"  // run 1
                         "1,3,310,3e5,4,0,0.1,\n"
                         "2,4,nan,nan,nan,1,0.1,failed\n"
                         "3,5,302,1.1e5,1.5,0,0.1,\n"
                         "4,6,303,1.2e5,1.5,0,0.1,\n");  // equal: the first counts
    ASSERT_TRUE(f.present);
    EXPECT_EQ(f.runs, 2);
    // The failed model run is among the four; it is left out later, when the progress is drawn.
    EXPECT_EQ(f.evaluations.size(), 4u);
    EXPECT_EQ(notes,
              std::vector<std::string>{run / "evolvo-fit.csv" +
                                       ": 2 runs of evolvo-fit in the log; drawing the last"});
    notes.clear();
    // The fields are name, target, weight and sigma. T has both of the last two, with 0.16 =
    // 1/2.5^2; P has a weight alone; V has no column in the log.
    const std::vector<ObservationRule> rules = {
        {"T", 300, 0.16, 2.5}, {"P", 1e5, 4, 0}, {"V", 1, 0, 0}};
    const auto fit = evolvo::plot::observation_fit(rules, f, notes);
    EXPECT_EQ(fit.fitted_label, "best evaluation 3 of evolvo-fit (value 1.5)");
    ASSERT_EQ(fit.values.size(), 3u);
    EXPECT_EQ(fit.values[0].fitted, 302);
    EXPECT_EQ(fit.values[0].error, 2.5);
    EXPECT_TRUE(fit.values[0].sigma);
    EXPECT_EQ(fit.values[1].fitted, 1.1e5);
    EXPECT_EQ(fit.values[1].error, 0.5);  // 1/sqrt(4)
    EXPECT_FALSE(fit.values[1].sigma);
    EXPECT_EQ(fit.values[2].error, 0);  // weight 0
    // V keeps its place with NaN as its fitted number, so the target can still be shown; the
    // missing column is reported by the note below.
    EXPECT_TRUE(std::isnan(fit.values[2].fitted));
    EXPECT_EQ(notes, std::vector<std::string>{"observations.png: " + run / "evolvo-fit.csv" +
                                              " has no column obs:V"});

    notes.clear();
    const auto progress = evolvo::plot::fit_progress(f, evolvo::plot::Scale::automatic, notes);
    // The failed evaluation 2 leaves a gap: the points keep their own numbers on the x axis and
    // are not renumbered.
    EXPECT_EQ(pairs(progress.values),
              (std::vector<std::pair<double, double>>{{1, 4}, {3, 1.5}, {4, 1.5}}));
    // The lowest value so far also has a point at evaluation 4, although the equal 1.5 there
    // betters nothing.
    EXPECT_EQ(pairs(progress.best_so_far),
              (std::vector<std::pair<double, double>>{{1, 4}, {3, 1.5}, {4, 1.5}}));
    // The largest value over the smallest is 4/1.5, about 2.7, so the automatic scale stays
    // linear.
    EXPECT_FALSE(progress.log);  // less than a factor of 10
    EXPECT_EQ(progress.label, "run 2 of 2");
    EXPECT_EQ(notes, std::vector<std::string>{"fit-progress.png: 1 failed model run not drawn"});
}

TEST_F(PlotFitRun, NoObservationsWithoutAValue) {
    // The log itself is recognised here, but its one evaluation has nan as value, so there is no
    // best evaluation to compare with the targets.
    const FitLog f = log(std::string(Heading) + "1,1,nan,nan,nan,1,0.1,failed\n");
    const auto fit = evolvo::plot::observation_fit({{"T", 300, 1, 0}}, f, notes);
    EXPECT_TRUE(fit.values.empty());
    EXPECT_EQ(notes, std::vector<std::string>{"observations.png not drawn: no model run in " +
                                              run / "evolvo-fit.csv" + " gave a value yet"});
}

TEST_F(PlotFitRun, ProgressOnALogarithmicAxisLeavesOutZero) {
    const FitLog f =
        log(std::string(Heading) + "1,1,1,1,100,0,0.1,\n2,1,1,1,0,0,0.1,\n3,1,1,1,2,0,0.1,\n");
    const auto progress = evolvo::plot::fit_progress(f, evolvo::plot::Scale::logarithmic, notes);
    EXPECT_TRUE(progress.log);
    EXPECT_EQ(pairs(progress.values), (std::vector<std::pair<double, double>>{{1, 100}, {3, 2}}));
    // From evaluation 2 on the lowest value so far is 0, which has no logarithm. The line of best
    // values therefore ends at evaluation 1, although the 2 of evaluation 3 is itself drawn.
    EXPECT_EQ(pairs(progress.best_so_far), (std::vector<std::pair<double, double>>{{1, 100}}));
    EXPECT_EQ(notes,
              std::vector<std::string>{
                  "fit-progress.png: 1 value of 0 or below not drawn on a logarithmic axis"});
}

TEST_F(PlotFitRun, ProfilesByHeldValueWithTheThreshold) {
    // The rows for k start at the estimate and then jump to either side of it; the reader has to
    // sort them by held value. The last row is no curve: its value column carries the confidence
    // and its sse column the threshold.
    support::write_file(run / "evolvo-fit.profile.csv",
                        "name,value,sse\nk,0.4,5\nk,0.39,6\nk,0.37,9.5\nk,0.41,6.1\n"
                        "a,3,5\nsum of squares threshold,0.95,8.84\n");
    const auto p = evolvo::plot::read_profiles(run.path(), notes);
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(p.curves.size(), 2u);
    EXPECT_EQ(p.curves[0].name, "k");
    EXPECT_EQ(p.curves[0].estimate.x, 0.4);
    EXPECT_EQ(p.curves[0].estimate.y, 5);
    EXPECT_EQ(pairs(p.curves[0].points), (std::vector<std::pair<double, double>>{
                                             {0.37, 9.5}, {0.39, 6}, {0.4, 5}, {0.41, 6.1}}));
    // A parameter with nothing but its estimate is still a curve, of one point.
    EXPECT_EQ(pairs(p.curves[1].points), (std::vector<std::pair<double, double>>{{3, 5}}));
    EXPECT_EQ(p.threshold, 8.84);
    EXPECT_EQ(p.confidence, 0.95);
}

TEST_F(PlotFitRun, ProfilesWithoutThresholdOrOfAnotherLayoutAreANote) {
    const std::string file = run / "evolvo-fit.profile.csv";
    // The row with x as its value is dropped and counted, while the good row before it still gives
    // a curve. The missing threshold is a second note, and the order of the two is checked.
    support::write_file(file, "name,value,sse\nk,0.4,5\nk,x,6\n");
    EXPECT_EQ(evolvo::plot::read_profiles(run.path(), notes).curves.size(), 1u);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         file + ": 1 malformed lines skipped",
                         "profiles.png: " + file +
                             " gives no threshold; the intervals' line is not drawn"}));
    notes.clear();
    // With semicolons the heading is not the expected one, so the whole file is refused with one
    // note instead of a count of malformed lines.
    support::write_file(file, "name;value;sse\n");
    EXPECT_TRUE(evolvo::plot::read_profiles(run.path(), notes).curves.empty());
    EXPECT_EQ(notes,
              std::vector<std::string>{file + ": not evolvo-fit's profile points, not drawn"});
}

}  // namespace
}  // namespace plot_test
