// The exchange's own steps inside the test process: the request's format,
// the waiting with its pauses, the reading of an answer and sleeptime.
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <thread>

#include "base/population.h"
#include "base/system.h"
#include "exchange/austausch.h"
#include "files.h"
#include "in_process.h"
#include "programs.h"

namespace evolvo {
namespace {

class Exchange : public support::InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        setze_Text(zustand.Transdir, "./");
        setze_Text(zustand.Errorfile, "Errors.Msg");
        Parazahl = Limitzahl = 3;
        for (int i = 0; i < Maxparazahl; ++i) Limits[i] = Kondition{"p", 0, -1, 1};
        setze_Text(Limits[0].Name, "Amplitude");
        // These numbers make the request's format visible: 1/3 needs rounding, 1e-7 and 123456789
        // need an exponent, and 0 must stay a plain 0. Kennzahl 4711 differs from those in the
        // answers, so a test can see whether reading replaced it.
        ind.Para[0] = 1.0 / 3;
        ind.Para[1] = -25000000;
        ind.Para[2] = 0;
        ind.Streu[0] = 1e-7;
        ind.Streu[1] = 0.5;
        ind.Streu[2] = 123456789;
        ind.Kennzahl = 4711;
        ind.Mama = 12;
        ind.Papa = -3;
        ind.Alter = 0;
        ind.Wert = -1;
    }
    // The answer is there before empfange looks.
    void answer_now(const std::string& text) {
        // The answer file comes first and the notice second, since the notice announces a finished
        // answer. What the notice contains does not matter.
        write("s2o.dat", text);
        write("s2o.msg", "irrelevant");
    }
    // Replaces the answer file at the n-th pause (counted from 1).
    void replace_at_pause(std::size_t n, const std::string& text) {
        // The hook runs with the current pause already in pauses, so size() == n is the n-th pause
        // itself and the reading after it sees the new text. n and text are captured by value
        // because the hook outlives this call.
        on_pause = [this, n, text] {
            if (pauses.size() == n) write("s2o.dat", text);
        };
    }
    std::string answer3(double wert = 2.5) const {
        return support::answer(99, {{1, 0.1}, {2, 0.2}, {3, 0.3}}, wert, 5, 6, 7);
    }
    Indi ind{};
    Laufzustand zustand;
    int sleeptime = 1;  // the run's reading pause, as a run starts with it
};

TEST_F(Exchange, TheRequestHasItsFormat) {
    write("o2s.msg", "left over");
    EXPECT_EQ(verschicke(zustand, ind), 1);
    // Numbers have six significant digits and a capital E: 1/3 becomes 0.333333 and 123456789
    // becomes 1.23457E+08.
    EXPECT_EQ(read("o2s.dat"),
              "Individuum mit 3 Parametern\n"
              "Amplitude 0.333333 1E-07\n"
              "p -2.5E+07 0.5\n"
              "p 0 1.23457E+08\n"
              "Kennzahl 4711\n"
              "Mama     12\n"
              "Papa     -3\n"
              "Alter    0\n");
    EXPECT_EQ(read("o2s.msg"), "");
}

TEST_F(Exchange, TheStopMessageHasFiveLines) {
    // sende_Stopnachricht gets no individual, so the four values expected below are put into
    // Individuum[0] first.
    Individuum[0] = ind;
    ASSERT_EQ(verschicke(zustand, ind), 1);  // a longer request before it leaves no tail behind
    sende_Stopnachricht(zustand);
    EXPECT_EQ(Parazahl, 3) << "the stop message leaves the run's count alone";
    EXPECT_EQ(read("o2s.dat"),
              "Individuum mit 0 Parametern\nKennzahl 4711\nMama     12\nPapa     -3\nAlter    0\n");
    EXPECT_TRUE(exists("o2s.msg"));
}

// Transdir is simply put in front: lauf_ and o2s.dat make lauf_o2s.dat. A directory therefore
// needs its own slash at the end, as in "./".
TEST_F(Exchange, ThePrefixStandsBeforeTheNamesWithoutSeparator) {
    setze_Text(zustand.Transdir, "lauf_");
    EXPECT_EQ(verschicke(zustand, ind), 1);
    EXPECT_TRUE(exists("lauf_o2s.dat"));
    EXPECT_TRUE(exists("lauf_o2s.msg"));
    EXPECT_EQ(Transfername(zustand.Transdir, "s2o.dat"), "lauf_s2o.dat");
}

TEST_F(Exchange, SendingFailsWithoutRequestOrNotice) {
    // First the request itself cannot be written, as fehlt/ does not exist. Then a directory
    // occupies the notice's name, so only the notice fails; the request, written before it, is
    // left in place.
    setze_Text(zustand.Transdir, "fehlt/");
    EXPECT_EQ(verschicke(zustand, ind), 0);
    setze_Text(zustand.Transdir, "./");
    std::filesystem::create_directory(path("o2s.msg"));
    EXPECT_EQ(verschicke(zustand, ind), 0);
    EXPECT_EQ(read("o2s.dat").rfind("Individuum mit 3 Parametern\n", 0), 0u) << "the request stays";
}

TEST_F(Exchange, AnAnswerAlreadyThereIsTakenAtOnce) {
    answer_now(answer3() + "und was danach noch kommt 1 2 3\n");
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1);
    // Pause 0 precedes the look, and pause 1 is the reading pause taken from sleeptime. Each of
    // the three parameter lines then lowers sleeptime by one, but not below 0.
    EXPECT_EQ(pauses, (std::vector<int>{0, 1}));
    EXPECT_EQ(sleeptime, 0) << "1, 0, 0, 0";
    EXPECT_EQ(ind.Kennzahl, 99);
    EXPECT_EQ(ind.Para[2], 3);
    EXPECT_EQ(ind.Streu[1], 0.2);
    EXPECT_EQ(ind.Mama, 5);
    EXPECT_EQ(ind.Papa, 6);
    EXPECT_EQ(ind.Alter, 7);
    EXPECT_EQ(ind.Wert, 2.5);
    // A taken answer is cleared away together with its notice, so the next wait cannot mistake it
    // for a new one.
    EXPECT_FALSE(exists("s2o.msg"));
    EXPECT_FALSE(exists("s2o.dat"));
}

TEST_F(Exchange, BetweenTwoLooksWithoutPauseItWaitsForAChange) {
    // The answer appears during the third pause, so two looks find nothing and the third succeeds.
    // The last pause, 1, belongs to the reading.
    on_pause = [this] {
        if (pauses.size() == 3) answer_now(answer3());
    };
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1);
    EXPECT_EQ(pauses, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(watches, 2) << "after each look that found nothing";
}

TEST_F(Exchange, WithPausesOfSecondsItDoesNotWaitForChanges) {
    // 1000 ms give a pause of one second before each look, and that pause takes the place of the
    // watch.
    zustand.optidelay = 1000;
    on_pause = [this] {
        if (pauses.size() == 3) answer_now(answer3());
    };
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1);
    EXPECT_EQ(watches, 0);
}

struct WatcherCase {
    const char* name;
    bool real;  // the system's watch on the directory, or one that never reports
};

void PrintTo(const WatcherCase& c, std::ostream* out) { *out << c.name; }

class ExchangeWatcher : public Exchange, public testing::WithParamInterface<WatcherCase> {};

// A simulator in another thread answers while the exchange waits with a
// real watch on the directory, or with one that never reports a change, as
// on a network file system: the answer is found either way.
TEST_P(ExchangeWatcher, TheAnswerComesEvenWithoutAChangeReport) {
    // Only beobachte is exchanged; the rest of the seam stays as the fixture set it. The silent
    // one just sleeps for the time allowed, so the answer can be found only by looking again.
    if (GetParam().real)
        systemzugang().beobachte = echter_Systemzugang().beobachte;
    else
        systemzugang().beobachte = [](const char*, int ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
    // The thread writes the answer before the notice, so whoever sees the notice finds a whole
    // file.
    std::thread simulator([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        write("s2o.dat", answer3(6.25));
        write("s2o.msg", "");
    });
    const int result = empfange(zustand, ind, Parazahl, sleeptime);
    // The thread is joined before anything is checked: it uses the fixture, and a std::thread
    // destroyed while still joinable ends the process.
    simulator.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ind.Wert, 6.25);
}

INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeWatcher,
                         testing::Values(WatcherCase{"Silent", false}, WatcherCase{"Real", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What stands before the last slash is the directory. Without a slash it is the current one, so
// lauf_ counts as part of a file name, and /s2o.msg gives / instead of an empty text.
TEST(ExchangeDirectory, OfThePrefix) {
    EXPECT_EQ(Verzeichnis_von("./s2o.msg"), ".");
    EXPECT_EQ(Verzeichnis_von("s2o.msg"), ".");
    EXPECT_EQ(Verzeichnis_von("lauf_s2o.msg"), ".");
    EXPECT_EQ(Verzeichnis_von("/tmp/x/s2o.msg"), "/tmp/x");
    EXPECT_EQ(Verzeichnis_von("/s2o.msg"), "/");
}

struct OptidelayCase {
    int optidelay;  // milliseconds, as in strateg.dat
    int pause;      // seconds before every look
};

void PrintTo(const OptidelayCase& c, std::ostream* out) {
    *out << "optidelay " << c.optidelay << " pauses " << c.pause;
}

class ExchangeOptidelay : public Exchange, public testing::WithParamInterface<OptidelayCase> {};

TEST_P(ExchangeOptidelay, BeforeEveryLookThePauseFromOptidelay) {
    const OptidelayCase c = GetParam();
    zustand.optidelay = c.optidelay;
    on_pause = [this] {
        if (pauses.size() == 3) answer_now(answer3());
    };
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1);
    EXPECT_EQ(pauses, (std::vector<int>{c.pause, c.pause, c.pause, 1}));
}

// Milliseconds are cut to whole seconds, not rounded: 2500 gives 2 and 999 gives 0. A negative
// optidelay counts as 0.
INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeOptidelay,
                         testing::Values(OptidelayCase{2500, 2}, OptidelayCase{999, 0},
                                         OptidelayCase{1000, 1}, OptidelayCase{-5000, 0}),
                         [](const auto& info) {
                             // A minus sign is not allowed in a test name, so -5000 becomes
                             // minus5000ms.
                             const int ms = info.param.optidelay;
                             return (ms < 0 ? "minus" + std::to_string(-ms) : std::to_string(ms)) +
                                    "ms";
                         });

TEST_F(Exchange, AnIncompleteAnswerIsReadAgainLater) {
    Parazahl = Limitzahl = 5;
    sleeptime = 0;
    const std::vector<std::pair<double, double>> five = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    const std::string whole = support::answer(1, five, 8);
    // The text is cut after two of the five parameter lines. Those leave sleeptime at 0, and the
    // break raises it to 2. During that pause the whole answer replaces the cut one, and its five
    // lines bring sleeptime back to 0.
    answer_now(whole.substr(0, whole.find("p2 ")));
    replace_at_pause(3, whole);  // the look, sleeptime 0, then the longer pause
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1);
    EXPECT_EQ(pauses, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(sleeptime, 0);
    EXPECT_EQ(ind.Para[4], 5);
    EXPECT_EQ(ind.Wert, 8);
}

TEST_F(Exchange, SleeptimeRisesByTwoForEveryBreak) {
    sleeptime = 1;
    const std::string whole = answer3();
    answer_now(whole.substr(0, whole.find("p1 ")));  // one line in full, then the break
    replace_at_pause(3, whole);
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1);
    // look; 1; one line read in full (0), then the break (2); 2; now whole: 1, 0, 0
    EXPECT_EQ(pauses, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sleeptime, 0);
}

TEST_F(Exchange, AnAnswerThatNeverCompletesIsGivenUpAfterTenReadings) {
    sleeptime = 0;
    // p0 lacks its second number, so not one parameter line is complete and nothing lowers
    // sleeptime: ten breaks of 2 make 20. That last raise is no longer waited out.
    answer_now("Antwort zu Kennzahl 1 mit 3 Parametern\np0 1");
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 0);
    // the look, then ten readings, each 2 s later than the one before
    EXPECT_EQ(pauses, (std::vector<int>{0, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
    EXPECT_EQ(sleeptime, 20);
}

struct AnswerCase {
    const char* name;
    std::string text;
    bool complete;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class ExchangeAnswerReading : public Exchange, public testing::WithParamInterface<AnswerCase> {};

TEST_P(ExchangeAnswerReading, OnlyAnAnswerUpToTheValueIsComplete) {
    const auto& c = GetParam();
    // Reading from memory tests lies_Antwort alone, without notice, pauses or repeated readings.
    // fmemopen takes a non-const pointer, but the mode "r" only reads.
    std::FILE* file = fmemopen(const_cast<char*>(c.text.data()), c.text.size(), "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(lies_Antwort(file, ind, Parazahl).vollstaendig, c.complete) << c.text;
    std::fclose(file);
}

// The items go by position, not by name: three words, the Kennzahl, a word, the parameter count, a
// word; then for each parameter a name and two numbers; then four labels, each with its number.
// Line breaks count as blanks, and labels may themselves be digits. Without the mother's item the
// later ones move up: P 2 is taken for it, and nothing is left for the value.
INSTANTIATE_TEST_SUITE_P(
    Exchange, ExchangeAnswerReading,
    testing::Values(
        AnswerCase{"whole", "a b c 1 d 3 e\nx 1 2\ny 3 4\nz 5 6\nMama 1\nPapa 2\nAlter 3\nWert 4\n",
                   true},
        AnswerCase{"all on one line", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3 W 4", true},
        AnswerCase{"numbers as words", "1 2 3 1 4 3 5 6 1 2 7 3 4 8 5 6 9 1 9 2 9 3 9 4", true},
        AnswerCase{"value missing", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3 W", false},
        AnswerCase{"value no number", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3 W vier", false},
        AnswerCase{"age no whole number", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3.5 W 4",
                   false},
        AnswerCase{"mother missing", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 P 2 A 3 W 4", false},
        AnswerCase{"parameter line cut", "a b c 1 d 3 e x 1 2 y 3", false},
        AnswerCase{"parameter no number", "a b c 1 d 3 e x 1 2 y drei 4 z 5 6 M 1 P 2 A 3 W 4",
                   false},
        AnswerCase{"empty", "", false}),
    [](const testing::TestParamInfo<AnswerCase>& info) {
        return support::case_name(info.param.name);
    });

struct KennzahlCase {
    const char* name;
    std::string item;       // the Kennzahl item of the header, as written
    std::int32_t kennzahl;  // what the individual carries afterwards (4711 before)
    std::string beyond;     // the text named as beyond the range
    bool complete;
};

void PrintTo(const KennzahlCase& c, std::ostream* out) { *out << "Kennzahl " << c.item; }

class ExchangeKennzahl : public Exchange, public testing::WithParamInterface<KennzahlCase> {};

// The item is taken as "%d" takes it (a sign, the digits, the rest left for
// the next item); a number beyond 32 bits leaves the Kennzahl as it was.
TEST_P(ExchangeKennzahl, IsReadAsAnIntegerItemAndNamedWhenBeyondItsRange) {
    const KennzahlCase& c = GetParam();
    std::string text = "a b c " + c.item + " d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3 W 4\n";
    std::FILE* file = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(file, nullptr);
    const Lesung lesung = lies_Antwort(file, ind, Parazahl);
    std::fclose(file);
    EXPECT_EQ(ind.Kennzahl, c.kennzahl);
    EXPECT_EQ(lesung.Kennzahl_ausser_Bereich, c.beyond);
    EXPECT_EQ(lesung.vollstaendig, c.complete);
}

// 2147483648 is one above INT32_MAX: the item is used up and the answer stays complete, but 4711
// is kept and the text is reported. In 12abc the digits give 12 and abc serves as the next word,
// so d stands where the count belongs and the reading fails.
INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeKennzahl,
                         testing::Values(KennzahlCase{"plus", "+12", 12, "", true},
                                         KennzahlCase{"leading zeros", "0042", 42, "", true},
                                         KennzahlCase{"lowest", "-2147483648", INT32_MIN, "", true},
                                         KennzahlCase{"highest", "2147483647", INT32_MAX, "", true},
                                         KennzahlCase{"just beyond", "2147483648", 4711,
                                                      "2147483648", true},
                                         KennzahlCase{"far below", "-99999999999999999999", 4711,
                                                      "-99999999999999999999", true},
                                         KennzahlCase{"digits then a word", "12abc", 12, "", false},
                                         KennzahlCase{"no digit", "x12", 4711, "", false},
                                         KennzahlCase{"a sign alone", "- 12", 4711, "", false}),
                         [](const auto& info) { return support::case_name(info.param.name); });

struct WordValueCase {
    const char* name;
    const char* word;  // the value item as the answer writes it
    double wert;       // what is taken; nan stands for any nan
};

void PrintTo(const WordValueCase& c, std::ostream* out) { *out << "Wert " << c.word; }

class ExchangeWordValue : public Exchange, public testing::WithParamInterface<WordValueCase> {};

TEST_P(ExchangeWordValue, NanAndInfAreValues) {
    const WordValueCase c = GetParam();
    answer_now(std::string("a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3 Wert ") + c.word + "\n");
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1);
    // nan compares unequal even to itself, so it needs isnan; the infinities can be compared
    // directly.
    if (std::isnan(c.wert))
        EXPECT_TRUE(std::isnan(ind.Wert)) << ind.Wert;
    else
        EXPECT_EQ(ind.Wert, c.wert);
}

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeWordValue,
                         testing::Values(WordValueCase{"nan", "nan", Nan},
                                         WordValueCase{"minusinf", "-inf", -Inf},
                                         WordValueCase{"NAN", "NAN", Nan},
                                         WordValueCase{"inf", "inf", Inf}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Exchange, AnotherParameterCountHoldsForTheRestOfTheRun) {
    answer_now(support::answer(1, {{7, 0.7}, {8, 0.8}}, 3));
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1);
    EXPECT_EQ(Parazahl, 2);
    EXPECT_EQ(ind.Para[1], 8);
    EXPECT_EQ(ind.Para[2], 0) << "untouched";
}

TEST_F(Exchange, SurplusParametersAreReadAndDropped) {
    Parazahl = Limitzahl = 2;
    // -42 marks the first place beyond the run's two parameters. The third and fourth lines must
    // still be read, or their words would be taken for Mama and the items after it.
    ind.Para[2] = -42;
    answer_now(support::answer(1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, 9));
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1);
    EXPECT_EQ(Parazahl, 2);
    EXPECT_EQ(ind.Para[1], 2);
    EXPECT_EQ(ind.Para[2], -42) << "nothing stored beyond the problem's parameters";
    EXPECT_EQ(ind.Wert, 9);
}

TEST_F(Exchange, AHugeAnnouncedCountStaysSafe) {
    Parazahl = Limitzahl = 2;
    // Two parameter lines can be read; the third would be M 1 P, and P is no number. The count the
    // run keeps stays 2 in spite of the announced one.
    answer_now("a b c 1 d 2147483647 e x 1 2 y 3 4 M 1 P 2 A 3 W 4");
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 0) << "the announced lines never come";
    EXPECT_EQ(Parazahl, 2);
}

TEST_F(Exchange, ACountBelowOneIsNotTaken) {
    for (const char* count : {"0", "-7"}) {
        Parazahl = 3;
        // With a count below one no parameter lines are expected, and Mama follows the header
        // directly. The answer is valid, yet Parazahl keeps its 3.
        answer_now(std::string("a b c 1 d ") + count + " e Mama 1 Papa 2 Alter 3 Wert 6.5");
        EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 1) << count;
        EXPECT_EQ(Parazahl, 3) << count;
        EXPECT_EQ(ind.Wert, 6.5) << count;
    }
}

TEST_F(Exchange, AHeaderWithoutNumbersLeavesKennzahlAndParazahl) {
    // Zahl stands where the Kennzahl belongs, which ends the reading of the header. The first
    // parameter line is then looked for at "Zahl hier", and hier is no number, so the answer
    // counts as incomplete.
    answer_now(
        "Antwort ohne jede Zahl hier\nx 1 2\ny 3 4\nz 5 6\nMama 1\nPapa 2\nAlter 3\nWert 4\n");
    EXPECT_EQ(empfange(zustand, ind, Parazahl, sleeptime), 0)
        << "the words shift into the parameter part";
    EXPECT_EQ(ind.Kennzahl, 4711);
    EXPECT_EQ(Parazahl, 3);
}

TEST_F(Exchange, AFailureOnReceivingEndsTheRunWithAStopMessage) {
    setze_Text(zustand.Name_of_the_Game, "Glocke");
    zustand.Generation = 4;
    // This single word stays incomplete through all ten readings, which ends the run. exit_status
    // hands back the status, so the test can go on to check the log and the stop message.
    answer_now("unvollstaendig");
    EXPECT_EQ(exit_status([this] { lasse_bewerten(zustand, ind, Parazahl, sleeptime); }), -1);
    EXPECT_EQ(read("Errors.Msg"),
              "Run time problem executing the task \"Glocke\":\n"
              "Faulty transmission of an individual in 4. generation\n"
              "Answer file <./s2o.dat> still incomplete after 10 readings\n"
              "Execution is stopped\n\n");
    EXPECT_EQ(read("o2s.dat").rfind("Individuum mit 0 Parametern\n", 0), 0u);
}

// Without a file descriptor left the answer file will never open: the run
// ends the failed-transmission way, naming the cause, instead of looking
// for the file again and again.
TEST_F(Exchange, AnAnswerFileThatNoDescriptorIsLeftForEndsTheRun) {
    answer_now(answer3());
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // Capturing begins before the limit is lowered because it needs a descriptor itself.
    testing::internal::CaptureStderr();
    // The next descriptor would take the lowest free number: a limit there
    // leaves none.
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit tight = before;
    // The limit is one above the highest number allowed: if lowest is 7, no new descriptor can be
    // numbered 7 or higher, and 0 to 6 are taken. Only the soft limit changes, so it can be raised
    // again below without privileges.
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    Abgeholt abgeholt;
    int pause = 0;
    const int status =
        exit_status([&] { lies_einmal(zustand, "./", ind, Parazahl, pause, abgeholt); });
    // The limit goes back before the captured text is fetched, as reading that text opens a file.
    setrlimit(RLIMIT_NOFILE, &before);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);
    EXPECT_NE(told.find("evolvo: File <./s2o.dat> couldn't be opened: Too many open files (the "
                        "limit of open files, ulimit -n)\n"),
              std::string::npos)
        << told;
    EXPECT_TRUE(exists("s2o.dat")) << "left as it was";
}

}  // namespace
}  // namespace evolvo
