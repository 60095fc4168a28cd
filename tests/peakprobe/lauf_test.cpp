// The whole run in the test process, with the pauses and the end of the
// process caught by the seam.
#include "lauf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "programs.h"
#include "system.h"
#include "zustand.h"

namespace {

struct Ende {
    int status;
};

std::vector<int> pausen;

void pause_merken(int sekunden) { pausen.push_back(sekunden); }
void ende_werfen(int status) { throw Ende{status}; }

class LaufTest : public ::testing::Test {
protected:
    void SetUp() override {
        echte_ = peakprobe::systemzugang();
        peakprobe::systemzugang() = {pause_merken, ende_werfen};
        pausen.clear();
        peakprobe::setze_zurueck();
    }
    void TearDown() override { peakprobe::systemzugang() = echte_; }

    // Runs with the data file and output file of the scratch directory and
    // the three curve parameters; returns the exit status.
    int laufe(const std::string& A, const std::string& M, const std::string& s) {
        std::vector<std::string> argumente = {"peakprobe", ordner / "mess.dat",  A, M,
                                              s,           ordner / "fehler.erg"};
        std::vector<char*> argv;
        for (auto& a : argumente) argv.push_back(a.data());
        ::testing::internal::CaptureStdout();
        int status;
        try {
            status = peakprobe::lauf(static_cast<int>(argv.size()), argv.data());
        } catch (const Ende& ende) {
            status = ende.status;
        }
        konsole = ::testing::internal::GetCapturedStdout();
        return status;
    }

    support::ScratchDir ordner;
    std::string konsole;

private:
    peakprobe::Systemzugang echte_{};
};

TEST_F(LaufTest, RechenbeispielLiefertKonsoleUndErgebnisfile) {
    support::write_file(ordner / "mess.dat", "0 0.3\n1 2.1\n2 0.2\n");

    EXPECT_EQ(laufe("2", "1", "0.5"), 0);

    EXPECT_EQ(konsole,
              "0: 0.000000 0.300000 | 0.270671 ==> Qsum = 0.000860\n"
              "1: 1.000000 2.100000 | 2.000000 ==> Qsum = 0.010860\n"
              "2: 2.000000 0.200000 | 0.270671 ==> Qsum = 0.015855\n"
              "Ergebnis: 0.005285\n");
    EXPECT_EQ(support::read_file(ordner / "fehler.erg"), "Mittlerer quadrat. Fehler: 0.005285\n");
    EXPECT_TRUE(pausen.empty());
}

// With gy = 2^-12 the second deviation is 2^-12 + 2^-38. Rounded to float
// before squaring or adding, its square 2^-24 would be exactly half a unit
// of the sum 1 and vanish; kept in double it tips the sum up by one unit.
TEST_F(LaufTest, SummeWirdAusDenGespeichertenFloatsDoppeltGenauGebildet) {
    support::write_file(ordner / "mess.dat",
                        "0 -0.999755859375\n"
                        "0 -0.000000000003637978807091712951660156250\n");

    EXPECT_EQ(laufe("0.000244140625", "0", "1"), 0);

    EXPECT_EQ(peakprobe::Messdatzahl, 2);
    EXPECT_EQ(peakprobe::Qsum, 0.5f + 0x1p-24f);
}

TEST_F(LaufTest, ScheiternMeldetPausiertUndEndetMitMinusEins) {
    support::write_file(ordner / "fehler.erg", "frueheres Ergebnis\n");

    EXPECT_EQ(laufe("2", "1", "0.5"), -1);

    EXPECT_EQ(konsole, "Messdatenfile konnte nicht gelesen werden!!\n");
    EXPECT_EQ(pausen, std::vector<int>{5});
    EXPECT_EQ(support::read_file(ordner / "fehler.erg"), "frueheres Ergebnis\n");
}

}  // namespace
