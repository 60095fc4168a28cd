// The residuals evolvo-plot draws, model minus data as evolvo-fit forms
// them: a series' simulated value between the kept table's rows at each
// measured x, and an observation's fitted number against its target, each
// in units of its error where one is given.
#include "plot/residuals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace plot_test {
namespace {

using evolvo::plot::Fit;
using evolvo::plot::ObservationFit;
using evolvo::plot::Point;

// Checks the residuals of both kinds of fit against numbers worked out by hand. series() supplies
// a table and measured points that the first two tests then alter, and pairs() turns the resulting
// points into pairs that gtest can compare and print. The notes list passed to each call collects
// the reasons for whatever is left out, so the tests check it along with the points.
std::vector<std::pair<double, double>> pairs(const std::vector<Point>& points) {
    std::vector<std::pair<double, double>> out;
    for (const Point& p : points) out.emplace_back(p.x, p.y);
    return out;
}

Fit series() {
    Fit f;
    // The rows lie on y = 1 + 2x, so the value between them is easy to check: at x = 0.5 it is 2,
    // and less the measured 1 that leaves 1. The numbers are exact in binary, which lets the tests
    // compare doubles with EXPECT_EQ.
    f.simulated = {{0, 1}, {1, 3}, {3, 7}};
    f.measured = {{0, 1.5}, {0.5, 1}, {2, 4}, {3, 8}};
    f.x_label = "time";
    f.simulated_label = "simulated, best evaluation 4 (value 0.5)";
    return f;
}

TEST(PlotResiduals, ASeriesBetweenTheTablesRowsRawOrInUnitsOfItsErrors) {
    std::vector<std::string> notes;
    Fit f = series();
    auto r = evolvo::plot::series_residuals(f, notes);
    EXPECT_EQ(pairs(r.points),
              (std::vector<std::pair<double, double>>{{0, -0.5}, {0.5, 1}, {2, 1}, {3, -1}}));
    EXPECT_EQ(r.y_label, "simulated - measured");
    EXPECT_EQ(r.x_label, "time");
    EXPECT_TRUE(r.names.empty());
    // One sigma for each measured point, in the same order: the raw residuals -0.5, 1, 1, -1
    // become -1, 0.5, 4, -0.25.
    f.measured_sigma = {0.5, 2, 0.25, 4};
    r = evolvo::plot::series_residuals(f, notes);
    EXPECT_EQ(pairs(r.points),
              (std::vector<std::pair<double, double>>{{0, -1}, {0.5, 0.5}, {2, 4}, {3, -0.25}}));
    EXPECT_EQ(r.y_label, "(simulated - measured) / sigma");
    EXPECT_TRUE(notes.empty());
}

TEST(PlotResiduals, PointsOutsideTheTableOrATableThatDoesNotRise) {
    std::vector<std::string> notes;
    Fit f = series();
    // The table covers x from 0 to 3, so only x = 1 is inside, with 3 - 2 = 1; the other three
    // share one note.
    f.measured = {{-1, 0}, {1, 2}, {3.5, 0}, {4, 0}};
    EXPECT_EQ(pairs(evolvo::plot::series_residuals(f, notes).points),
              (std::vector<std::pair<double, double>>{{1, 1}}));
    EXPECT_EQ(notes, std::vector<std::string>{
                         "residuals.png: 3 measured points outside the kept table's x not drawn"});
    // Emptied so that the next check sees the second call's note alone.
    notes.clear();
    // x goes 0, 2, 1. The measured x = 1 is within that range, yet no point at all may be drawn.
    f.simulated = {{0, 1}, {2, 3}, {1, 7}};
    EXPECT_TRUE(evolvo::plot::series_residuals(f, notes).points.empty());
    EXPECT_EQ(notes, std::vector<std::string>{
                         "residuals.png not drawn: x does not rise in the kept table"});
}

TEST(PlotResiduals, ObservationsInUnitsOfSigmaOrOfTheWeightsEquivalent) {
    ObservationFit fit;
    fit.fitted_label = "best evaluation 3 of evolvo-fit (value 1.5)";
    // The fields are name, target, error, whether the error is a sigma, and fitted number: T gives
    // (305 - 300) / 2.5 = 2 and P gives (9 - 10) / 0.5 = -2. A point's x is the observation's
    // place, from 1.
    fit.values = {{"T", 300, 2.5, true, 305}, {"P", 10, 0.5, true, 9}};
    std::vector<std::string> notes;
    auto r = evolvo::plot::observation_residuals(fit, notes);
    EXPECT_EQ(pairs(r.points), (std::vector<std::pair<double, double>>{{1, 2}, {2, -2}}));
    EXPECT_EQ(r.names, (std::vector<std::string>{"T", "P"}));
    EXPECT_EQ(r.y_label, "(fitted - target) / sigma");
    // Without a sigma the third field holds 1/sqrt(weight), here 0.5, so the residual is 0.25 /
    // 0.5 = 0.5.
    fit.values.push_back({"w", 1, 0.5, false, 1.25});  // weight 4
    fit.values.push_back({"off", 1, 0, false, 3});     // weight 0
    fit.values.push_back({"lost", 1, 1, true, NAN});
    r = evolvo::plot::observation_residuals(fit, notes);
    EXPECT_EQ(pairs(r.points), (std::vector<std::pair<double, double>>{{1, 2}, {2, -2}, {3, 0.5}}));
    EXPECT_EQ(r.y_label, "(fitted - target) / error, the error sigma or 1/sqrt(weight)");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "residuals.png: observation off not drawn: weight 0",
                         "residuals.png: observation lost not drawn: no fitted number"}));
}

}  // namespace
}  // namespace plot_test
