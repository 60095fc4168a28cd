// The seam: what the program's own calls add around the hooks (flushing
// standard output, refusing to carry on after an end that returned) and the
// directory that a wait for a file watches.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdio_ext.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/system.h"

namespace evolvo {
namespace {

// Standard output sent into a pipe for the life of the object, so that a
// hook can see what had reached the file by the time it ran. Assertions wait
// until it is gone, or their messages would go into the pipe.
class StdoutPipe {
public:
    StdoutPipe() {
        std::fflush(stdout);
        if (pipe(ends_) != 0) return;
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        saved_ = dup(STDOUT_FILENO);
        dup2(ends_[1], STDOUT_FILENO);
    }
    ~StdoutPipe() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
        for (int end : ends_)
            if (end >= 0) close(end);
    }
    StdoutPipe(const StdoutPipe&) = delete;
    StdoutPipe& operator=(const StdoutPipe&) = delete;

    // What has arrived so far.
    std::string arrived() {
        char buffer[256];
        ssize_t n;
        while ((n = read(ends_[0], buffer, sizeof buffer)) > 0) arrived_.append(buffer, n);
        return arrived_;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
    std::string arrived_;
};

// Writes text that stays in standard output's buffer until a flush; the bytes
// still buffered afterwards, which a test needs to be more than none.
std::size_t leave_in_buffer(const char* text) {
    std::fputs(text, stdout);
    return __fpending(stdout);
}

class SystemSeam : public testing::Test {
protected:
    void TearDown() override { systemzugang() = echter_Systemzugang(); }
};

TEST_F(SystemSeam, WaitFlushesStandardOutputBeforeTheHookRuns) {
    std::string seen;
    std::vector<int> waits;
    std::size_t buffered = 0;
    {
        StdoutPipe out;
        systemzugang().warte = [&](int seconds) {
            seen = out.arrived();
            waits.push_back(seconds);
        };
        buffered = leave_in_buffer("Generation: 1");
        warte(4);
    }
    ASSERT_GT(buffered, 0u) << "standard output must be buffered for this test";
    EXPECT_EQ(seen, "Generation: 1");
    EXPECT_EQ(waits, std::vector<int>{4});
}

TEST_F(SystemSeam, TheEndTakesEachStepOnceAndFlushesStandardOutput) {
    std::string seen;
    std::vector<std::string> steps;
    std::size_t buffered = 0;
    int status = 0;
    {
        StdoutPipe out;
        vor_dem_Ende([&] { steps.emplace_back("instances ended"); });
        vor_dem_Ende([&] { steps.emplace_back("lock removed"); });
        buffered = leave_in_buffer("last words");
        status = schliesse_ab(-1);
        seen = out.arrived();
        EXPECT_EQ(schliesse_ab(3), 3) << "nothing left to take";
    }
    ASSERT_GT(buffered, 0u) << "standard output must be buffered for this test";
    EXPECT_EQ(status, -1);
    EXPECT_EQ(seen, "last words");
    EXPECT_EQ(steps, (std::vector<std::string>{"instances ended", "lock removed"}));
}

TEST_F(SystemSeam, AStepThatLeavesTheRunEndsTheEndWithItsOwnStatus) {
    std::vector<std::string> steps;
    vor_dem_Ende([&] {
        steps.emplace_back("first");
        verlasse_Lauf(1, "the lock file could not be removed");
    });
    vor_dem_Ende([&] { steps.emplace_back("second"); });
    EXPECT_EQ(schliesse_ab(0), 1);
    EXPECT_EQ(steps, std::vector<std::string>{"first"});
    EXPECT_EQ(schliesse_ab(0), 0) << "the step not taken is not kept for later";
}

TEST_F(SystemSeam, LeavingTheRunCarriesItsStatusAndReasonUp) {
    try {
        verlasse_Lauf(-1, "no simulator");
        FAIL() << "verlasse_Lauf returned";
    } catch (const Laufende& ende) {
        EXPECT_EQ(ende.status, -1);
        EXPECT_EQ(ende.grund, "no simulator");
    }
}

TEST_F(SystemSeam, AWaitForAFileWatchesItsDirectoryForTheLongestLook) {
    std::vector<std::string> directories;
    std::vector<int> limits;
    systemzugang().beobachte = [&](const char* directory, int milliseconds) {
        directories.push_back(directory);
        limits.push_back(milliseconds);
    };
    warte_auf_Aenderung("tausch/s2o.msg");
    warte_auf_Aenderung("s2o.msg");
    EXPECT_EQ(directories, (std::vector<std::string>{"tausch", "."}));
    EXPECT_EQ(limits, (std::vector<int>{20, 20}));
}

// Every hook of the seam, one line each. A hook left empty would throw
// std::bad_function_call the first time the program needs it, perhaps hours
// into a run; the size check below fails when a hook joins the seam but not
// this list.
struct Hook {
    const char* name;
    bool (*is_set)(const Systemzugang&);
};

#define EVOLVO_HOOK(member)                                                        \
    Hook {                                                                         \
#member, [](const Systemzugang& s) { return static_cast<bool>(s.member); } \
    }
const Hook EveryHook[] = {
    EVOLVO_HOOK(warte),         EVOLVO_HOOK(uhrzeit),        EVOLVO_HOOK(beobachte),
    EVOLVO_HOOK(fange_Signale), EVOLVO_HOOK(starte),         EVOLVO_HOOK(ist_beendet),
    EVOLVO_HOOK(signalisiere),  EVOLVO_HOOK(beobachte_alle), EVOLVO_HOOK(millisekunden),
    EVOLVO_HOOK(pausendauer),
};
#undef EVOLVO_HOOK

TEST(SystemSeamReal, EveryHookIsSet) {
    // Every hook is a std::function, and all of them are of one size.
    ASSERT_EQ(sizeof(Systemzugang), std::size(EveryHook) * sizeof(std::function<void()>))
        << "a hook was added to Systemzugang but not to EveryHook";
    const Systemzugang real = echter_Systemzugang();
    const Systemzugang& in_use = systemzugang();
    for (const Hook& hook : EveryHook) {
        EXPECT_TRUE(hook.is_set(real)) << hook.name;
        EXPECT_TRUE(hook.is_set(in_use))
            << hook.name << ": the hooks in use start as the real ones";
    }
}

// The seed of a run without --seed comes from this clock: it must be the
// calendar time in seconds, so that two runs started a second apart differ
// and the seed can be told from the start time.
TEST(SystemSeamReal, TheClockIsTheCalendarTime) {
    const std::time_t before = std::time(nullptr);
    const std::time_t seen = echter_Systemzugang().uhrzeit();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(seen, before);
    EXPECT_LE(seen, after);
}

// Time-outs are measured with this clock: it must count milliseconds, not
// seconds or microseconds, and never go back.
TEST(SystemSeamReal, TheMillisecondClockCountsMilliseconds) {
    const auto clock = echter_Systemzugang().millisekunden;
    const long long start = clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const long long end = clock();
    EXPECT_GE(end - start, 120);
    EXPECT_LT(end - start, 10000) << "not milliseconds";
}

// A parallel run's pause before a reading is a deadline on that clock: a
// second of pause is a thousand of its milliseconds.
TEST(SystemSeamReal, APauseBesideOtherWorkLastsAThousandMillisecondsASecond) {
    const auto lasts = echter_Systemzugang().pausendauer;
    EXPECT_EQ(lasts(0), 0);
    EXPECT_EQ(lasts(1), 1000);
    EXPECT_EQ(lasts(7), 7000);
}

struct DirectoryCase {
    const char* name;
    std::string file, directory;
};

void PrintTo(const DirectoryCase& c, std::ostream* os) {
    *os << "\"" << c.file << "\" -> \"" << c.directory << "\"";
}

class DirectoryOf : public testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryOf, IsThePartBeforeTheLastSlash) {
    EXPECT_EQ(Verzeichnis_von(GetParam().file), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(Names, DirectoryOf,
                         testing::Values(DirectoryCase{"BareName", "o2s.msg", "."},
                                         DirectoryCase{"Empty", "", "."},
                                         DirectoryCase{"Dot", "./o2s.msg", "."},
                                         DirectoryCase{"OneFolder", "tausch/o2s.msg", "tausch"},
                                         DirectoryCase{"TwoFolders", "a/b/o2s.msg", "a/b"},
                                         DirectoryCase{"Root", "/o2s.msg", "/"},
                                         DirectoryCase{"Absolute", "/tmp/o2s.msg", "/tmp"},
                                         DirectoryCase{"TrailingSlash", "tausch/", "tausch"},
                                         DirectoryCase{"DoubleSlash", "a//o2s.msg", "a/"}),
                         [](const testing::TestParamInfo<DirectoryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace evolvo
