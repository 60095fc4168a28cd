// The kept table of the best evaluation: replaced only by a lower finite
// value, always whole, and never one of an earlier run.
#include "coupling/best_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "files.h"

namespace {

using evolvo::coupling::BestTable;
using evolvo::coupling::keep_if_better;
using evolvo::coupling::start_best;

// One evaluation: its directory holds a table that names it.
std::string evaluation(const support::ScratchDir& d, long kennzahl) {
    // Each evaluation gets its own directory, and the number in the table's text lets a test tell
    // later whose copy was kept.
    std::string dir = d / ("eval" + std::to_string(kennzahl));
    std::filesystem::create_directories(dir + "/out");
    support::write_file(dir + "/out/table.txt", "table of " + std::to_string(kennzahl) + "\n");
    return dir;
}

// One run of evaluations and what must remain of it. The position in values, counted from 1, is
// the evaluation's number, so kept can be compared with it directly.
struct Sequence {
    const char* name;
    std::vector<double> values;  // of evaluations 1, 2, ...
    long kept;                   // the evaluation whose table is kept; 0: none
    const char* sidecar;
};

class CouplingBestTable : public testing::TestWithParam<Sequence> {};

TEST_P(CouplingBestTable, KeepsTheTableOfTheLowestFiniteValue) {
    support::ScratchDir d;
    BestTable best = start_best(d / "work", "out/table.txt");
    long kennzahl = 0;
    for (double v : GetParam().values) {
        ++kennzahl;
        // An empty string means no error. It is also the answer when the value is not better and
        // nothing is copied, so the return does not tell whether the table was replaced.
        EXPECT_EQ(keep_if_better(best, evaluation(d, kennzahl), kennzahl, v), "");
    }
    const std::string kept = d / "work/best/table.txt";
    // With no finite value there must be neither a table nor a sidecar.
    if (GetParam().kept == 0) {
        EXPECT_FALSE(support::exists(kept));
        EXPECT_FALSE(support::exists(d / "work/best/evolvo-sim.best"));
        return;
    }
    EXPECT_EQ(support::read_file(kept), "table of " + std::to_string(GetParam().kept) + "\n");
    EXPECT_EQ(support::read_file(d / "work/best/evolvo-sim.best"), GetParam().sidecar);
    // A leftover .part file would mean that a copy was begun and not brought to its final name.
    EXPECT_FALSE(support::exists(kept + ".part"));
}

// The sidecar holds the evaluation's number and its value: in NanAndInfNeverKept, 5 is kept at
// evaluation 2, minus infinity is passed over although it is lower, and 4.5 at evaluation 5 gives
// "5 4.5". EqualKeepsTheFirst shows that a tie does not replace.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CouplingBestTable,
    testing::Values(Sequence{"Falling", {3, 2, 1}, 3, "3 1\n"},
                    Sequence{"Rising", {1, 2, 3}, 1, "1 1\n"},
                    Sequence{"EqualKeepsTheFirst", {2, 2}, 1, "1 2\n"},
                    Sequence{"NanAndInfNeverKept", {NAN, 5, NAN, -INFINITY, 4.5}, 5, "5 4.5\n"},
                    Sequence{"OnlyNan", {NAN, NAN}, 0, ""},
                    Sequence{"NegativeIsLower", {0.5, -0.25, 0}, 2, "2 -0.25\n"}),
    [](const testing::TestParamInfo<Sequence>& i) { return i.param.name; });

TEST(CouplingBestTableRun, AnEarlierRunsKeptTableIsRemovedAtTheStart) {
    support::ScratchDir d;
    BestTable first = start_best(d / "work", "out/table.txt");
    ASSERT_EQ(keep_if_better(first, evaluation(d, 1), 1, 0.001), "");
    // Starting again in the same work directory must clear both the file and the remembered value:
    // 7 is worse than the earlier 0.001 and is still kept.
    BestTable second = start_best(d / "work", "out/table.txt");
    EXPECT_FALSE(support::exists(d / "work/best/table.txt"));
    ASSERT_EQ(keep_if_better(second, evaluation(d, 2), 2, 7), "");
    EXPECT_EQ(support::read_file(d / "work/best/table.txt"), "table of 2\n");
}

TEST(CouplingBestTableRun, AMissingTableKeepsTheEarlierBestAndSaysWhy) {
    support::ScratchDir d;
    BestTable best = start_best(d / "work", "out/table.txt");
    ASSERT_EQ(keep_if_better(best, evaluation(d, 1), 1, 2), "");
    const std::string empty = d / "eval2";
    // The directory exists but has no out/table.txt, so the copy fails although the value 1 is
    // lower than the kept 2.
    std::filesystem::create_directories(empty);
    const std::string failed = keep_if_better(best, empty, 2, 1);
    EXPECT_NE(failed.find("out/table.txt cannot be copied"), std::string::npos) << failed;
    EXPECT_EQ(support::read_file(d / "work/best/table.txt"), "table of 1\n");
    EXPECT_EQ(support::read_file(d / "work/best/evolvo-sim.best"), "1 2\n");
    EXPECT_FALSE(support::exists(d / "work/best/table.txt.part"));
    // The failed one did not lower the bar: a value between is still kept.
    ASSERT_EQ(keep_if_better(best, evaluation(d, 3), 3, 1.5), "");
    // 1.5 lies between the failed 1 and the kept 2. Had the failure stored its value, evaluation 3
    // would have been turned away.
    EXPECT_EQ(support::read_file(d / "work/best/table.txt"), "table of 3\n");
}

}  // namespace
