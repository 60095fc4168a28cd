// The real seam: commands side by side, their outcomes in the jobs' order.
#include "fit/seam.h"

#include <gtest/gtest.h>

#include "files.h"

namespace {

using evolvo::fit::Job;

TEST(FitSeam, RunsUpToNCommandsAtOnce) {
    // Each command waits until all four have started, so the batch ends in
    // time only when four run at the same time.
    support::ScratchDir dir;
    std::vector<Job> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back({"touch started." + std::to_string(i) +
                            "; n=0; while [ $(ls started.* | wc -l) -lt 4 ] && [ $n -lt 100 ]; do "
                            "sleep 0.05; n=$((n+1)); done; [ $n -lt 100 ]",
                        dir.path(), dir / ("out." + std::to_string(i)), 30});
    evolvo::fit::SystemSeam seam;
    const auto ran = seam.run(jobs, 4);
    ASSERT_EQ(ran.size(), 4u);
    for (const auto& r : ran) EXPECT_EQ(r.finished.status, 0);
}

TEST(FitSeam, OutcomesStayInTheJobsOrder) {
    support::ScratchDir dir;
    std::vector<Job> jobs;
    // The later jobs end first.
    for (int i = 0; i < 5; ++i)
        jobs.push_back({"sleep 0." + std::to_string(4 - i) + "; echo " + std::to_string(i) +
                            "; exit " + std::to_string(i),
                        dir.path(), dir / ("out." + std::to_string(i)), 30});
    evolvo::fit::SystemSeam seam;
    const auto ran = seam.run(jobs, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ran[static_cast<size_t>(i)].finished.status, i);
        EXPECT_EQ(support::read_file(dir / ("out." + std::to_string(i))), std::to_string(i) + "\n");
    }
}

TEST(FitSeam, ATimeLimitEndsOnlyItsJob) {
    support::ScratchDir dir;
    evolvo::fit::SystemSeam seam;
    const auto ran = seam.run(
        {{"sleep 30", dir.path(), dir / "a", 0.2}, {"true", dir.path(), dir / "b", 0.2}}, 2);
    EXPECT_TRUE(ran[0].finished.timed_out);
    EXPECT_FALSE(ran[1].finished.timed_out);
    EXPECT_EQ(ran[1].finished.status, 0);
    EXPECT_EQ(seam.stop_signal(), 0);
}

}  // namespace
