// Several instances inside the test process: the seam's waits, process checks
// and signals are the test's, and the test answers for the instances in the
// order it chooses, so that answers can come back out of turn.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/population.h"
#include "base/system.h"
#include "exchange/austausch.h"
#include "exchange/instanzen.h"
#include "in_process.h"

namespace evolvo {
namespace {

namespace sim = evolvo::sim;

// The batch, filed through f; false when it ended early.
bool evaluate(const Laufzustand& zustand, Indi* stuecke, int anzahl,
              const std::function<void(int)>& f) {
    return bewerte_Stapel(
               zustand, stuecke, anzahl, nullptr,
               [&](int j, int, int) {
                   f(j);
                   return Stopgrund::keiner;
               },
               nullptr) == Stopgrund::keiner;
}

class Instances : public support::InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        // The fixture's clock, which every wait moves on by what it waited;
        // answers complete at once, so no reading waits.
        zustand.sleeptime = 0;
        setze_Text(zustand.Errorfile, "Errors.Msg");
        setze_Text(zustand.Name_of_the_Game, "Kugel");
        zustand.Generation = 4;
        Parazahl = Limitzahl = 1;
        setze_Text(Limits[0].Name, "x");
        for (int k = 1; k <= 3; ++k) {
            Instanz instanz;
            instanz.Nummer = k;
            instanz.Praefix = "i" + std::to_string(k) + "/";
            instanz.eigenes_Verzeichnis = true;
            instanz.pid = instanz.Gruppe = 100 + k;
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
            return false;
        };
        // Each wait lets the highest-numbered instance with a request answer it.
        systemzugang().beobachte_alle = [this](const std::vector<std::string>&,
                                               const std::vector<int>&, int ms) {
            ++waits;
            clock_ms += ms;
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
    Laufzustand zustand;
    std::map<int, int> ended;  // pid -> wait status
    std::vector<std::pair<int, int>> signals;
    std::vector<std::string> answered;
    std::function<void()> on_wait;
    int waits = 0;
};

TEST_F(Instances, AnswersOutOfTurnAreFiledInBreedingOrder) {
    std::vector<std::string> filed;
    const bool done = evaluate(zustand, batch, 5, [&](int j) {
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

// An answer's parameter count goes to its filing, which stores it: the
// simulators' side never writes the run's own count.
TEST_F(Instances, HandEachFilingItsAnswersParameterCount) {
    Parazahl = Limitzahl = 3;
    setze_Text(Limits[1].Name, "y");
    setze_Text(Limits[2].Name, "z");
    std::vector<int> counts;
    const Stopgrund grund = bewerte_Stapel(
        zustand, batch, 5, nullptr,
        [&](int, int parazahl, int) {
            counts.push_back(parazahl);
            return Stopgrund::keiner;
        },
        nullptr);
    EXPECT_EQ(grund, Stopgrund::keiner);
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 1, 1})) << "each answer holds one parameter";
    EXPECT_EQ(Parazahl, 3);
}

// The reading pause goes to each filing the same way: lowered by each
// answer's parameter line as if the answers had come one after another.
TEST_F(Instances, HandEachFilingTheSleeptimeItsAnswerLeaves) {
    zustand.sleeptime = 3;
    std::vector<int> left;
    const Stopgrund grund = bewerte_Stapel(
        zustand, batch, 5, nullptr,
        [&](int, int, int pause) {
            left.push_back(pause);
            return Stopgrund::keiner;
        },
        nullptr);
    EXPECT_EQ(grund, Stopgrund::keiner);
    EXPECT_EQ(left, (std::vector<int>{2, 1, 0, 0, 0}));
    EXPECT_EQ(zustand.sleeptime, 3) << "the simulators' side never writes the run's own";
}

// optidelay holds as in a serial run: every look comes after its pause.
TEST_F(Instances, WithOptidelayEveryLookFollowsAPause) {
    zustand.optidelay = 2500;
    zustand.sleeptime = 0;
    for (Instanz& instanz : Instanzen()) instanz.sleeptime = 0;
    // An instance answers during a look pause, not during a reading's pause.
    on_pause = [&] {
        if (pauses.back() != 2) return;
        for (int k = 3; k >= 1; --k)
            if (answer_one("i" + std::to_string(k) + "/")) return;
    };
    std::vector<int> filed;
    EXPECT_TRUE(evaluate(zustand, batch, 5, [&](int j) { filed.push_back(j); }));
    EXPECT_EQ(filed, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(waits, 0);
    // One answer per look pause, each read after a pause of sleeptime 0.
    // The pause before each reading is a time waited for among the other
    // instances, not a pause of the whole run.
    EXPECT_EQ(pauses, (std::vector<int>{2, 2, 2, 2, 2}));
}

// A message file whose answer file is not there yet: the reading waits for
// the directory to report the file, never in a loop that looks again at once.
TEST_F(Instances, AReadingWhoseAnswerFileIsMissingWaitsForTheDirectory) {
    std::vector<int> waited;
    std::string withheld;
    systemzugang().beobachte_alle = [&](const std::vector<std::string>&, const std::vector<int>&,
                                        int ms) {
        waited.push_back(ms);
        clock_ms += ms;
        if (waited.size() == 1) {
            // Instance 1 announces its answer before it has written it.
            ASSERT_TRUE(sim::take_notice(path("i1/")));
            const auto r = sim::read_request(path("i1/"));
            ASSERT_TRUE(r);
            withheld =
                support::answer(static_cast<int>(r->kennzahl), {{r->parameters[0].value, 0.5}}, 7);
            write("i1/s2o.msg", "");
            return;
        }
        if (waited.size() == 6) write("i1/s2o.dat", withheld);
        for (int k = 3; k >= 2; --k)
            if (answer_one("i" + std::to_string(k) + "/")) return;
    };
    std::vector<int> filed;
    EXPECT_TRUE(evaluate(zustand, batch, 5, [&](int j) { filed.push_back(j); }));
    EXPECT_EQ(filed, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(batch[0].Wert, 7);
    ASSERT_GE(waited.size(), 6u);
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(waited[i], Blickabstand_ms) << "wait " << i;
}

TEST_F(Instances, AnInstanceThatDiesWhileItsRequestIsOutEndsTheRun) {
    systemzugang().beobachte_alle = [this](const std::vector<std::string>&, const std::vector<int>&,
                                           int) {
        ended[102] = SIGKILL;  // a wait status: killed by signal 9
    };
    std::vector<int> filed;
    const int status =
        exit_status([&] { evaluate(zustand, batch, 5, [&](int j) { filed.push_back(j); }); });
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
    EXPECT_FALSE(evaluate(zustand, batch, 5, [&](int j) { filed.push_back(j); }));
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
        return false;
    };
    beende_Instanzen();
    // Then every group once more, for what a simulator left behind in it.
    EXPECT_EQ(signals, (std::vector<std::pair<int, int>>{{102, SIGTERM},
                                                         {103, SIGTERM},
                                                         {103, SIGKILL},
                                                         {101, SIGTERM},
                                                         {102, SIGTERM},
                                                         {103, SIGTERM}}));
    EXPECT_GE(now, Gnadenfrist_ms + 1000);
    EXPECT_FALSE(exists("i1")) << "an empty instance directory stays";
}

// --- failed evaluations -------------------------------------------------------

// The failure rule on, a clock that moves only with the waits, and
// instances that the test makes crash, hang or answer in part.
class InstanceFailures : public Instances {
protected:
    void SetUp() override {
        Instances::SetUp();
        fehlerregel() = Fehlerregel{true, 5000, 1, false};
        // The counts are the run's, over every test in this process.
        failed_before = Fehlversuche();
        given_up_before = aufgegebene_Bewertungen();
        systemzugang().millisekunden = [this] { return now; };
        systemzugang().starte = [this](const std::vector<std::string>&,
                                       const std::vector<std::string>& environment) {
            started.push_back(environment[1]);  // EVOLVO_INSTANCE=k
            return next_pid++;
        };
        systemzugang().signalisiere = [this](int pid, int signal) {
            signals.push_back({pid, signal});
            if (signal == SIGKILL) ended[pid] = SIGKILL;
            return false;
        };
        systemzugang().beobachte_alle = [this](const std::vector<std::string>&,
                                               const std::vector<int>&, int ms) {
            wait_ms.push_back(ms);
            now += ms;
            for (int k = 3; k >= 1; --k)
                if (serve("i" + std::to_string(k) + "/", 100 + k)) return;
        };
    }
    void TearDown() override {
        fehlerregel() = Fehlerregel{};
        Instances::TearDown();
    }
    // The pid is the first one of instance k; a restarted instance is
    // served like the first.
    bool serve(const std::string& prefix, int first_pid) {
        if (!sim::take_notice(path(prefix))) return false;
        const auto r = sim::read_request(path(prefix));
        if (!r || r->is_stop()) return false;
        const int id = static_cast<int>(r->kennzahl);
        taken.push_back(prefix + " " + std::to_string(id));
        if (take_away(hang, id)) return false;
        if (take_away(crash, id)) {
            ended[current_pid(prefix, first_pid)] = 6 << 8;  // exit status 6
            return true;
        }
        if (take_away(partial, id)) {
            sim::deliver_answer(path(prefix), "Indi-No. x Kennzahl: " + std::to_string(id) + "\n");
            return true;
        }
        sim::deliver_answer(path(prefix), support::answer(id, {{r->parameters[0].value, 0.5}},
                                                          10 * r->parameters[0].value));
        return true;
    }
    int current_pid(const std::string& prefix, int first_pid) {
        for (const Instanz& instanz : Instanzen())
            if (instanz.Praefix == prefix) return instanz.pid;
        return first_pid;
    }
    // True once for every time id is listed.
    static bool take_away(std::multiset<int>& ids, int id) {
        const auto at = ids.find(id);
        if (at == ids.end()) return false;
        ids.erase(at);
        return true;
    }
    std::vector<std::string> filed_values() {
        std::vector<std::string> filed;
        EXPECT_TRUE(evaluate(zustand, batch, 5, [&](int j) {
            filed.push_back(std::isnan(batch[j].Wert)
                                ? "nan"
                                : std::to_string(static_cast<int>(batch[j].Wert)));
        }));
        return filed;
    }

    int failed() const { return Fehlversuche() - failed_before; }
    int given_up() const { return aufgegebene_Bewertungen() - given_up_before; }

    int failed_before = 0, given_up_before = 0;
    long long now = 0;
    int next_pid = 201;
    std::multiset<int> hang, crash, partial;  // Kennzahlen, once per listing
    std::vector<std::string> taken, started;
    std::vector<int> wait_ms;
};

TEST_F(InstanceFailures, ATimedOutRequestGoesAgainToTheRestartedInstance) {
    hang.insert(1001);
    // The ended process leaves its answer as it dies: it must never be taken.
    systemzugang().signalisiere = [this](int pid, int signal) {
        signals.push_back({pid, signal});
        ended[pid] = SIGKILL;
        sim::deliver_answer(path("i2/"), support::answer(1001, {{1, 0.5}}, 999));
        return false;
    };
    EXPECT_EQ(filed_values(), (std::vector<std::string>{"0", "10", "20", "30", "40"}));
    EXPECT_EQ(signals, (std::vector<std::pair<int, int>>{{102, SIGKILL}}));
    EXPECT_EQ(started, (std::vector<std::string>{"EVOLVO_INSTANCE=2"}));
    EXPECT_EQ(Instanzen()[1].pid, 201);
    EXPECT_THAT(
        read("Errors.Msg"),
        ::testing::HasSubstr("Generation 4, Kennzahl 1001, simulator instance 2 timed out "
                             "after 5 s, attempt 1 of 2: sent again to a fresh instance\n"));
    EXPECT_EQ(failed(), 1);
    EXPECT_EQ(given_up(), 0);
}

// The wait wakes at the deadline, not one look later.
TEST_F(InstanceFailures, TheWaitEndsAtTheDeadline) {
    fehlerregel().Zeitgrenze_ms = 30;
    for (int id = 1000; id < 1005; ++id) hang.insert(id);
    hang.insert(1000);  // the first one hangs twice and is given up
    const std::vector<std::string> filed = filed_values();
    EXPECT_EQ(filed[0], "nan");
    // 20 ms looks, the last one cut to the deadline 30 ms after sending.
    ASSERT_GE(wait_ms.size(), 2u);
    EXPECT_EQ(wait_ms[0], 20);
    EXPECT_EQ(wait_ms[1], 10);
    for (int ms : wait_ms) EXPECT_LE(ms, 20);
}

TEST_F(InstanceFailures, AnInstanceCrashingOnEveryAttemptFilesNan) {
    crash.insert(1002);
    crash.insert(1002);
    EXPECT_EQ(filed_values(), (std::vector<std::string>{"0", "10", "nan", "30", "40"}));
    // Restored as bred: the value is the one thing that failed.
    EXPECT_EQ(batch[2].Kennzahl, 1002);
    EXPECT_EQ(batch[2].Para[0], 2);
    const std::string log = read("Errors.Msg");
    EXPECT_THAT(log, ::testing::HasSubstr(
                         "Generation 4, Kennzahl 1002, simulator instance 3 ended with exit status "
                         "6, attempt 1 of 2: sent again to a fresh instance\n"));
    EXPECT_THAT(log, ::testing::ContainsRegex(
                         "Generation 4, Kennzahl 1002, simulator instance [1-3] ended with exit "
                         "status 6, attempt 2 of 2: filed as nan\n"));
    EXPECT_EQ(failed(), 2);
    EXPECT_EQ(given_up(), 1);
}

TEST_F(InstanceFailures, AnIncompleteAnswerIsAFailureAndTheRequestIsSentAsBred) {
    partial.insert(1003);
    EXPECT_EQ(filed_values(), (std::vector<std::string>{"0", "10", "20", "30", "40"}));
    EXPECT_THAT(read("Errors.Msg"),
                ::testing::ContainsRegex("Kennzahl 1003, simulator instance [1-3] left its answer "
                                         "incomplete after 10 readings, attempt 1 of 2: sent "
                                         "again to a fresh instance\n"));
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "i3/ 1003") +
                  std::count(taken.begin(), taken.end(), "i2/ 1003") +
                  std::count(taken.begin(), taken.end(), "i1/ 1003"),
              2);
}

TEST_F(InstanceFailures, WithStopTheFirstFailureAfterTheRetriesEndsTheRun) {
    fehlerregel().Wiederholungen = 0;
    fehlerregel().stoppen = true;
    crash.insert(1004);
    const int status = exit_status([&] { evaluate(zustand, batch, 5, [](int) {}); });
    EXPECT_EQ(status, -1);
    EXPECT_THAT(read("Errors.Msg"),
                ::testing::ContainsRegex("Faulty transmission of an individual in 4. generation\n"
                                         "Generation 4, Kennzahl 1004, simulator instance [1-3] "
                                         "ended with exit status 6, attempt 1 of 1: the run "
                                         "stops\nExecution is stopped\n"));
}

TEST_F(InstanceFailures, WithoutTheRuleAnInstanceThatNeverAnswersIsAwaitedWithoutEnd) {
    fehlerregel() = Fehlerregel{};
    hang.insert(1000);
    systemzugang().beobachte_alle = [this](const std::vector<std::string>&, const std::vector<int>&,
                                           int ms) {
        now += ms;
        ++waits;
        if (waits == 5000) setze_Signal(SIGTERM);  // 100 s of waiting
        for (int k = 3; k >= 1; --k)
            if (serve("i" + std::to_string(k) + "/", 100 + k)) return;
    };
    std::vector<int> filed;
    EXPECT_FALSE(evaluate(zustand, batch, 5, [&](int j) { filed.push_back(j); }));
    setze_Signal(0);
    EXPECT_TRUE(filed.empty());
    EXPECT_TRUE(signals.empty());
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(exists("Errors.Msg"));
}

// A value that is not a number is the simulator's own verdict, filed as
// it came.
TEST_F(InstanceFailures, AnAnswerOfNanIsNoFailure) {
    systemzugang().beobachte_alle = [this](const std::vector<std::string>&, const std::vector<int>&,
                                           int) {
        for (int k = 3; k >= 1; --k) {
            const std::string prefix = "i" + std::to_string(k) + "/";
            if (!sim::take_notice(path(prefix))) continue;
            const auto r = sim::read_request(path(prefix));
            if (!r || r->is_stop()) continue;
            sim::deliver_answer(path(prefix),
                                support::answer(static_cast<int>(r->kennzahl), {{0, 0.5}}, NAN));
            return;
        }
    };
    EXPECT_EQ(filed_values(), (std::vector<std::string>{"nan", "nan", "nan", "nan", "nan"}));
    EXPECT_EQ(failed(), 0);
    EXPECT_EQ(given_up(), 0);
    EXPECT_TRUE(signals.empty());
    EXPECT_FALSE(exists("Errors.Msg"));
}

}  // namespace
}  // namespace evolvo
