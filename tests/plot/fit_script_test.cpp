// The script's parts for a fit's pictures beyond fit.png: which pictures a
// fit gets, what their data blocks hold, and that the real gnuplot draws
// them without a word on standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "plot/gnuplot_script.h"
#include "plot/seam.h"

namespace plot_test {
namespace {

using evolvo::plot::Pictures;

// Builds gnuplot scripts from a hand-filled Pictures value and checks them as text, with a last
// test that has the installed gnuplot run one. fitted() supplies the sample that most tests start
// from, and some then clear or change a part to see what disappears from the script. This helper
// cuts out the lines between a data block's opening and its closing EOD, so a test can compare the
// numbers exactly; for an absent block it returns a text with the block's name, which then shows
// in the failure message.
std::string block(const std::string& script, const std::string& name) {
    const std::string begin = "$" + name + " << EOD\n";
    const auto at = script.find(begin);
    if (at == std::string::npos) return "(no block " + name + ")";
    const auto from = at + begin.size();
    return script.substr(from, script.find("EOD\n", from) - from);
}

// Takes the paths under which the pictures are finally known; the test with the real gnuplot reads
// the part paths instead.
std::vector<std::string> names(const evolvo::plot::Script& s) {
    std::vector<std::string> out;
    for (const auto& f : s.files) out.push_back(f.path);
    return out;
}

// The sample holds the awkward cases on purpose: a name with an apostrophe, which must be escaped
// in gnuplot strings, an observation of weight 0 without a fitted number, and a profile of a
// single point.
Pictures fitted() {
    Pictures p;
    p.observations.fitted_label = "best evaluation 3 of evolvo-fit (value 1.5)";
    p.observations.values = {
        {"T", 300, 2.5, true, 305}, {"it's", 10, 0.5, false, 9}, {"off", 1, 0, false, NAN}};
    // A series and observations in one configuration: a panel each.
    evolvo::plot::Residuals series, observed;
    series.points = {{0.5, 1.25}, {2, -0.5}};
    series.x_label = "time";
    series.y_label = "(simulated - measured) / sigma";
    series.title = "Residuals (simulated, best evaluation 3 of evolvo-fit (value 1.5))";
    observed.points = {{1, 2}, {2, -2}};
    observed.names = {"T", "it's"};
    observed.x_label = "observation";
    observed.y_label = "(fitted - target) / error";
    observed.title = "Residuals (best evaluation 3 of evolvo-fit (value 1.5))";
    // The order here fixes the block numbers: the series becomes residuals_0 and the observations
    // residuals_1.
    p.residuals = {series, observed};
    p.profiles.curves = {{"k", {0.5, 5}, {{0.375, 9.5}, {0.5, 5}, {0.625, 6.5}}},
                         {"a", {3, 5}, {{3, 5}}}};
    p.profiles.threshold = 8.75;
    p.profiles.confidence = 0.95;
    p.fit_progress.values = {{1, 4}, {2, 9}, {3, 1.5}};
    p.fit_progress.best_so_far = {{1, 4}, {3, 1.5}};
    return p;
}

TEST(PlotFitScript, EachPictureWhereItHasPointsInItsOrder) {
    // No fit.png appears because the sample leaves Pictures::fit empty.
    EXPECT_EQ(names(evolvo::plot::gnuplot_script(fitted(), "out")),
              (std::vector<std::string>{"out/observations.png", "out/residuals.png",
                                        "out/profiles.png", "out/fit-progress.png"}));
    // Emptying two of the lists removes exactly their two pictures; the others keep their order.
    Pictures p = fitted();
    p.observations.values.clear();
    p.profiles.curves.clear();
    EXPECT_EQ(names(evolvo::plot::gnuplot_script(p, "out")),
              (std::vector<std::string>{"out/residuals.png", "out/fit-progress.png"}));
    EXPECT_TRUE(names(evolvo::plot::gnuplot_script(Pictures{}, "out")).empty());
}

TEST(PlotFitScript, TheDataOfEachPicture) {
    const std::string s = evolvo::plot::gnuplot_script(fitted(), "out").text;
    // The target with its error at 1, the fitted number beside it at 2.
    EXPECT_EQ(block(s, "obs_target_0"), "1 300 2.5\n");
    EXPECT_EQ(block(s, "obs_fitted_0"), "2 305\n");
    // An error of 0 is still written as the third number, so the block keeps its three columns for
    // the weight 0 case.
    EXPECT_EQ(block(s, "obs_target_2"), "1 1 0\n");
    EXPECT_EQ(s.find("$obs_fitted_2"), std::string::npos);  // no number: nothing drawn
    // Inside single quotes gnuplot writes an apostrophe as two. The text 1/sqrt(weight) appears
    // because the sample marks this error as not coming from a sigma: 0.5 belongs to a weight of
    // 4.
    EXPECT_NE(s.find("set title 'it''s: target 10 +/- 0.5 = 1/sqrt(weight)'\n"), std::string::npos);
    EXPECT_NE(s.find("set title 'off: target 1, weight 0'\n"), std::string::npos);
    EXPECT_NE(s.find("set xtics ('T' 1, 'it''s' 2) rotate by -30\n"), std::string::npos);
    // Two residual sets give two panels, one above the other.
    EXPECT_NE(s.find("set multiplot layout 2,1\n"), std::string::npos);
    EXPECT_EQ(block(s, "residuals_0"), "0.5 1.25\n2 -0.5\n");
    EXPECT_EQ(block(s, "residuals_1"), "1 2\n2 -2\n");
    EXPECT_NE(s.find("set ylabel 'residual (fitted - target) / error'\n"), std::string::npos);
    // The threshold spans the profile's held values; the estimate stands alone.
    EXPECT_EQ(block(s, "profile_0"), "0.375 9.5\n0.5 5\n0.625 6.5\n");
    EXPECT_EQ(block(s, "estimate_0"), "0.5 5\n");
    // The line runs from the smallest held value, 0.375, to the largest, 0.625, at the constant
    // height 8.75.
    EXPECT_EQ(block(s, "threshold_0"), "0.375 8.75\n0.625 8.75\n");
    EXPECT_NE(s.find("title 'threshold of the 95% interval'"), std::string::npos);
    EXPECT_EQ(block(s, "fit_values"), "1 4\n2 9\n3 1.5\n");
    // Evaluation 2 with value 9 is among the values but not in the line of best ones.
    EXPECT_EQ(block(s, "fit_best"), "1 4\n3 1.5\n");
}

TEST(PlotFitScript, AProfileWithoutThresholdHasNoLine) {
    Pictures p = fitted();
    // A threshold of 0 stands for none, as when the profile file has no threshold row. Searching
    // the whole script for the word covers the data block, the plot command and the legend
    // together.
    p.profiles.threshold = 0;
    const std::string s = evolvo::plot::gnuplot_script(p, "out").text;
    EXPECT_EQ(s.find("threshold"), std::string::npos);
}

TEST(PlotFitScript, AtMostSixteenPanels) {
    Pictures p;
    // Twenty observations exceed the limit, so the last four get no panel.
    for (int i = 0; i < 20; ++i)
        p.observations.values.push_back({"o" + std::to_string(i), 1, 1, true, 1});
    const std::string s = evolvo::plot::gnuplot_script(p, "out").text;
    // Numbering starts at 0, so 15 is the sixteenth panel. The space after the number ends the
    // name, which keeps a longer number from matching.
    EXPECT_NE(s.find("$obs_target_15 "), std::string::npos);
    EXPECT_EQ(s.find("$obs_target_16 "), std::string::npos);
    EXPECT_NE(s.find("set multiplot layout 4,4 "), std::string::npos);
}

// gnuplot's warnings (an empty range, a plot without points) would show on
// its standard error, which evolvo-plot passes on to the user.
TEST(PlotFitScript, TheRealGnuplotDrawsThemWithoutAWord) {
    const evolvo::plot::Seam seam = evolvo::plot::real_seam();
    const std::string gnuplot = seam.find_program("gnuplot");
    if (gnuplot.empty())
        GTEST_SKIP() << "gnuplot is not installed (Debian: apt-get install gnuplot-nox)";
    support::ScratchDir dir;
    Pictures p = fitted();
    p.problem = "Kalibrierung";
    // A logarithmic axis is possible here since the sample's values 4, 9 and 1.5 are all positive.
    p.fit_progress.log = true;
    const auto script = evolvo::plot::gnuplot_script(p, dir.path());
    const auto finished = seam.run(gnuplot, script.text);
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.err, "");
    for (const auto& f : script.files) {
        // gnuplot draws into the part path, so the picture has to be looked for there after the
        // script has run.
        const std::string png = support::read_file(f.part);
        // A PNG file starts with a byte that is not text, followed by the letters PNG, hence the
        // comparison from position 1.
        EXPECT_EQ(png.substr(1, 3), "PNG") << f.part;
        EXPECT_GT(png.size(), 5000u) << f.part;
    }
}

}  // namespace
}  // namespace plot_test
