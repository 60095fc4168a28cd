// The user's command: run through /bin/sh in its directory, its output in a
// file, and ended with everything it started when the time limit is up.
#include "coupling/command.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "files.h"

namespace {

using evolvo::coupling::run_command;

bool never() { return false; }

TEST(CouplingCommand, RunsInTheDirectoryWithItsOutputInAFile) {
    support::ScratchDir dir;
    const auto f = run_command("pwd; echo two >&1; exit 3", dir.path(), dir / "out.txt", 0, never);
    EXPECT_EQ(f.status, 3);
    EXPECT_FALSE(f.timed_out);
    EXPECT_EQ(support::read_file(dir / "out.txt"), dir.path() + "\ntwo\n");
}

TEST(CouplingCommand, ADeathBySignalIs128PlusItsNumber) {
    support::ScratchDir dir;
    EXPECT_EQ(run_command("kill -TERM $$", dir.path(), dir / "out.txt", 0, never).status,
              128 + SIGTERM);
}

// The shell starts a grandchild that would outlive it; the time limit ends
// the whole group, so the grandchild never writes its file.
TEST(CouplingCommand, TheTimeLimitEndsTheWholeProcessGroup) {
    support::ScratchDir dir;
    const auto start = std::chrono::steady_clock::now();
    const auto f = run_command("(sleep 1.5; echo late > late.txt) & sleep 30", dir.path(),
                               dir / "out.txt", 0.3, never);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(f.timed_out);
    EXPECT_LT(seconds, 1.2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    EXPECT_FALSE(support::exists(dir / "late.txt"))
        << "a process of the command outlived the limit";
}

TEST(CouplingCommand, NothingOfAFinishedCommandLivesOn) {
    support::ScratchDir dir;
    const auto f = run_command("(sleep 0.5; echo late > late.txt) & exit 0", dir.path(),
                               dir / "out.txt", 0, never);
    EXPECT_EQ(f.status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(support::exists(dir / "late.txt"));
}

bool always() { return true; }

TEST(CouplingCommand, AStopRequestEndsTheCommand) {
    support::ScratchDir dir;
    const auto f = run_command("sleep 30", dir.path(), dir / "out.txt", 0, always);
    EXPECT_TRUE(f.stopped);
    EXPECT_FALSE(f.timed_out);
}

}  // namespace
