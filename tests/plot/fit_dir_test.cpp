// evolvo-plot in the directory of a real evolvo-fit run (awk models, one
// with a series and its errors, one with observation rules, both with
// --profile), with the real gnuplot behind a wrapper that keeps the script:
// the pictures drawn alone without a history, and their data as evolvo-fit
// left them: the residuals' squares add up to the best value of the log,
// the observations are the best evaluation's numbers, and the profiles'
// line is the threshold evolvo-fit printed. Without gnuplot the cases
// report themselves skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "plot/seam.h"
#include "programs.h"

namespace plot_test {
namespace {

// The rows of a data block of the script, each as its numbers.
std::vector<std::vector<double>> rows(const std::string& script, const std::string& name) {
    std::vector<std::vector<double>> out;
    std::istringstream in(
        script.substr(std::min(script.find("$" + name + " << EOD\n"), script.size())));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line != "EOD") {
        std::istringstream words(line);
        out.emplace_back();
        for (double x = 0; words >> x;) out.back().push_back(x);
    }
    return out;
}

double sum_of_squares(const std::vector<std::vector<double>>& r) {
    double sum = 0;
    for (const auto& row : r) sum += row.at(1) * row.at(1);
    return sum;
}

// The fields of the log's line with the lowest value, by the heading's names.
struct Best {
    std::vector<std::string> names;
    std::vector<double> fields;
    double field(const std::string& name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return fields.at(i);
        return NAN;
    }
};

Best lowest_in(const std::string& csv) {
    std::istringstream in(csv);
    std::string line;
    Best best;
    std::getline(in, line);
    std::istringstream heading(line);
    for (std::string w; std::getline(heading, w, ',');) best.names.push_back(w);
    double lowest = INFINITY;
    while (std::getline(in, line)) {
        std::vector<double> f;
        std::istringstream fields(line);
        for (std::string w; std::getline(fields, w, ',');)
            f.push_back(std::strtod(w.c_str(), nullptr));
        Best row{best.names, f};
        if (row.field("value") < lowest) {
            lowest = row.field("value");
            best.fields = f;
        }
    }
    return best;
}

class PlotFitDirectory : public testing::Test {
protected:
    void SetUp() override {
        gnuplot = evolvo::plot::real_seam().find_program("gnuplot");
        if (gnuplot.empty())
            GTEST_SKIP() << "gnuplot is not installed (Debian: apt-get install gnuplot-nox)";
        ::mkdir((dir / "bin").c_str(), 0755);
        support::write_file(dir / "bin/gnuplot", "#!/bin/sh\ntee '" + dir / "script.gp" + "' | '" +
                                                     gnuplot + "' \"$@\"\n");
        ::chmod((dir / "bin/gnuplot").c_str(), 0755);
    }
    void fit(const std::string& problem, const std::string& configuration) {
        support::write_file(dir / "conditio.dat", problem);
        support::write_file(dir / "evolvo-sim.cfg", configuration);
        const support::Result r = support::run(EVOLVO_FIT, dir.path(), "--profile");
        ASSERT_EQ(r.status, 0) << r.err;
        fit_out = r.out;
    }
    support::Result plot() {
        const char* path = std::getenv("PATH");
        return support::run(
            "/usr/bin/env", dir.path(),
            std::vector<std::string>{"PATH=" + dir / "bin" + ":" + (path ? path : ""), EVOLVO_PLOT,
                                     "."});
    }
    std::string script() const { return support::read_file(dir / "script.gp"); }
    // "sum of squares up to X" of evolvo-fit's profile block.
    double printed_threshold() const {
        const auto at = fit_out.find("sum of squares up to ");
        return at == std::string::npos ? NAN : std::strtod(fit_out.c_str() + at + 21, nullptr);
    }
    void expect_pictures(const support::Result& r, const std::vector<std::string>& names) {
        std::string want;
        for (const std::string& n : names) {
            want += "./" + n + "\n";
            const std::string png = support::read_file(dir / n);
            EXPECT_EQ(png.substr(1, 3), "PNG") << n;
        }
        EXPECT_EQ(r.out, want);
    }

    std::string gnuplot, fit_out;
    support::ScratchDir dir;
};

const char* const Decay = "Zerfall\nParameterzahl: 2\nName Start Unten Oben\na 1 0 10\nk 1 0 5\n";

TEST_F(PlotFitDirectory, ASeriesWithItsErrors) {
    std::string data = "# time conc sd\n";
    for (int i = 0; i < 12; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%g %.6g %g\n", 0.5 * i,
                      3 * std::exp(-0.2 * i) + 0.05 * std::sin(1.7 * i + 0.3), 0.05 + 0.01 * i);
        data += line;
    }
    support::write_file(dir / "data.dat", data);
    fit(Decay,
        "command awk -v a={{a}} -v k={{k}} 'BEGIN { for (i = 0; i <= 60; i++) { t = 0.1 * i; "
        "printf \"%g %.15g\\n\", t, a * exp(-k * t) } }' > curve.txt\n"
        "series curve.txt 1 2 measured data.dat 1 2 sigma 3\nkeep_best yes\n");
    const support::Result r = plot();
    ASSERT_EQ(r.status, 0) << r.err;
    expect_pictures(r, {"fit.png", "residuals.png", "profiles.png", "fit-progress.png"});
    EXPECT_EQ(r.err, "evolvo-plot: no history file in .: fit.png drawn alone\n");
    const std::string s = script();
    // The series' value is the mean of the squared deviations in units of the errors.
    const auto residuals = rows(s, "residuals_0");
    ASSERT_EQ(residuals.size(), 12u);
    const double best = lowest_in(support::read_file(dir / "evolvo-fit.csv")).field("value");
    EXPECT_NEAR(sum_of_squares(residuals) / 12, best, 1e-9 * best);
    EXPECT_NE(s.find("set ylabel 'residual (simulated - measured) / sigma'\n"), std::string::npos);
    EXPECT_NE(s.find("set xlabel 'time'\n"), std::string::npos);
    const auto threshold = rows(s, "threshold_1");
    ASSERT_EQ(threshold.size(), 2u);
    EXPECT_NEAR(threshold[0][1], printed_threshold(), 1e-5 * threshold[0][1]);
    EXPECT_EQ(rows(s, "fit_values").size(), rows(s, "fit_values").back().at(0));  // every run
}

TEST_F(PlotFitDirectory, ObservationRulesWithSigmaAndWeights) {
    std::string cfg =
        "command awk -v a={{a}} -v k={{k}} 'BEGIN { for (i = 0; i < 6; i++) printf \"o%d "
        "%.15g\\n\", i, a * exp(-k * i) }'\n";
    const char* errors[] = {"sigma 0.1", "sigma 0.2", "4", "sigma 0.05", "0", "sigma 0.3"};
    for (int i = 0; i < 6; ++i) {
        char line[120];
        std::snprintf(line, sizeof line, "observation o%d %.6g %s stdout regex ^o%d (\\S+)\n", i,
                      3 * std::exp(-0.4 * i) + 0.05 * std::sin(1.7 * i + 0.3), errors[i], i);
        cfg += line;
    }
    fit(Decay, cfg);
    const support::Result r = plot();
    ASSERT_EQ(r.status, 0) << r.err;
    expect_pictures(r, {"observations.png", "residuals.png", "profiles.png", "fit-progress.png"});
    EXPECT_EQ(r.err,
              "evolvo-plot: no history file in .: evolvo-fit's pictures drawn alone\n"
              "evolvo-plot: residuals.png: observation o4 not drawn: weight 0\n");
    const std::string s = script();
    const Best best = lowest_in(support::read_file(dir / "evolvo-fit.csv"));
    for (int i = 0; i < 6; ++i) {
        const auto fitted = rows(s, "obs_fitted_" + std::to_string(i));
        ASSERT_EQ(fitted.size(), 1u) << i;
        EXPECT_EQ(fitted[0].at(1), best.field("obs:o" + std::to_string(i))) << i;
    }
    EXPECT_EQ(rows(s, "obs_target_2").at(0).at(2), 0.5);  // weight 4
    EXPECT_EQ(rows(s, "obs_target_3").at(0).at(2), 0.05);
    // The observations' value is the sum of the weighted squares.
    const double value = best.field("value");
    EXPECT_NEAR(sum_of_squares(rows(s, "residuals_0")), value, 1e-9 * value);
    EXPECT_NE(s.find("set xtics ('o0' 1, 'o1' 2, 'o2' 3, 'o3' 4, 'o5' 6)"), std::string::npos);
    EXPECT_NEAR(rows(s, "threshold_0").at(0).at(1), printed_threshold(),
                1e-5 * printed_threshold());
}

}  // namespace
}  // namespace plot_test
