// What the pictures show of a parallel run drawn from evolvo-sim's logs: the
// instances' evaluations merged onto one axis, in the order evolvo handed
// them out, and the best so far over all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "plot/pictures.h"
#include "programs.h"

namespace plot_test {
namespace {

using evolvo::plot::EvaluationSeries;
using evolvo::plot::Point;

// Feeds small hand-made runs to make_pictures and checks where the evaluations land on the shared
// axis. run_of turns a case into the RunData to draw, xs reduces drawn points to their places, and
// PlotMerge compares these and the best so far with the case's expectations. The last test gives a
// single series, which must not be merged. Untimed is the seconds of an evaluation whose log has
// no times.
constexpr double Untimed = -1;

struct Timed {
    double value, seconds;
};

// instances and places must have the same shape, since PlotMerge reads places[k][i] for evaluation
// i of instance k; places count from 1. The serial case leaves both expectations empty because its
// test holds its own.
struct MergeCase {
    std::string name;
    std::string direction;
    std::vector<std::vector<Timed>> instances;
    std::vector<std::vector<double>> places;  // each instance's evaluations on the merged axis
    std::vector<std::pair<double, double>> best_so_far;
};

// gtest finds this by argument-dependent lookup, so it has to stay in MergeCase's namespace for
// failures to show the case's name.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

evolvo::plot::RunData run_of(const MergeCase& c) {
    evolvo::plot::RunData d;
    d.direction = c.direction;
    for (std::size_t k = 0; k < c.instances.size(); ++k) {
        EvaluationSeries s;
        s.label = "instance " + std::to_string(k + 1);
        s.names = {"x"};
        for (const Timed& t : c.instances[k]) {
            evolvo::plot::Evaluation e;
            e.value = t.value;
            e.seconds = t.seconds;
            // A nan value makes the parameter nan too, so both pictures are expected to leave out
            // the same evaluation.
            e.parameters = {t.value * 10};
            s.evaluations.push_back(e);
        }
        d.series.push_back(s);
    }
    return d;
}

std::vector<double> xs(const std::vector<Point>& points) {
    std::vector<double> x;
    for (const Point& p : points) x.push_back(p.x);
    return x;
}

class PlotMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(PlotMerge, PlacesEveryEvaluationAndDrawsTheBestSoFarOverAll) {
    const MergeCase& c = GetParam();
    const auto p = evolvo::plot::make_pictures(run_of(c), evolvo::plot::Scale::linear);
    EXPECT_TRUE(p.merged);
    // ASSERT rather than EXPECT, as the loop below indexes p.values by k and would run past a
    // shorter list.
    ASSERT_EQ(p.values.size(), c.places.size());
    ASSERT_EQ(p.parameters.size(), 1u);
    for (std::size_t k = 0; k < c.places.size(); ++k) {
        std::vector<double> finite;  // a value that is no number has a place but no point
        for (std::size_t i = 0; i < c.instances[k].size(); ++i)
            if (std::isfinite(c.instances[k][i].value)) finite.push_back(c.places[k][i]);
        EXPECT_EQ(xs(p.values[k]), finite) << "values of instance " << k + 1;
        EXPECT_EQ(xs(p.parameters[0].series[k]), finite) << "parameters of instance " << k + 1;
    }
    std::vector<std::pair<double, double>> best;
    for (const Point& q : p.best_so_far) best.emplace_back(q.x, q.y);
    EXPECT_EQ(best, c.best_so_far);
}

const double nan = std::nan("");

// With times, the next place goes to the instance that is free first: in the slow case instance 1
// is busy until 10 s, so instance 2, starting at 0, 1 and 2 s, takes places 2 to 4. best_so_far
// has a point at each improvement and one at the last place even without one: the untimed case
// merges to 5, 4, 3, 1, 2 and ends in {4, 1}, {5, 1}.
INSTANTIATE_TEST_SUITE_P(
    Instances, PlotMerge,
    ::testing::Values(MergeCase{"equal times take one of each instance in turn",
                                "minimize",
                                {{{5, 1}, {3, 1}}, {{4, 1}, {1, 1}}},
                                {{1, 3}, {2, 4}},
                                {{1, 5}, {2, 4}, {3, 3}, {4, 1}}},
                      MergeCase{"a slow evaluation lets the other instance run ahead",
                                "minimize",
                                {{{5, 10}, {2, 1}}, {{4, 1}, {3, 1}, {6, 1}}},
                                {{1, 5}, {2, 3, 4}},
                                {{1, 5}, {2, 4}, {3, 3}, {5, 2}}},
                      // instance 2 gets one of every two generations' evaluations
                      MergeCase{"an instance with fewer evaluations keeps its place by generation",
                                "minimize",
                                {{{6, 1}, {5, 1}, {3, 1}, {2, 1}}, {{7, 1}, {4, 1}}},
                                {{1, 3, 4, 6}, {2, 5}},
                                {{1, 6}, {3, 5}, {4, 3}, {6, 2}}},
                      MergeCase{"a log without the times merges by the evaluations' count",
                                "minimize",
                                {{{5, Untimed}, {3, Untimed}, {2, Untimed}}, {{4, 1}, {1, 1}}},
                                {{1, 3, 5}, {2, 4}},
                                {{1, 5}, {2, 4}, {3, 3}, {4, 1}, {5, 1}}},
                      MergeCase{"maximizing, past a failed evaluation",
                                "maximize",
                                // the failed evaluation's 2 s count: instance 2 goes on first
                                {{{nan, 2}, {2, 1}}, {{1, 1}, {0.5, 1}}},
                                {{1, 4}, {2, 3}},
                                {{2, 1}, {4, 2}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) {
        // gtest takes only letters, digits and underscores in a test's name, and the case names
        // have spaces and commas.
        return support::case_name(info.param.name);
    });

TEST(PlotMergeSerial, OneSeriesKeepsItsOwnOrder) {
    // The seconds 5, 0 and 9 must not move anything. The value 4 does not beat 3, so the best so
    // far has points at 1 and 3 only.
    const MergeCase serial{"serial", "minimize", {{{3, 5}, {4, 0}, {1, 9}}}, {}, {}};
    const auto p = evolvo::plot::make_pictures(run_of(serial), evolvo::plot::Scale::linear);
    EXPECT_FALSE(p.merged);
    ASSERT_EQ(p.values.size(), 1u);
    EXPECT_EQ(xs(p.values[0]), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(xs(p.best_so_far), (std::vector<double>{1, 3}));
}

}  // namespace
}  // namespace plot_test
