// One drawing, in-process with a stand-in gnuplot: which files of a run
// directory are taken, which run of the history, what the pictures' script
// says, and every fault's one line and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_seam.h"
#include "files.h"
#include "plot/program.h"
#include "programs.h"

namespace plot_test {

namespace {

// A strategy file in which only the history file's name varies. The name is relative, and the
// plotter looks for it in the run directory, not in the test's working directory.
std::string strategy(const std::string& history) {
    return "GAV-0.5\nminimize\nsimulator_name ./simulator.sh\noptidelay 0\nindividual_number 4\n"
           "best 2\ninbreeding 0\ndisplay 2\nresult_file result.erg\nhistory_file " +
           history + "\ntransfer_dir transfer/\ntau0 0.3\ntau1 0.3\ninit_var 0.5\nauto_stop 2\n";
}

const std::string Fixtures = PLOT_FIXTURES;

struct Outcome {
    int status;
    std::string out, err;
};

// The first column of a data block in a script.
std::vector<std::string> block_column(const std::string& script, const std::string& name) {
    // When the block is absent, find gives npos; min turns that into the script's length, so
    // substr yields an empty text instead of throwing, and the result is empty.
    std::vector<std::string> column;
    std::istringstream in(script.substr(std::min(script.find(name + " << EOD\n"), script.size())));
    std::string line;
    std::getline(in, line);
    // The line EOD closes the block; without that test the plot commands after it would be read as
    // data too.
    while (std::getline(in, line) && line != "EOD")
        column.push_back(line.substr(0, line.find(' ')));
    return column;
}

// Each test gets a run directory with a strategy file and a history of three runs, changes what it
// needs, then calls plot and checks the output, the picture files and the last script handed to
// the fake gnuplot.
class PlotDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        support::write_file(dir / "strateg.dat", strategy("runs.his"));
        support::write_file(dir / "runs.his", support::read_file(Fixtures + "/three_runs.his"));
    }
    // Builds the command line as a shell would: program name, the given options, then the run
    // directory, which is the scratch directory unless another is named.
    Outcome plot(std::vector<std::string> args, const std::string& run_dir = "") {
        args.insert(args.begin(), "evolvo-plot");
        args.push_back(run_dir.empty() ? dir.path() : run_dir);
        // The pointers lead into args, so args must not grow after this.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::ostringstream out, err;
        const int status = evolvo::plot::run_program(static_cast<int>(args.size()), argv.data(),
                                                     system.seam(), out, err);
        return {status, out.str(), err.str()};
    }
    std::string picture(const std::string& name) const { return dir / name; }
    // An empty text when gnuplot was not started, since back() on an empty vector is undefined.
    std::string script() const { return system.scripts.empty() ? "" : system.scripts.back(); }

    support::ScratchDir dir;
    FakeSystem system;
};

TEST_F(PlotDrawing, TheLastOfSeveralRunsByDefault) {
    const Outcome o = plot({});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, picture("best.png") + "\n");
    // The whole of standard error is compared: the note on which run was picked comes first, then
    // the one on the value that could not be drawn.
    EXPECT_EQ(o.err, "evolvo-plot: " + (dir / "runs.his") +
                         ": 3 runs in the history file; drawing the last, run 3 (--run N for "
                         "another)\n"
                         "evolvo-plot: best.png: 1 best value not drawn, not a finite number\n");
    EXPECT_EQ(support::read_file(picture("best.png")), "\x89PNG fake");
    EXPECT_FALSE(support::exists(picture("best.png.part")));
    const std::string s = script();
    EXPECT_NE(s.find("set title 'Best value by generation - Kugel (run 3 of 3)'"),
              std::string::npos);
    // The text runs to EOD, so the block must hold these three points and no more; the value that
    // is not finite is left out.
    EXPECT_NE(s.find("$best_points << EOD\n1 12.5\n3 1.5e-05\n7 0\nEOD\n"), std::string::npos) << s;
    // A value of 0 keeps the axis linear.
    EXPECT_NE(s.find("\nunset logscale y\n"), std::string::npos);
    EXPECT_NE(s.find("set ylabel 'best value so far (minimized)'"), std::string::npos);
}

// Naming the run drops the notice about several runs, hence the empty standard error. The values
// drawn are all positive, which gives the logarithmic axis without any --scale.
TEST_F(PlotDrawing, RunNamedByNumberWithALogarithmicAxis) {
    const Outcome o = plot({"--run", "1"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::string s = script();
    EXPECT_NE(s.find("'Best value by generation - Gaussfit (run 1 of 3)'"), std::string::npos);
    // The newline in front matters: "unset logscale y" contains "set logscale y" as well.
    EXPECT_NE(s.find("\nset logscale y\n"), std::string::npos);
    // Values are written with 17 significant digits, enough to give back the same double; 0.583075
    // therefore appears as 0.58307500000000001.
    EXPECT_NE(s.find("$best_line << EOD\n1 0.58307500000000001\n2 0.51985000000000003\n"
                     "5 0.011451599999999999\nEOD\n"),
              std::string::npos)
        << s;
}

TEST_F(PlotDrawing, ScaleForcedLinear) {
    // Run 1 is drawn logarithmically by default, so it is the option that removes the setting
    // here.
    ASSERT_EQ(plot({"--run", "1", "--scale", "linear"}).status, 0);
    EXPECT_EQ(script().find("\nset logscale y\n"), std::string::npos);
}

// On a log axis a value of 0 cannot be drawn; it is left out and said so.
TEST_F(PlotDrawing, ScaleForcedLogarithmicLeavesOutZero) {
    const Outcome o = plot({"--scale", "log"});
    ASSERT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("evolvo-plot: best.png: 1 best value not drawn, not positive on a "
                         "logarithmic axis\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(script().find("$best_points << EOD\n1 12.5\n3 1.5e-05\nEOD\n"), std::string::npos);
}

TEST_F(PlotDrawing, OutputDirectory) {
    support::ScratchDir elsewhere;
    const Outcome o = plot({"--run", "1", "-o", elsewhere.path()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, (elsewhere / "best.png") + "\n");
    EXPECT_FALSE(support::exists(picture("best.png")));
}

// The journal's run is the one whose heading follows the history file's
// length when the journal began.
TEST_F(PlotDrawing, JournalDrawnWithItsOwnRunOnly) {
    std::string journal = support::read_file(Fixtures + "/plane.journal");
    support::write_file(dir / "strateg.dat", strategy("history.txt"));
    support::write_file(dir / "history.txt",
                        "Active problem: \"Ebene\":\n\n"
                        "Gen =    1,  Val = 30;    present sleep time 0\n");
    support::write_file(dir / "plane.journal", journal);
    Outcome o = plot({});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, picture("best.png") + "\n" + picture("evaluations.png") + "\n" +
                         picture("parameters.png") + "\n");
    EXPECT_EQ(o.err, "evolvo-plot: evaluations.png: 1 evaluation not drawn, not a finite number\n");
    const std::string s = script();
    // The journal's last generation carries the best value's line on.
    EXPECT_NE(s.find("$best_line << EOD\n1 30\n3 30\nEOD\n"), std::string::npos) << s;
    // One table per series: evaluation, value, x, y; the fourth answer was
    // nan, its parameters are still drawn.
    EXPECT_NE(s.find("$evaluations_0 << EOD\n1 5 3 2\n2 5.2436513776999991 2.9794399999999999 "
                     "2.1512899999999999\n"),
              std::string::npos)
        << s;
    // The value column holds NaN, which gnuplot skips, while the parameters keep their numbers; a
    // row left out would lose those points from parameters.png.
    EXPECT_NE(s.find("\n4 NaN -0.34703499999999998 1.11774\n"), std::string::npos);
    EXPECT_NE(s.find("\n7 82.592630280199998 9.4451900000000002 4.3572899999999999\nEOD\n"),
              std::string::npos);
    // Columns are evaluation, value, x and y, so 1:4 draws y over the evaluation.
    EXPECT_NE(s.find("plot $evaluations_0 using 1:4 with points"), std::string::npos);
    // The first answer, 5, is never beaten; a second point at evaluation 7, the last, carries the
    // line to the edge.
    EXPECT_NE(s.find("$best_so_far << EOD\n1 5\n7 5\nEOD\n"), std::string::npos) << s;
    EXPECT_NE(s.find("set title 'x'"), std::string::npos);
    EXPECT_NE(s.find("set title 'y'"), std::string::npos);

    // A later run appended to the history: the journal is not its.
    support::write_file(dir / "history.txt", support::read_file(dir / "history.txt") +
                                                 "Active problem: \"Ebene\":\n\n"
                                                 "Gen =    2,  Val = 3;    present sleep time 0\n");
    // The last run is now run 2, so the journal of run 1 must be left out, with a note naming the
    // file and the run.
    o = plot({});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, picture("best.png") + "\n");
    EXPECT_NE(o.err.find("evolvo-plot: " + (dir / "plane.journal") +
                         ": the journal of another run, not drawn with run 2 of " +
                         (dir / "history.txt") + "\n"),
              std::string::npos)
        << o.err;
    o = plot({"--run", "1"});
    EXPECT_EQ(o.out, picture("best.png") + "\n" + picture("evaluations.png") + "\n" +
                         picture("parameters.png") + "\n");
}

TEST_F(PlotDrawing, NewestOfSeveralJournals) {
    support::write_file(dir / "strateg.dat", strategy("history.txt"));
    // A heading without any value line: the run exists but has no best value yet.
    support::write_file(dir / "history.txt", "Active problem: \"Ebene\":\n\n");
    // Not readable as a journal, so success shows that the newer file was the one used.
    support::write_file(dir / "old.journal", "not a journal at all\n");
    support::write_file(dir / "new.journal", support::read_file(Fixtures + "/plane.journal"));
    // Sets both times back to 2001, so the order of age does not hang on how fast the two files
    // were written.
    utimbuf long_ago{1000000000, 1000000000};
    ASSERT_EQ(utime((dir / "old.journal").c_str(), &long_ago), 0);
    const Outcome o = plot({});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, picture("evaluations.png") + "\n" + picture("parameters.png") + "\n");
    EXPECT_NE(o.err.find("evolvo-plot: 2 journals in " + dir.path() + "; drawing the newest, " +
                         (dir / "new.journal") + " (--journal FILE for another)\n"),
              std::string::npos)
        << o.err;
    // Here the lack is a note, since the journal still gives pictures; with nothing else to draw
    // it is a fault of status 2, as in the PlotFaults case "run without a best value".
    EXPECT_NE(o.err.find(": run 1 has no new best value yet; best.png not drawn\n"),
              std::string::npos);
}

TEST_F(PlotDrawing, EvaluationLogsOfAParallelRunNamedByTheConfiguration) {
    // The configured name evals.csv stands for evals.1.csv and evals.2.csv, one log for each
    // instance of a parallel run.
    support::write_file(dir / "evolvo-sim.cfg",
                        "command ./model\nvalue stdout line 1 word 1\n# the log\nlog evals.csv\n");
    const std::string log = support::read_file(Fixtures + "/evolvo-sim.csv");
    support::write_file(dir / "evals.1.csv", log);
    support::write_file(dir / "evals.2.csv", log);
    // A log with a heading and no rows under the default name; the configured name must win over
    // it.
    support::write_file(dir / "evolvo-sim.csv", "Kennzahl,x,value,exit_status,seconds,failure\n");
    const Outcome o = plot({});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string s = script();
    EXPECT_NE(s.find("title 'instance 1'"), std::string::npos) << s;
    EXPECT_NE(s.find("title 'instance 2'"), std::string::npos);
    EXPECT_NE(s.find("set xlabel 'evaluation, the instances merged'"), std::string::npos);
    EXPECT_NE(s.find("set title 'Amplitude'"), std::string::npos);
    // The two logs alike, merged by when each evaluation began: one of each
    // in turn. The best so far runs over all eight, past the two failed ones.
    EXPECT_NE(s.find("best_so_far using"), std::string::npos);
    // Improvements come at 1, 3 and 7, all from instance 1. Instance 2 repeats the same values one
    // place later, and an equal value is no improvement; the point at 8 only carries the line to
    // the end.
    EXPECT_EQ(block_column(s, "$best_so_far"), (std::vector<std::string>{"1", "3", "7", "8"}));
    EXPECT_EQ(block_column(s, "$evaluations_0"), (std::vector<std::string>{"1", "3", "5", "7"}));
    EXPECT_EQ(block_column(s, "$evaluations_1"), (std::vector<std::string>{"2", "4", "6", "8"}));
    EXPECT_NE(o.err.find("evolvo-plot: evaluations.png: 1 evaluation not drawn, not a finite "
                         "number\n"),
              std::string::npos);

    // The history holds three runs and the log goes with the last, so naming run 1 leaves best.png
    // alone.
    const Outcome earlier = plot({"--run", "1"});
    EXPECT_EQ(earlier.out, picture("best.png") + "\n");
    EXPECT_NE(earlier.err.find(": the evaluation log is drawn with the last run only\n"),
              std::string::npos);
}

// A polish by evolvo-fit in the search's directory: its pictures beside the
// search's, with the history's last run only, as fit.png.
TEST_F(PlotDrawing, EvolvoFitsPicturesBesideTheSearchs) {
    // T has target 300 with a standard error of 2, P target 5 with weight 4 on the squared
    // deviation. Evaluation 2 gives 301 and 5.5, so the residuals are 1 / 2 = 0.5 and 0.5 *
    // sqrt(4) = 1, whose squares add up to its value 1.25.
    support::write_file(dir / "evolvo-sim.cfg",
                        "command ./md\n"
                        "observation T 300 sigma 2 stdout regex ^T (\\S+)\n"
                        "observation P 5 4 stdout regex ^P (\\S+)\n");
    support::write_file(dir / "evolvo-fit.csv",
                        "Kennzahl,a,obs:T,obs:P,value,exit_status,seconds,failure\n"
                        "1,1,304,6,5,0,0.1,\n2,2,301,5.5,1.25,0,0.1,\n");
    std::string profiles = "name,value,sse\n";
    for (int i = 0; i < 17; ++i) profiles += "p" + std::to_string(i) + ",1,1.25\n";
    support::write_file(dir / "evolvo-fit.profile.csv",
                        profiles + "sum of squares threshold,0.95,5.09\n");
    const Outcome o = plot({});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, picture("best.png") + "\n" + picture("observations.png") + "\n" +
                         picture("residuals.png") + "\n" + picture("profiles.png") + "\n" +
                         picture("fit-progress.png") + "\n");
    EXPECT_NE(o.err.find("evolvo-plot: profiles.png: the first 16 of 17 profiles drawn\n"),
              std::string::npos)
        << o.err;
    const std::string s = script();
    EXPECT_NE(s.find("$residuals_0 << EOD\n1 0.5\n2 1\nEOD\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Observations: each target with its error beside the fitted value, best "
                     "evaluation 2 of evolvo-fit (value 1.25)"),
              std::string::npos);

    EXPECT_EQ(plot({"--run", "1"}).out, picture("best.png") + "\n");
}

// A series and observations in one configuration: both fits, and the
// residuals of each in a panel of their own.
TEST_F(PlotDrawing, ASeriesAndObservationsInOneConfiguration) {
    // Without the strategy file no history is named, so best.png drops out; the fit pictures alone
    // are enough for status 0.
    std::filesystem::remove(dir / "strateg.dat");
    support::write_file(
        dir / "evolvo-sim.cfg",
        "command ./model\nseries curve.txt 1 2 measured data.dat 1 2\nkeep_best yes\n"
        "observation T 300 sigma 2 stdout regex ^T (\\S+)\n");
    // Measured 1 and 2.5 against the kept curve's 1.5 and 2 gives the residuals 0.5 and -0.5, so
    // the sign is model minus measurement.
    support::write_file(dir / "data.dat", "0 1\n1 2.5\n");
    std::filesystem::create_directories(dir / "evolvo-sim.work/fit-best");
    support::write_file(dir / "evolvo-sim.work/fit-best/curve.txt", "0 1.5\n1 2\n");
    support::write_file(dir / "evolvo-sim.work/fit-best/evolvo-sim.best", "2 1.25\n");
    support::write_file(dir / "evolvo-fit.csv",
                        "Kennzahl,a,obs:T,value,exit_status,seconds,failure\n"
                        "1,1,310,30,0,0.1,\n2,2,303,1.25,0,0.1,\n");
    const Outcome o = plot({});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, picture("fit.png") + "\n" + picture("observations.png") + "\n" +
                         picture("residuals.png") + "\n" + picture("fit-progress.png") + "\n");
    const std::string s = script();
    EXPECT_NE(s.find("$residuals_0 << EOD\n0 0.5\n1 -0.5\nEOD\n"), std::string::npos) << s;
    // The observation in a block of its own: (303 - 300) / 2 = 1.5.
    EXPECT_NE(s.find("$residuals_1 << EOD\n1 1.5\nEOD\n"), std::string::npos) << s;
    EXPECT_NE(s.find("set multiplot layout 2,1\n"), std::string::npos);
}

// A configuration edited wrongly since the run: the run's pictures are
// drawn all the same, the fit's are left out, and one line names the fault
// as evolvo-sim and evolvo-fit would name it.
TEST_F(PlotDrawing, ARefusedConfigurationLeavesOutTheFitPicturesWithOneLine) {
    const std::string good =
        "command ./model\nseries curve.txt 1 2 measured data.dat 1 2\nkeep_best yes\n";
    support::write_file(dir / "data.dat", "0 1\n1 2.5\n");
    std::filesystem::create_directories(dir / "evolvo-sim.work/best");
    support::write_file(dir / "evolvo-sim.work/best/curve.txt", "0 1.5\n1 2\n");
    support::write_file(dir / "evolvo-sim.work/best/evolvo-sim.best", "2 1.25\n");
    support::write_file(dir / "evolvo-sim.cfg", good);
    // Shows first that the files laid out do give a fit; otherwise its absence below would prove
    // nothing about the configuration.
    ASSERT_EQ(plot({}).out, picture("best.png") + "\n" + picture("fit.png") + "\n" +
                                picture("residuals.png") + "\n");

    support::write_file(dir / "evolvo-sim.cfg",
                        good + "observation T 300 sigma 0 stdout line 1 word 1\n");
    const Outcome o = plot({});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, picture("best.png") + "\n");
    const std::string line = "evolvo-plot: " + (dir / "evolvo-sim.cfg") +
                             ":4: the standard error \"0\" is not positive; the fit pictures are "
                             "left out and the evaluation log is looked for as evolvo-sim.csv\n";
    EXPECT_NE(o.err.find(line), std::string::npos) << o.err;
    // First and last occurrence are the same place, so the file is named once and the fault is not
    // reported twice.
    EXPECT_EQ(o.err.find("evolvo-sim.cfg"), o.err.rfind("evolvo-sim.cfg")) << o.err;
}

// Status 1 is for gnuplot failing, against 2 for the faults of the command line or the files.
TEST_F(PlotDrawing, GnuplotFailingPassesItsMessageOn) {
    system.gnuplot_status = 1;
    system.gnuplot_err = "line 12: undefined variable: x\n";
    const Outcome o = plot({"--run", "1"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err,
              "line 12: undefined variable: x\nevolvo-plot: gnuplot failed (exit status 1)\n");
    EXPECT_FALSE(support::exists(picture("best.png")));
}

struct FaultCase {
    std::string name;
    std::function<void(const support::ScratchDir&)> lay_out;
    std::vector<std::string> args;  // before the run directory; DIR is replaced by it
    std::string message;            // after "evolvo-plot: "; DIR replaced
    std::string run_dir;            // "" for the scratch directory; DIR replaced
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

FaultCase fault(const std::string& name, std::function<void(const support::ScratchDir&)> lay_out,
                const std::vector<std::string>& args, const std::string& message,
                const std::string& run_dir = "") {
    return {name, std::move(lay_out), args, message, run_dir};
}

// The scratch directory's path is not known when the table is built, so rows write DIR and this
// puts the path in: DIR/runs.his becomes the path followed by /runs.his.
std::string with_dir(std::string text, const std::string& dir) {
    for (auto at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at + 1))
        text.replace(at, 3, dir);
    return text;
}

// Takes the run directory and plot from PlotDrawing and adds the parameter through
// WithParamInterface, as TestWithParam would bring in a second Test base.
class PlotFaults : public PlotDrawing, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PlotFaults, OneLineAndStatus) {
    const FaultCase& c = GetParam();
    // Runs after SetUp, so a row can remove or overwrite the files made there.
    if (c.lay_out) c.lay_out(dir);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(with_dir(a, dir.path()));
    // The lack of gnuplot is no matter of files, so it hangs on the case's name; renaming that row
    // would switch it off.
    if (c.name == "no gnuplot") system.gnuplot_found = false;
    const Outcome o = plot(args, with_dir(c.run_dir, dir.path()));
    EXPECT_EQ(o.status, 2);
    // The full text is compared, so a fault may not be accompanied by other notes.
    EXPECT_EQ(o.err, "evolvo-plot: " + with_dir(c.message, dir.path()) + "\n");
    EXPECT_EQ(o.out, "");
    // The fault must be found before gnuplot gets a script.
    EXPECT_TRUE(system.scripts.empty());
}

void write(const support::ScratchDir& d, const std::string& name, const std::string& text) {
    support::write_file(d / name, text);
}

// Rows with nullptr use the directory as SetUp leaves it and provoke the fault by their arguments
// or surroundings. A strategy file without history_file shows the fallback name Historie.dat. The
// names hold spaces, which googletest does not accept, so they pass through case_name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlotFaults,
    ::testing::Values(
        fault("no gnuplot", nullptr, {},
              "gnuplot is not on PATH (Debian: apt-get install gnuplot-nox)"),
        FaultCase{
            "not a directory", nullptr, {}, "DIR/runs.his: not a run directory", "DIR/runs.his"},
        fault(
            "no strategy file", [](const auto& d) { std::remove((d / "strateg.dat").c_str()); }, {},
            "DIR/strateg.dat cannot be read to name the history file; name it with "
            "--history FILE"),
        fault(
            "no history file",
            [](const auto& d) { write(d, "strateg.dat", strategy("missing.his")); }, {},
            "DIR/missing.his: no history file to draw"),
        fault(
            "history file is a directory",
            [](const auto& d) { mkdir((d / "runs.his").c_str(), 0755); }, {"-H", "DIR"},
            "DIR: no history file to draw"),
        fault(
            "default history name",
            [](const auto& d) { write(d, "strateg.dat", "GAV-0.5 minimize\n"); }, {},
            "DIR/Historie.dat: no history file to draw"),
        fault(
            "empty history file", [](const auto& d) { write(d, "runs.his", ""); }, {},
            "DIR/runs.his: no run in the history file yet"),
        fault("run that does not exist", nullptr, {"--run", "4"},
              "DIR/runs.his: 3 runs in the history file, no run 4"),
        fault("run without a best value", nullptr, {"--run", "2"},
              "DIR/runs.his: run 2 has no new best value yet"),
        fault("journal named but missing", nullptr, {"--journal", "DIR/none.journal"},
              "DIR/none.journal: the journal cannot be read"),
        fault(
            "journal named but none", [](const auto& d) { write(d, "x.journal", "hello\n"); },
            {"--journal", "DIR/x.journal"}, "DIR/x.journal: not an evolvo journal"),
        fault("evaluation log named but missing", nullptr, {"-e", "DIR/none.csv"},
              "DIR/none.csv: the evaluation log cannot be read"),
        fault(
            "strategy file with an overlong line",
            [](const auto& d) {
                write(d, "strateg.dat", "GAV-0.5 minimize\n" + std::string(65537, 'x') + "\n");
            },
            {}, "DIR/strateg.dat:2: the line is longer than 65536 bytes"),
        fault(
            "evaluation log with an overlong line",
            [](const auto& d) {
                // 2^20 + 1 digits, one byte over this file's larger limit of 1048576.
                write(d, "long.csv",
                      "Kennzahl,x,value,exit_status,seconds,failure\n" +
                          std::string((1u << 20) + 1, '1') + "\n");
            },
            {"-e", "DIR/long.csv"}, "DIR/long.csv:2: the line is longer than 1048576 bytes"),
        fault("output directory missing", nullptr, {"--output", "DIR/pictures"},
              "DIR/pictures: no directory for the pictures")),
    [](const auto& info) { return support::case_name(info.param.name); });

}  // namespace

}  // namespace plot_test
