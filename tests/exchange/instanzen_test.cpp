// Several instances inside the test process: the seam's waits, process checks
// and signals are the test's, and the test answers for the instances in the
// order it chooses, so that answers can come back out of turn.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "austausch.h"
#include "in_process.h"
#include "instanzen.h"
#include "population.h"
#include "system.h"

namespace evolvo {
namespace {

namespace sim = evolvo::sim;

class Instances : public support::InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        setze_Text(Errorfile, "Errors.Msg");
        setze_Text(Name_of_the_Game, "Kugel");
        Generation = 4;
        Parazahl = Limitzahl = 1;
        setze_Text(Limits[0].Name, "x");
        for (int k = 1; k <= 3; ++k) {
            Instanz instanz;
            instanz.Nummer = k;
            instanz.Praefix = "i" + std::to_string(k) + "/";
            instanz.pid = 100 + k;
            ASSERT_EQ(mkdir(path(instanz.Praefix).c_str(), 0755), 0);
            Instanzen().push_back(instanz);
        }
        for (int j = 0; j < 5; ++j) {
            batch[j].Kennzahl = 1000 + j;
            batch[j].Para[0] = j;
            batch[j].Streu[0] = 0.5;
        }
        systemzugang().ist_beendet = [this](int pid, int& status) {
            const auto end = ended.find(pid);
            if (end == ended.end()) return false;
            status = end->second;
            return true;
        };
        systemzugang().signalisiere = [this](int pid, int signal) {
            signals.push_back({pid, signal});
        };
        // Each wait lets the highest-numbered instance with a request answer it.
        systemzugang().beobachte_alle = [this](const std::vector<std::string>&,
                                               const std::vector<int>&, int) {
            ++waits;
            if (on_wait) on_wait();
            for (int k = 3; k >= 1; --k)
                if (answer_one("i" + std::to_string(k) + "/")) return;
        };
    }
    void TearDown() override {
        Instanzen().clear();
        InProcessTest::TearDown();
    }
    bool answer_one(const std::string& prefix) {
        if (!sim::take_notice(path(prefix))) return false;
        const auto r = sim::read_request(path(prefix));
        if (!r || r->is_stop()) return false;
        answered.push_back(prefix + " " + std::to_string(r->kennzahl));
        sim::deliver_answer(path(prefix), support::answer(static_cast<int>(r->kennzahl),
                                                          {{r->parameters[0].value, 0.5}},
                                                          10 * r->parameters[0].value));
        return true;
    }

    Indi batch[5];
    std::map<int, int> ended;  // pid -> wait status
    std::vector<std::pair<int, int>> signals;
    std::vector<std::string> answered;
    std::function<void()> on_wait;
    int waits = 0;
};

TEST_F(Instances, AnswersOutOfTurnAreFiledInBreedingOrder) {
    std::vector<std::string> filed;
    const bool done = bewerte_nebeneinander(batch, 5, [&](int j) {
        filed.push_back(std::to_string(j) + ":" + std::to_string(batch[j].Kennzahl) + "=" +
                        std::to_string(static_cast<int>(batch[j].Wert)));
    });
    EXPECT_TRUE(done);
    // The first three go out at once; instance 3 answers first and, freed,
    // takes the next one each time, while offspring 0 waits at instance 1.
    EXPECT_EQ(answered, (std::vector<std::string>{"i3/ 1002", "i3/ 1003", "i3/ 1004", "i2/ 1001",
                                                  "i1/ 1000"}));
    EXPECT_EQ(filed, (std::vector<std::string>{"0:1000=0", "1:1001=10", "2:1002=20", "3:1003=30",
                                               "4:1004=40"}));
}

// optidelay holds as in a serial run: every look comes after its pause.
TEST_F(Instances, WithOptidelayEveryLookFollowsAPause) {
    optidelay = 2500;
    sleeptime = 0;
    for (Instanz& instanz : Instanzen()) instanz.sleeptime = 0;
    // An instance answers during a look pause, not during a reading's pause.
    on_pause = [&] {
        if (pauses.back() != 2) return;
        for (int k = 3; k >= 1; --k)
            if (answer_one("i" + std::to_string(k) + "/")) return;
    };
    std::vector<int> filed;
    EXPECT_TRUE(bewerte_nebeneinander(batch, 5, [&](int j) { filed.push_back(j); }));
    EXPECT_EQ(filed, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(waits, 0);
    // One answer per look pause, each read after a pause of sleeptime 0.
    EXPECT_EQ(pauses, (std::vector<int>{2, 0, 2, 0, 2, 0, 2, 0, 2, 0}));
}

TEST_F(Instances, AnInstanceThatDiesWhileItsRequestIsOutEndsTheRun) {
    systemzugang().beobachte_alle = [this](const std::vector<std::string>&, const std::vector<int>&,
                                           int) {
        ended[102] = SIGKILL;  // a wait status: killed by signal 9
    };
    std::vector<int> filed;
    const int status =
        exit_status([&] { bewerte_nebeneinander(batch, 5, [&](int j) { filed.push_back(j); }); });
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(filed.empty());
    EXPECT_THAT(read("Errors.Msg"),
                ::testing::HasSubstr("Faulty transmission of an individual in 4. generation\n"
                                     "Simulator instance 2 (process 102) was killed by signal 9 "
                                     "(Killed) while its request was out\n"
                                     "Execution is stopped\n"));
    // Every instance has its stop message.
    for (const char* prefix : {"i1/", "i2/", "i3/"}) {
        const auto r = sim::read_request(path(prefix));
        ASSERT_TRUE(r) << prefix;
        EXPECT_TRUE(r->is_stop()) << prefix;
    }
}

TEST_F(Instances, ASignalWhileWaitingFilesNothingMore) {
    on_wait = [this] {
        if (waits == 2) setze_Signal(SIGTERM);
    };
    std::vector<int> filed;
    EXPECT_FALSE(bewerte_nebeneinander(batch, 5, [&](int j) { filed.push_back(j); }));
    // Only instance 3 answered before the signal; offspring 0 is still out,
    // so nothing could be filed.
    EXPECT_EQ(answered, (std::vector<std::string>{"i3/ 1002", "i3/ 1003"}));
    EXPECT_TRUE(filed.empty());
    setze_Signal(0);
}

TEST_F(Instances, EndingWaitsForTheGraceThenTermsThenKills) {
    long long now = 0;
    systemzugang().millisekunden = [&] { return now; };
    systemzugang().beobachte_alle = [&](const std::vector<std::string>&, const std::vector<int>&,
                                        int ms) { now += ms; };
    ended[101] = 0;  // took its stop message
    systemzugang().signalisiere = [&](int pid, int signal) {
        signals.push_back({pid, signal});
        if (pid == 102 && signal == SIGTERM) ended[102] = SIGTERM;
        if (signal == SIGKILL) ended[pid] = SIGKILL;
    };
    beende_Instanzen();
    EXPECT_EQ(signals,
              (std::vector<std::pair<int, int>>{{102, SIGTERM}, {103, SIGTERM}, {103, SIGKILL}}));
    EXPECT_GE(now, Gnadenfrist_ms + 1000);
    EXPECT_FALSE(exists("i1")) << "an empty instance directory stays";
}

}  // namespace
}  // namespace evolvo
