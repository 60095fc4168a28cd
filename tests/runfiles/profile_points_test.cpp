// evolvo-fit's profile points, read back by the one reader: what the writer
// writes, and what a damaged or foreign file gives.
#include "runfiles/profile_points.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "files.h"
#include "fit/profile.h"

namespace {

using evolvo::runfiles::parse_profile_points;
using evolvo::runfiles::ProfilePointsFile;

std::vector<std::pair<double, double>> pairs(const evolvo::runfiles::ParameterProfile& p) {
    std::vector<std::pair<double, double>> out;
    for (const auto& q : p.points) out.emplace_back(q.value, q.sse);
    return out;
}

TEST(ProfilePointsFile, WhatTheWriterWritesTheReaderReads) {
    evolvo::fit::ProfileRun run;
    run.confidence = 0.9;
    run.threshold = 7.25;
    evolvo::fit::Profile skipped, k;
    skipped.parameter = 0;  // no points: not written
    k.parameter = 1;
    k.points = {{0.75, 8}, {1.5, 7.5}, {2, 9.125}};
    run.profiles = {skipped, k};
    evolvo::fit::Solution best;
    best.x = Eigen::Vector2d(3, 1.25);
    best.sse = 5.5;
    support::ScratchDir dir;
    ASSERT_TRUE(evolvo::fit::write_profile_points(dir / "p.csv", run, best, {"a", "k,2"}));

    const ProfilePointsFile f = parse_profile_points(support::read_file(dir / "p.csv"));
    ASSERT_TRUE(f.recognised);
    EXPECT_EQ(f.malformed_lines, 0);
    ASSERT_EQ(f.profiles.size(), 1u);
    EXPECT_EQ(f.profiles[0].name, "k,2");  // a comma in a name stays in it
    EXPECT_EQ(f.profiles[0].estimate.value, 1.25);
    EXPECT_EQ(f.profiles[0].estimate.sse, 5.5);
    EXPECT_EQ(pairs(f.profiles[0]),
              (std::vector<std::pair<double, double>>{{0.75, 8}, {1.5, 7.5}, {2, 9.125}}));
    ASSERT_TRUE(f.has_threshold);
    EXPECT_EQ(f.confidence, 0.9);
    EXPECT_EQ(f.threshold, 7.25);
}

TEST(ProfilePointsFile, WithoutADegreeOfFreedomNoThresholdIsWritten) {
    evolvo::fit::ProfileRun run;  // threshold 0: no profile could be walked
    evolvo::fit::Solution best;
    best.x = Eigen::Vector2d(3, 1.25);
    support::ScratchDir dir;
    ASSERT_TRUE(evolvo::fit::write_profile_points(dir / "p.csv", run, best, {"a", "b"}));
    EXPECT_EQ(support::read_file(dir / "p.csv"), "name,value,sse\n");
}

TEST(ProfilePointsFile, LinesThatAreNoRowAreCounted) {
    const ProfilePointsFile f = parse_profile_points(
        "name,value,sse\r\n"
        "a,1,2\r\n"
        "a,0.5,3\n"
        "b,1\n"      // a field short
        ",1,2\n"     // no name
        "b,x,2\n"    // no number
        "b,1,inf\n"  // no finite sum of squares
        "b,2,4\n"
        "a,2,5\n"                           // a's rows no longer together
        "sum of squares threshold,1.5,4\n"  // no confidence level
        "sum of squares threshold,0.95,6\n"
        "c,1,1\n"  // after the threshold
        "c,2,2");  // being written
    ASSERT_TRUE(f.recognised);
    EXPECT_EQ(f.malformed_lines, 7);
    ASSERT_EQ(f.profiles.size(), 2u);
    EXPECT_EQ(f.profiles[0].name, "a");
    EXPECT_EQ(pairs(f.profiles[0]), (std::vector<std::pair<double, double>>{{0.5, 3}}));
    EXPECT_EQ(f.profiles[1].name, "b");
    EXPECT_TRUE(f.profiles[1].points.empty());
    EXPECT_EQ(f.profiles[1].estimate.value, 2);
    EXPECT_EQ(f.threshold, 6);
}

TEST(ProfilePointsFile, OtherFilesAreNoProfilePoints) {
    for (const char* text : {"", "name,value,sse", "name,value\na,1\n", "Kennzahl,a,value\n"}) {
        const ProfilePointsFile f = parse_profile_points(text);
        EXPECT_FALSE(f.recognised) << text;
        EXPECT_TRUE(f.profiles.empty()) << text;
        EXPECT_EQ(f.malformed_lines, 0) << text;
    }
}

}  // namespace
