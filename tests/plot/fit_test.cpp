// The fit of a series calibration as evolvo-plot finds it: the
// configuration's series rule, the kept table of the best evaluation (the
// lowest over a parallel run's instances) and the measured points.
#include "plot/fit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "plot/gnuplot_script.h"

namespace plot_test {
namespace {

using evolvo::plot::Fit;
using evolvo::plot::Point;
using evolvo::plot::SeriesRule;

// Follows a calibration from the text of its configuration to the Fit that is drawn. rule() takes
// the series rule out of the configuration, read_fit() passes it on with the run directory, and
// the result holds the measured points, the simulated ones from the kept table, and their labels.
// The tests lay out the run directory beforehand: the fixture writes the measured file m.dat, and
// keep() puts a table and its sidecar where evolvo-sim or evolvo-fit would leave them. What cannot
// be drawn comes back as empty lists with a note. The remaining tests check the choice of axes,
// the words of a heading and the script text on their own.
SeriesRule rule(const std::string& configuration) {
    return evolvo::plot::take_configuration(configuration, "evolvo-sim.cfg").series;
}

// The configuration's refusal text is not looked at on this way, so the configurations given here
// have to be valid.
Fit read_fit(const std::string& run_dir, const std::string& configuration,
             std::vector<std::string>& notes) {
    return evolvo::plot::read_fit(run_dir, rule(configuration), notes);
}

// The simulated table has x in column 1 and y in column 3, the measured file x in column 2 and y
// in column 1. As the positions differ, swapped columns or files would show in the points.
const char* const Series = "command ngspice -b f.cir\nseries out/resp.txt 1 3 measured m.dat 2 1\n";

// A kept table in <run>/<dir>, with its sidecar unless sidecar is empty.
void keep(const support::ScratchDir& run, const std::string& dir, const std::string& table,
          const std::string& sidecar) {
    // Creates the parents too, as needed for nested directories such as w/1/best.
    std::filesystem::create_directories(run / dir);
    support::write_file(run / (dir + "/resp.txt"), table);
    // An empty sidecar argument means that no file is written at all, which is not the same as an
    // empty file.
    if (!sidecar.empty()) support::write_file(run / (dir + "/evolvo-sim.best"), sidecar);
}

std::vector<std::pair<double, double>> pairs(const std::vector<Point>& points) {
    std::vector<std::pair<double, double>> out;
    for (const Point& p : points) out.emplace_back(p.x, p.y);
    return out;
}

class PlotFit : public testing::Test {
protected:
    // The line of words among the data has no numbers in its columns and must be passed over
    // without a note.
    void SetUp() override {
        // Measured: x in column 2, y in column 1, under a heading.
        support::write_file(run / "m.dat", "# gain f\n-3 100\n-1 1000\nnot a number\n-4 10000\n");
    }
    support::ScratchDir run;
    std::vector<std::string> notes;
};

TEST_F(PlotFit, WithoutKeepBestThereIsNoFitAndNoNote) {
    // The table and the sidecar are both there, so it is the missing keep_best alone that leaves
    // the fit empty. The measured points are not returned either, though m.dat exists.
    keep(run, "evolvo-sim.work/best", "100 0 -2\n", "3 0.5\n");
    const Fit f = read_fit(run.path(), Series, notes);
    EXPECT_TRUE(f.measured.empty());
    EXPECT_TRUE(f.simulated.empty());
    EXPECT_TRUE(notes.empty());
}

TEST_F(PlotFit, KeptTableAndMeasuredPointsInTheirColumns) {
    // The table has a heading, a blank line and a middle column that must not reach the points.
    // The sidecar holds the evaluation's number and its value, which make up the label.
    keep(run, "evolvo-sim.work/best", "#Time v(out)\n100 0 -2.5\n1000 0 -1.5\n\n10000 9 -3.5\n",
         "17 0.25\n");
    const Fit f = read_fit(run.path(), std::string(Series) + "keep_best yes\n", notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(pairs(f.measured),
              (std::vector<std::pair<double, double>>{{100, -3}, {1000, -1}, {10000, -4}}));
    EXPECT_EQ(pairs(f.simulated),
              (std::vector<std::pair<double, double>>{{100, -2.5}, {1000, -1.5}, {10000, -3.5}}));
    EXPECT_EQ(f.simulated_label, "simulated, best evaluation 17 (value 0.25)");
    EXPECT_EQ(f.measured_label, "measured (m.dat)");
    EXPECT_FALSE(f.x_log);  // two decades, and linear all the same unless asked
}

TEST_F(PlotFit, TheLowestValueOverTheInstancesInTheNamedWorkDir) {
    support::write_file(run / "m.dat", "-3 1\n-1 2\n");
    // The y values 10 to 50 differ from table to table, so the points tell which one was taken.
    // Among the numbers in the sidecars under w, 0.125 is lower than 0.5, and instance 2 wins; the
    // 0 outside w would win if that directory were searched too.
    keep(run, "w/1/best", "1 0 10\n2 0 10\n", "4 0.5\n");
    keep(run, "w/2/best", "1 0 20\n2 0 20\n", "9 0.125\n");
    keep(run, "w/3/best", "1 0 30\n2 0 30\n", "");                   // no sidecar yet
    keep(run, "w/4/best", "1 0 40\n2 0 40\n", "12 nan\n");           // never the best
    keep(run, "evolvo-sim.work/best", "1 0 50\n2 0 50\n", "1 0\n");  // not the work_dir
    const Fit f = read_fit(run.path(), std::string(Series) + "keep_best yes\nwork_dir w\n", notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(pairs(f.simulated), (std::vector<std::pair<double, double>>{{1, 20}, {2, 20}}));
    EXPECT_EQ(f.simulated_label, "simulated, best evaluation 9 (value 0.125)");
    EXPECT_FALSE(f.x_log);
}

// After a polish in the search's directory the polish is what is drawn,
// also where the search once kept a lower value; a fit-best without its
// sidecar yet is not a table to draw.
TEST_F(PlotFit, EvolvoFitsKeptTableBeforeTheSearchs) {
    support::write_file(run / "m.dat", "-3 1\n-1 2\n");
    keep(run, "evolvo-sim.work/best", "1 0 10\n2 0 10\n", "40 0.01\n");
    keep(run, "evolvo-sim.work/fit-best", "1 0 20\n2 0 20\n", "");
    const std::string config = std::string(Series) + "keep_best yes\n";
    // Without its sidecar fit-best is passed over, and the search's table with 0.01 is drawn.
    EXPECT_EQ(read_fit(run.path(), config, notes).simulated_label,
              "simulated, best evaluation 40 (value 0.01)");
    // Adding the sidecar is all that changes between the two reads. It switches the choice to
    // fit-best, although 0.5 is worse than the search's 0.01, and the label then names evolvo-fit.
    support::write_file(run / "evolvo-sim.work/fit-best/evolvo-sim.best", "7 0.5\n");
    const Fit f = read_fit(run.path(), config, notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(pairs(f.simulated), (std::vector<std::pair<double, double>>{{1, 20}, {2, 20}}));
    EXPECT_EQ(f.simulated_label, "simulated, best evaluation 7 of evolvo-fit (value 0.5)");
}

TEST(PlotFitAxes, LinearUnlessAskedAndLogarithmicOnlyWherePositive) {
    // The first pair is what was asked for on the command line, the second what the axes become.
    struct Case {
        bool log_x, log_y;
        bool x_log, y_log;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {false, false, false, false, {}},
        {true, false, true, false, {}},
        {true, true, true, false, {"--log-y: fit.png's y axis is linear: not every y is positive"}},
    };
    for (const Case& c : cases) {
        Fit f;
        // The x values run from 10 to 10000, all positive; among the y values is -1 from the
        // simulated points. Asking for both axes therefore gives a logarithmic x, a linear y and
        // one note, and the wide range of x alone does not make its axis logarithmic.
        f.measured = {{100, 1}, {1000, 2}};
        f.simulated = {{10, 3}, {10000, -1}};
        std::vector<std::string> notes;
        evolvo::plot::choose_axes(f, c.log_x, c.log_y, notes);
        EXPECT_EQ(f.x_log, c.x_log) << c.log_x << c.log_y;
        EXPECT_EQ(f.y_log, c.y_log) << c.log_x << c.log_y;
        EXPECT_EQ(notes, c.notes);
    }
}

TEST_F(PlotFit, WhatIsMissingIsANote) {
    struct Case {
        const char* name;
        const char* measured;  // nullptr: no file
        bool kept;
        const char* note;
    };
    // RUN stands for the scratch directory, whose path is known when the test runs; it occurs once
    // in each note and is replaced before the comparison.
    const Case cases[] = {
        {"nothing kept", "-3 100\n", false,
         "fit.png not drawn: no kept table of a best evaluation in RUN/evolvo-sim.work/best yet"},
        {"no measured file", nullptr, true,
         "fit.png not drawn: the measured data RUN/m.dat cannot be read"},
        {"no measured points", "# only a heading\n", true,
         "fit.png not drawn: no points in columns 2 and 1 of RUN/m.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so the kept tables of the former case and its m.dat, or
        // the one from SetUp, have to go first. Removing a file that does not exist is no error.
        std::filesystem::remove_all(run / "evolvo-sim.work");
        std::filesystem::remove(run / "m.dat");
        if (c.measured) support::write_file(run / "m.dat", c.measured);
        if (c.kept) keep(run, "evolvo-sim.work/best", "100 0 -2\n", "3 0.5\n");
        std::vector<std::string> n;
        const Fit f = read_fit(run.path(), std::string(Series) + "keep_best yes\n", n);
        // Either list being empty is enough to keep the picture from being drawn; which one is
        // empty depends on the case.
        EXPECT_TRUE(f.measured.empty() || f.simulated.empty());
        std::string want = c.note;
        want.replace(want.find("RUN"), 3, run.path());
        // One note is expected, naming the first thing that stands in the way.
        EXPECT_EQ(n, std::vector<std::string>{want});
    }
}

// The heading of the measured file names the axes; without one the columns
// are named where they come from.
TEST_F(PlotFit, AxesNamedByTheMeasuredFilesHeading) {
    keep(run, "evolvo-sim.work/best", "100 0 -2\n", "3 0.5\n");
    const std::string config = std::string(Series) + "keep_best yes\n";
    Fit f = read_fit(run.path(), config, notes);
    // The heading is "# gain f": x comes from column 2 of the measured file and is called f, y
    // from column 1 and is called gain. The heading of the simulated table plays no part.
    EXPECT_EQ(f.x_label, "f");
    EXPECT_EQ(f.y_label, "gain");
    support::write_file(run / "m.dat", "-3 100\n-1 1000\n");
    f = read_fit(run.path(), config, notes);
    EXPECT_EQ(f.x_label, "column 1 of out/resp.txt, column 2 of m.dat");
    EXPECT_EQ(f.y_label, "column 3 of out/resp.txt, column 1 of m.dat");
    EXPECT_TRUE(notes.empty());
}

TEST(PlotFitHeading, TheFirstLineWhenItHoldsNoNumber) {
    struct Case {
        const char* text;
        int column;
        const char* word;
    };
    // The comment sign may touch the first word or stand apart without shifting the columns. A
    // column past the last word gives an empty word, and so does a first line with a number in it,
    // as in "t 2", even when the column asked for holds a word.
    const Case cases[] = {
        {"#t conc sd\n1 2 3\n", 2, "conc"},
        {"# t conc\n1 2\n", 1, "t"},
        {"t conc\n1 2\n", 2, "conc"},
        {"t conc\n1 2\n", 3, ""},
        {"1 2\nt conc\n", 1, ""},
        {"t 2\n1 2\n", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evolvo::plot::heading_word(c.text, c.column), c.word) << c.text << c.column;
}

// The same columns as Series, with the standard errors in column 3 of the measured file.
const char* const WithSigma =
    "command ngspice -b f.cir\nseries out/resp.txt 1 3 measured m.dat 2 1 sigma 3\nkeep_best "
    "yes\n";

TEST_F(PlotFit, StandardErrorsFromTheNamedColumn) {
    keep(run, "evolvo-sim.work/best", "100 0 -2\n", "3 0.5\n");
    support::write_file(run / "m.dat", "# gain f sd\n-3 100 0.5\n-1 1000 0.25\n");
    const Fit f = read_fit(run.path(), WithSigma, notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(pairs(f.measured), (std::vector<std::pair<double, double>>{{100, -3}, {1000, -1}}));
    // The errors run parallel to the measured points: the one at index i belongs to the point at
    // index i.
    EXPECT_EQ(f.measured_sigma, (std::vector<double>{0.5, 0.25}));
}

// evolvo-sim refuses a point without a positive error; what it refuses is
// drawn without any bars rather than as exact beside the others.
TEST_F(PlotFit, AMissingErrorDrawsNoBarsWithANote) {
    keep(run, "evolvo-sim.work/best", "100 0 -2\n", "3 0.5\n");
    // The empty string leaves the second row with two columns; the others fill the third with
    // something that is not a positive number.
    for (const char* bad : {"", "0", "-1", "nan", "x"}) {
        // The bad error sits between two good ones. All three points stay, but the list of errors
        // is emptied as a whole, since a shorter list would no longer match the points by index.
        support::write_file(run / "m.dat",
                            std::string("-3 100 0.5\n-1 1000 ") + bad + "\n-4 10000 1\n");
        std::vector<std::string> n;
        const Fit f = read_fit(run.path(), WithSigma, n);
        EXPECT_EQ(f.measured.size(), 3U) << bad;
        EXPECT_TRUE(f.measured_sigma.empty()) << bad;
        EXPECT_EQ(n, std::vector<std::string>{"fit.png: no error bars: measured point 2 of " +
                                              (run / "m.dat") +
                                              " has no positive standard error in column 3"})
            << bad;
    }
}

TEST(PlotFitScript, ErrorBarsAndAxisNames) {
    evolvo::plot::Pictures p;
    p.fit.measured = {{1, 2}, {3, 4}};
    p.fit.simulated = {{1, 2.5}, {3, 3.5}};
    p.fit.x_label = "t";
    p.fit.y_label = "conc";
    std::string s = evolvo::plot::gnuplot_script(p, "out").text;
    EXPECT_NE(s.find("set xlabel 't'\nset ylabel 'conc'\n"), std::string::npos);
    EXPECT_NE(s.find("$fit_measured << EOD\n1 2\n3 4\nEOD\n"), std::string::npos);
    EXPECT_NE(s.find("$fit_measured using 1:2 with points"), std::string::npos);
    // With no errors the block has two columns, and the word must not occur anywhere in the
    // script.
    EXPECT_EQ(s.find("yerrorbars"), std::string::npos);
    // Filling the errors is the only change: it adds the third column to the block and turns the
    // plain points into bars.
    p.fit.measured_sigma = {0.5, 0.25};
    s = evolvo::plot::gnuplot_script(p, "out").text;
    EXPECT_NE(s.find("$fit_measured << EOD\n1 2 0.5\n3 4 0.25\nEOD\n"), std::string::npos);
    EXPECT_NE(s.find("$fit_measured using 1:2:3 with yerrorbars pt 7"), std::string::npos);
}

}  // namespace
}  // namespace plot_test
