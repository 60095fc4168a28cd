// --watch in-process: the stand-in pauses take no time and move the run on a
// step, so each case shows when a drawing comes, and how the watch ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "fake_seam.h"
#include "files.h"
#include "plot/program.h"

namespace plot_test {

namespace {

// Runs the whole program with --watch on a scratch directory, with FakeSystem in place of the
// clock, gnuplot and the process table. SetUp leaves a run that looks alive, append lets its
// history grow, and each test's on_pause changes the files or the system's state at a chosen
// pause. The number of scripts then tells how often the watch drew, and the number of pauses when
// it ended. A test must set on_pause before it calls watch, which returns only once the watch is
// over.
const std::string Heading = "Active problem: \"Kugel\":\n\n";

// Whole numbers print without a decimal point, so the tests can look for rows such as "2 4" in the
// script.
std::string best_line(int generation, double value) {
    std::ostringstream s;
    s << "Gen = " << generation << ",  Val = " << value << ";    present sleep time 0\n";
    return s.str();
}

class PlotWatch : public ::testing::Test {
protected:
    void SetUp() override {
        support::write_file(dir / "strateg.dat",
                            "GAV-0.5 minimize\nsimulator_name ./s.sh\noptidelay 0\n"
                            "individual_number 4\nbest 2\ninbreeding 0\ndisplay 2\n"
                            "result_file r.erg\nhistory_file h.his\ntransfer_dir transfer/\n"
                            "tau0 0.3\ntau1 0.3\ninit_var 0.5\nauto_stop 2\n");
        ASSERT_EQ(mkdir((dir / "transfer").c_str(), 0755), 0);
        // The lock file marks the run as going on; a test ends the run by removing it or by
        // setting system.alive to false.
        support::write_file(dir / "transfer/evolvo.lock", "process 4242 in " + dir.path() + "\n");
    }
    // SetUp writes no history file, so a test's first call creates it.
    void append(const std::string& text) {
        support::write_file(dir / "h.his", support::read_file(dir / "h.his") + text);
    }
    // Calls the program as main would: argv points into args, which must not change after the
    // pointers are taken, and ends in a null pointer that argc does not count. Each call replaces
    // out and err.
    int watch(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"evolvo-plot", "--watch"});
        args.push_back(dir.path());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::ostringstream o, e;
        const int status = evolvo::plot::run_program(static_cast<int>(args.size()), argv.data(),
                                                     system.seam(), o, e);
        out = o.str();
        err = e.str();
        return status;
    }

    support::ScratchDir dir;
    FakeSystem system;
    std::string out, err;
};

TEST_F(PlotWatch, DrawsAtEachChangeUntilEvolvoIsGone) {
    append(Heading + best_line(1, 8));
    // Pauses 2 and 4 bring nothing new to the history, so no drawing follows them.
    system.on_pause = [this](int pause) {
        if (pause == 1) append(best_line(2, 4));
        if (pause == 3) append(best_line(5, 1));
        if (pause == 4) system.alive = false;
    };
    EXPECT_EQ(watch({"--interval", "3"}), 0) << err;
    EXPECT_EQ(system.scripts.size(), 3u);  // at the start, after pauses 1 and 3
    EXPECT_EQ(system.pauses, (std::vector<int>{3000, 3000, 3000, 3000}));
    // The picture is named once, although it was drawn three times.
    EXPECT_EQ(out, (dir / "best.png") + "\n");
    EXPECT_EQ(err, "");
    EXPECT_NE(system.scripts.back().find("$best_points << EOD\n1 8\n2 4\n5 1\nEOD\n"),
              std::string::npos);
}

TEST_F(PlotWatch, TheRunsEndShowsInTheLastDrawing) {
    append(Heading + best_line(1, 8));
    // The last value and the end come in the same pause, so the watch has to draw once more before
    // it leaves.
    system.on_pause = [this](int) {
        append(best_line(2, 4));
        std::remove((dir / "transfer/evolvo.lock").c_str());
    };
    EXPECT_EQ(watch(), 0) << err;
    ASSERT_EQ(system.scripts.size(), 2u);
    EXPECT_EQ(system.pauses.size(), 1u);
    EXPECT_NE(system.scripts.back().find("\n2 4\n"), std::string::npos);
}

TEST_F(PlotWatch, AFinishedRunIsDrawnOnce) {
    // With no lock file the run counts as over from the start: one drawing and no pause.
    std::remove((dir / "transfer/evolvo.lock").c_str());
    append(Heading + best_line(1, 8));
    EXPECT_EQ(watch(), 0) << err;
    EXPECT_EQ(system.scripts.size(), 1u);
    EXPECT_TRUE(system.pauses.empty());
}

// The journal names its history file "history.txt".
TEST_F(PlotWatch, TheJournalsEndEndsIt) {
    support::write_file(dir / "history.txt", Heading + best_line(1, 8));
    const std::string journal = support::read_file(PLOT_FIXTURES "/plane.journal");
    // Cut off before its stop record, the journal is that of a run still going; the pause then
    // writes it whole.
    support::write_file(dir / "run.journal", journal.substr(0, journal.find("stop\t")));
    system.on_pause = [&](int) { support::write_file(dir / "run.journal", journal); };
    EXPECT_EQ(watch({"--history", dir / "history.txt"}), 0) << err;
    EXPECT_EQ(system.scripts.size(), 2u);
    EXPECT_EQ(system.pauses.size(), 1u);
    // The process still counts as alive, so it was the journal that ended the watch.
    EXPECT_TRUE(system.alive);
}

TEST_F(PlotWatch, ASignalEndsItAfterOneMoreDrawing) {
    append(Heading + best_line(1, 8));
    system.on_pause = [this](int pause) {
        if (pause < 2) return;
        append(best_line(2, 4));
        // 15 is SIGTERM. The run itself goes on, and the value appended in the same pause still
        // gets its drawing.
        system.signal = 15;
    };
    EXPECT_EQ(watch(), 0) << err;
    EXPECT_EQ(system.scripts.size(), 2u);
    EXPECT_EQ(system.pauses.size(), 2u);
}

TEST_F(PlotWatch, AYoungRunIsWaitedFor) {
    // Pause 2 changes nothing, and the message about the missing best value is expected only once,
    // not again after each pause.
    system.on_pause = [this](int pause) {
        if (pause == 1) append(Heading);
        if (pause == 3) append(best_line(1, 8));
        if (pause == 4) system.alive = false;
    };
    EXPECT_EQ(watch(), 0) << err;
    EXPECT_EQ(system.scripts.size(), 1u);
    EXPECT_EQ(out, (dir / "best.png") + "\n");
    EXPECT_EQ(err, "evolvo-plot: " + (dir / "h.his") +
                       ": no history file to draw; waiting for the run\n"
                       "evolvo-plot: " +
                       (dir / "h.his") +
                       ": run 1 has no new best value yet; waiting for the run\n");
}

TEST_F(PlotWatch, ARunThatEndsWithoutAnythingToDrawFails) {
    append(Heading);
    system.on_pause = [this](int) { system.alive = false; };
    EXPECT_EQ(watch(), 2);
    EXPECT_EQ(system.pauses.size(), 1u);
    // The line break right after "yet" tells this final error from the waiting message, which goes
    // on with a semicolon.
    EXPECT_NE(err.find("evolvo-plot: " + (dir / "h.his") + ": run 1 has no new best value yet\n"),
              std::string::npos)
        << err;
}

TEST_F(PlotWatch, GnuplotFailingEndsItAtOnce) {
    append(Heading + best_line(1, 8));
    system.gnuplot_status = 3;
    // Status 1 is for gnuplot failing, whereas a run with nothing to draw gives 2; gnuplot's own 3
    // appears only in the message.
    EXPECT_EQ(watch(), 1);
    EXPECT_TRUE(system.pauses.empty());
    EXPECT_EQ(err, "evolvo-plot: gnuplot failed (exit status 3)\n");
}

}  // namespace

}  // namespace plot_test
