// The generation report, the history file and the result file.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>

#include "base/population.h"
#include "in_process.h"
#include "optimizer/berichte.h"
#include "optimizer/optionen.h"

namespace evolvo {
namespace {

// Sets up a minimizing run in generation 3 whose best individual, 0.5, beats the best so far, 1
// from generation 1. A plain report therefore finds a new best; the tests change single values
// from there. The individuals and limits are globals, while the run's own state is in zustand.
class Reports : public support::InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        setze_Text(zustand.Name_of_the_Game, "Glocke");
        setze_Text(zustand.Histofile, "hist.dat");
        setze_Text(zustand.Ergebfile, "erg.dat");
        setze_Text(zustand.Errorfile, "Errors.Msg");
        zustand.groesser = 1;
        // Three different counts, 4 individuals, 3 displayed and 2 in the result file, so that a
        // mix-up would show in the expected texts.
        Indizahl = 4;
        Bestenzahl = 2;
        zustand.anzuzeigen = 3;
        Parazahl = Limitzahl = 2;
        Limits[0] = Kondition{"A", 1, 0, 10};
        Limits[1] = Kondition{"ein_sehr_langer_Parametername", 1, 0, 10};
        for (int j = 0; j < 4; ++j) {
            // The tens tell the numbers apart: 10 to 13 for the individuals, 20 to 23 and 30 to 33
            // for their parents. The values run 0.5, 1, 1.5, 2, best first when minimizing.
            Individuum[j].Kennzahl = 10 + j;
            Individuum[j].Mama = 20 + j;
            Individuum[j].Papa = 30 + j;
            Individuum[j].Wert = 0.5 * (j + 1);
            Individuum[j].Para[0] = j;
            Individuum[j].Para[1] = 1.25;
            Individuum[j].Streu[0] = 0.001;
            // Small enough to force the exponent form, expected as 2E-07.
            Individuum[j].Streu[1] = 2e-7;
        }
        zustand.Generation = 3;
        zustand.Bestwert = 1;
        zustand.Bestgeneration = 1;
        zustand.sleeptime = 2;
    }
    // Each call is a full report with its effects on zustand and the files, not just a look at the
    // text.
    std::string report_output() {
        testing::internal::CaptureStdout();
        berichte(zustand);
        return testing::internal::GetCapturedStdout();
    }
    Laufzustand zustand;
    const std::string List =
        "Present 3 best individuals:       (sleep time: 2)\n"
        "      10: from   20 and   30,  Value = 0.5\n"
        "      11: from   21 and   31,  Value = 1\n"
        "      12: from   22 and   32,  Value = 1.5\n"
        "========================================\n";
    // The result file counts individuals by their place, 0 and 1, not by their Kennzahl 10 and 11.
    // A name longer than its column is not cut but pushes the value to the right.
    const std::string Result =
        "Present results of \"Glocke\" after 3 generations:\n\n"
        "Coefficients of the individual no. 0: \n"
        "=================================================================\n"
        "Value: 0.5\n"
        "Parameter name     /    Value +/- remaining variation range:\n"
        "                      A:     0  +/-  0.001\n"
        "ein_sehr_langer_Parametername:     1.25  +/-  2E-07\n"
        "\n"
        "Coefficients of the individual no. 1: \n"
        "=================================================================\n"
        "Value: 1\n"
        "Parameter name     /    Value +/- remaining variation range:\n"
        "                      A:     1  +/-  0.001\n"
        "ein_sehr_langer_Parametername:     1.25  +/-  2E-07\n"
        "\n"
        "===============================================\n"
        "End of result printout\n";
};

TEST_F(Reports, ANewBestGoesIntoTheHistoryAndTheResultFile) {
    // The heading written beforehand must survive: the history is extended, while the result file
    // is written anew.
    write("hist.dat", "Active problem: \"Glocke\":\n\n");
    EXPECT_EQ(report_output(), List + "New best values in file 'erg.dat'.\n");
    EXPECT_EQ(zustand.Bestwert, 0.5);
    EXPECT_EQ(zustand.Bestgeneration, 3);
    EXPECT_EQ(read("hist.dat"),
              "Active problem: \"Glocke\":\n\nGen =    3,  Val = 0.5;    present sleep time 2\n");
    EXPECT_EQ(read("erg.dat"), Result);
}

TEST_F(Reports, WithoutANewBestTheBestSoFar) {
    zustand.Bestwert = 0.5;  // equal is no improvement
    // The old text serves as a marker: any rewriting of the result file would remove it.
    write("erg.dat", "earlier result\n");
    EXPECT_EQ(report_output(), List + "Absolute best value 0.5 in 1. generation\n\n");
    EXPECT_FALSE(exists("hist.dat"));
    EXPECT_EQ(read("erg.dat"), "earlier result\n");
}

// The direction is 1 for minimizing and -1 for maximizing.
struct NewBest {
    int direction;
    double best, so_far;
    bool is_new;
};

// googletest calls this to describe the parameter of a failed case; otherwise it would print the
// struct's bytes.
void PrintTo(const NewBest& c, std::ostream* os) {
    *os << "direction " << c.direction << ": best " << c.best << ", so far " << c.so_far
        << (c.is_new ? " is new" : " is not new");
}

class ReportsDirection : public Reports, public testing::WithParamInterface<NewBest> {};

TEST_P(ReportsDirection, DecidesOnTheNewBest) {
    const NewBest& c = GetParam();
    zustand.groesser = c.direction;
    Individuum[0].Wert = c.best;
    zustand.Bestwert = c.so_far;
    zustand.Bestgeneration = 1;
    report_output();
    // The run is in generation 3 and the best so far from 1, so this number shows the decision.
    // The history file doesn't exist before, so its presence shows it too.
    EXPECT_EQ(zustand.Bestgeneration, c.is_new ? 3 : 1);
    EXPECT_EQ(exists("hist.dat"), c.is_new);
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Comparisons with NaN are false, so a NaN never counts as better; but a NaN as best so far must
// give way to a number, or the run could never record a best again.
INSTANTIATE_TEST_SUITE_P(Values, ReportsDirection,
                         testing::Values(NewBest{-1, 12, 10, true}, NewBest{-1, 8, 10, false},
                                         NewBest{1, 8, 10, true}, NewBest{1, 12, 10, false},
                                         NewBest{1, NaN, 10, false}, NewBest{-1, 3, NaN, true}),
                         [](const testing::TestParamInfo<NewBest>& info) {
                             const NewBest& c = info.param;
                             // The index keeps the names unique; the first case is called
                             // Maximize0New.
                             return std::string(c.direction > 0 ? "Minimize" : "Maximize") +
                                    std::to_string(info.index) + (c.is_new ? "New" : "NotNew");
                         });

// --tol-fun and --tol-rel: the best value 0.5 (generation 3) against the
// best so far; whether it counts for "auto_stop" (moves Bestgeneration) and,
// counting or not, is recorded as a new best.
struct ToleranceCase {
    const char* name;
    int direction;
    // best has to be 0.5 in each case, since the expected list, history line and messages contain
    // that number.
    double best, so_far, absolute, relative;
    bool counts;
};

void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << c.name; }

class ReportsTolerance : public Reports, public testing::WithParamInterface<ToleranceCase> {
protected:
    // The settings are shared by the whole process and not part of zustand; without the reset a
    // tolerance would act on later tests.
    void TearDown() override {
        einstellungen() = Einstellungen{};
        Reports::TearDown();
    }
};

TEST_P(ReportsTolerance, CountsOnlyAnImprovementBeyondIt) {
    const ToleranceCase& c = GetParam();
    einstellungen().Toleranz_absolut = c.absolute;
    einstellungen().Toleranz_relativ = c.relative;
    zustand.groesser = c.direction;
    Individuum[0].Wert = c.best;
    zustand.Bestwert = c.so_far;
    EXPECT_EQ(report_output(), List + "New best values in file 'erg.dat'.\n");
    // The best value and both files follow any improvement; only Bestgeneration waits for one
    // beyond the tolerance.
    EXPECT_EQ(zustand.Bestwert, c.best);
    EXPECT_EQ(zustand.Bestgeneration, c.counts ? 3 : 1);
    EXPECT_EQ(read("hist.dat"), "Gen =    3,  Val = 0.5;    present sleep time 2\n");
    // The next generation without a new best names the generation the best
    // value came from, counted or not.
    zustand.Generation = 4;
    // For an improvement that didn't count, the message says 3 while Bestgeneration remains 1, so
    // the two generations have to be kept separately.
    EXPECT_EQ(report_output(), List + "Absolute best value 0.5 in 3. generation\n\n");
    EXPECT_EQ(zustand.Bestgeneration, c.counts ? 3 : 1);
}

// The gain must be greater than the tolerance. 0.75 - 0.5 is exactly 0.25 in binary, so the edge
// case isn't blurred by rounding. For the negative best the gain is 1 against 1.5 * |-0.5| = 0.75.
// With both tolerances given, 0.2 * 0.6 = 0.12 outweighs 0.05 and the gain 0.1 is too small. Half
// of an infinite best is infinite as well, and no gain exceeds that, so this case can't be left to
// the plain comparison.
INSTANTIATE_TEST_SUITE_P(
    Values, ReportsTolerance,
    testing::Values(ToleranceCase{"AbsoluteWithin", 1, 0.5, 0.6, 0.2, 0, false},
                    ToleranceCase{"AbsoluteBeyond", 1, 0.5, 0.6, 0.05, 0, true},
                    ToleranceCase{"AbsoluteExactlyIsWithin", 1, 0.5, 0.75, 0.25, 0, false},
                    ToleranceCase{"MaximizeWithin", -1, 0.5, 0.4, 0.2, 0, false},
                    ToleranceCase{"MaximizeBeyond", -1, 0.5, 0.4, 0.05, 0, true},
                    // 0.1 of |0.6|: 0.06 against the gain 0.1
                    ToleranceCase{"RelativeBeyond", 1, 0.5, 0.6, 0, 0.1, true},
                    ToleranceCase{"RelativeWithin", 1, 0.5, 0.6, 0, 0.2, false},
                    ToleranceCase{"RelativeOfANegativeBest", -1, 0.5, -0.5, 0, 1.5, true},
                    ToleranceCase{"TheLargerOfBothDecides", 1, 0.5, 0.6, 0.05, 0.2, false},
                    ToleranceCase{"NoNumberSoFarIsBeatenByAny", 1, 0.5, NaN, 1e9, 0, true},
                    ToleranceCase{"AnInfiniteBestIsBeatenByAny", 1, 0.5,
                                  std::numeric_limits<double>::infinity(), 0, 0.5, true}),
    [](const testing::TestParamInfo<ToleranceCase>& info) { return std::string(info.param.name); });

// Creeping improvements within the tolerance never count, however many.
TEST_F(Reports, CreepingImprovementsWithinTheToleranceLeaveTheBestGenerationAlone) {
    einstellungen().Toleranz_absolut = 1e-3;
    zustand.Bestwert = 0.5005;
    // Generations 3 to 7 each gain 1e-4 against a tolerance of 1e-3, from 0.5005 down to 0.5. Each
    // still writes its history line, hence five lines; the repeated subtraction rounds, hence
    // EXPECT_NEAR.
    for (zustand.Generation = 3; zustand.Generation < 8; ++zustand.Generation) {
        Individuum[0].Wert = zustand.Bestwert - 1e-4;
        report_output();
    }
    // Reset by hand, since this fixture's own teardown isn't the one that restores the settings.
    einstellungen() = Einstellungen{};
    EXPECT_EQ(zustand.Bestgeneration, 1);
    EXPECT_NEAR(zustand.Bestwert, 0.5, 1e-12);
    const std::string history = read("hist.dat");
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 5) << history;
}

// A best within the tolerance is remembered by its own run: a second run
// in the same process, with the same best value, names its own generation.
TEST_F(Reports, ABestWithinTheToleranceBelongsToItsOwnRun) {
    einstellungen().Toleranz_absolut = 0.2;
    zustand.Bestwert = 0.6;
    // The gain from 0.6 to 0.5 lies within 0.2: the first run notes generation 3 for its best but
    // leaves Bestgeneration at 1.
    report_output();
    EXPECT_EQ(zustand.Bestgeneration, 1);
    Laufzustand zweiter;
    zweiter.groesser = 1;
    zweiter.anzuzeigen = 3;
    zweiter.sleeptime = 2;
    zweiter.Generation = 4;
    zweiter.Bestgeneration = 1;
    // Equal to the best individual, so the second run finds nothing new. Its message must say
    // generation 1; a 3 would come from the first run's memory.
    zweiter.Bestwert = 0.5;
    zustand = zweiter;
    const std::string output = report_output();
    einstellungen() = Einstellungen{};
    EXPECT_EQ(output, List + "Absolute best value 0.5 in 1. generation\n\n");
}

TEST_F(Reports, WithoutDisplayOnlyTheHeadingAndTheRule) {
    zustand.anzuzeigen = 0;
    // Better than 0.5, so no new best is found and no file is touched.
    zustand.Bestwert = 0.1;
    EXPECT_EQ(report_output(),
              "Present 0 best individuals:       (sleep time: 2)\n"
              "========================================\n"
              "Absolute best value 0.1 in 1. generation\n\n");
}

TEST_F(Reports, ANegativeDisplayListsNothing) {
    // The heading prints the number as it is, while the list simply stays empty.
    zustand.anzuzeigen = -3;
    zustand.Bestwert = 0.1;
    EXPECT_EQ(report_output(),
              "Present -3 best individuals:       (sleep time: 2)\n"
              "========================================\n"
              "Absolute best value 0.1 in 1. generation\n\n");
}

TEST_F(Reports, AnUnwritableHistoryEndsTheRunWithTheStopMessage) {
    // A directory under that name makes opening for writing fail even for root, whom missing
    // permissions wouldn't stop.
    std::filesystem::create_directory(path("hist.dat"));
    testing::internal::CaptureStdout();
    const int status = exit_status([this] { berichte(zustand); });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, List + "\aFile <hist.dat> couldn't be written!!\n");
    EXPECT_EQ(pauses, std::vector<int>{5});
    // The best value is already taken over when the history fails, but the result file's turn has
    // not come. The simulator still gets its stop: an individual without parameters in o2s.dat,
    // and o2s.msg.
    EXPECT_EQ(zustand.Bestwert, 0.5);
    EXPECT_FALSE(exists("erg.dat"));
    EXPECT_EQ(read("o2s.dat").rfind("Individuum mit 0 Parametern\n", 0), 0u);
    EXPECT_TRUE(exists("o2s.msg"));
}

TEST_F(Reports, TheResultFileIsReplacedWhole) {
    // Much longer than the new result, so writing over it without cutting it off would leave a
    // tail of x.
    write("erg.dat", std::string(100000, 'x'));
    setze_Grabsteine(zustand);
    EXPECT_EQ(read("erg.dat"), Result);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(path("")))
        files += !e.is_directory() && e.path().filename() != "sim";
    EXPECT_EQ(files, 1) << "no temporary file may be left behind";
}

TEST_F(Reports, ADirectoryAsResultFileStaysUntouched) {
    std::filesystem::create_directory(path("erg.dat"));
    setze_Grabsteine(zustand);
    EXPECT_TRUE(std::filesystem::is_directory(path("erg.dat")));
    EXPECT_TRUE(std::filesystem::is_empty(path("erg.dat")));
    int entries = 0;
    // Directories count here, because erg.dat is one itself.
    for (const auto& e : std::filesystem::directory_iterator(path("")))
        entries += e.path().filename() != "sim";
    EXPECT_EQ(entries, 1) << "no temporary file may be left behind";
}

TEST_F(Reports, AResultFileInAMissingDirectoryIsSkippedWithALineOnStandardError) {
    // Unlike an unwritable history, this doesn't end the run: the call returns after the message,
    // and the directory isn't created.
    setze_Text(zustand.Ergebfile, "fehlt/erg.dat");
    testing::internal::CaptureStderr();
    setze_Grabsteine(zustand);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "evolvo: result file fehlt/erg.dat couldn't be written: No such file or directory\n");
    EXPECT_FALSE(exists("fehlt"));
}

TEST_F(Reports, ASymbolicLinkAsResultFileIsKept) {
    write("ziel.dat", "old\n");
    // The target is relative to the link's own directory. Renaming a new file onto the link would
    // replace the link and leave ziel.dat old.
    std::filesystem::create_symlink("ziel.dat", path("erg.dat"));
    setze_Grabsteine(zustand);
    EXPECT_TRUE(std::filesystem::is_symlink(path("erg.dat")));
    EXPECT_EQ(read("ziel.dat"), Result);
}

TEST_F(Reports, TheResultFileGetsTheUsualPermissions) {
    // A fixed umask makes the result independent of the user's: 0666 without 022 is 0644. A
    // temporary file from mkstemp would have 0600. The old mask returns before an ASSERT can leave
    // the test.
    const mode_t previous = umask(022);
    setze_Grabsteine(zustand);
    umask(previous);
    struct stat info;
    ASSERT_EQ(stat(path("erg.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace evolvo
