// The whole run in the test process, with the pauses caught by the seam; a
// failing run returns its status instead of ending the test process.
#include "peakprobe/lauf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "peakprobe/system.h"
#include "peakprobe/zustand.h"

namespace {

class PeakprobeRun : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = peakprobe::systemzugang();
        peakprobe::Systemzugang hooks = peakprobe::echter_Systemzugang();
        hooks.warte = [this](int seconds) { pauses.push_back(seconds); };
        peakprobe::systemzugang() = hooks;
        peakprobe::setze_zurueck();
    }
    void TearDown() override { peakprobe::systemzugang() = saved_; }

    // Runs with the data file and output file of the scratch directory and
    // the three curve parameters; returns the exit status.
    int run(const std::string& A, const std::string& M, const std::string& s) {
        std::vector<std::string> arguments = {"peakprobe", dir / "points.dat", A, M,
                                              s,           dir / "mean.erg"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        ::testing::internal::CaptureStdout();
        const int status = peakprobe::lauf(static_cast<int>(argv.size()), argv.data());
        console = ::testing::internal::GetCapturedStdout();
        return status;
    }

    support::ScratchDir dir;
    std::string console;
    std::vector<int> pauses;

private:
    peakprobe::Systemzugang saved_{};
};

TEST_F(PeakprobeRun, WorkedExampleGivesConsoleAndOutputFile) {
    support::write_file(dir / "points.dat", "0 0.3\n1 2.1\n2 0.2\n");

    EXPECT_EQ(run("2", "1", "0.5"), 0);

    EXPECT_EQ(console,
              "0: 0.000000 0.300000 | 0.270671 ==> Qsum = 0.000860\n"
              "1: 1.000000 2.100000 | 2.000000 ==> Qsum = 0.010860\n"
              "2: 2.000000 0.200000 | 0.270671 ==> Qsum = 0.015855\n"
              "Ergebnis: 0.005285\n");
    EXPECT_EQ(support::read_file(dir / "mean.erg"), "Mittlerer quadrat. Fehler: 0.005285\n");
    EXPECT_TRUE(pauses.empty());
}

// With gy = 2^-12 the second deviation is 2^-12 + 2^-38. Rounded to float
// before squaring or adding, its square 2^-24 would be exactly half a unit
// of the sum 1 and vanish; kept in double it tips the sum up by one unit.
TEST_F(PeakprobeRun, SumIsFormedInDoubleFromTheStoredFloats) {
    support::write_file(dir / "points.dat",
                        "0 -0.999755859375\n"
                        "0 -0.000000000003637978807091712951660156250\n");

    EXPECT_EQ(run("0.000244140625", "0", "1"), 0);

    EXPECT_EQ(peakprobe::Messdatzahl, 2);
    EXPECT_EQ(peakprobe::Qsum, 0x1.000002p-1f);  // 0.5 + 2^-24
}

TEST_F(PeakprobeRun, FailureReportsPausesAndEndsWithMinusOne) {
    support::write_file(dir / "mean.erg", "an earlier result\n");

    EXPECT_EQ(run("2", "1", "0.5"), -1);

    EXPECT_EQ(console, "Messdatenfile konnte nicht gelesen werden!!\n");
    EXPECT_EQ(pauses, std::vector<int>{5});
    EXPECT_EQ(support::read_file(dir / "mean.erg"), "an earlier result\n");
}

}  // namespace
