// The configuration files: their echo and clamps inside the test process, and
// every refusal end to end, with the real program in a scratch directory, and
// again inside the test process, handed up to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/population.h"
#include "base/system.h"
#include "files.h"
#include "fixed_texts.h"
#include "in_process.h"
#include "optimizer/konfiguration.h"
#include "programs.h"

namespace evolvo {
namespace {

// The words are read by position: the problem's name, a caption word, the count, four column
// words, then name, start value, lower and upper bound per parameter. Tests elsewhere fill the
// column words with "a b c d".
const std::string GoodProblem =
    "Testfall\nParameter: 2\nName Start Unten Oben\nx 1 -5 5\nweite 2.5 0 1e6\n";

// Belongs to GoodProblem and has to change with it. The numbers are printed afresh rather than
// copied from the file, so 1e6 comes out as 1E+06.
const std::string ProblemEcho =
    "Working on \"Testfall\":\n\n"
    "Read boundary conditions:\n"
    "0. parameter: \"x\" starting at 1 in [-5;5]\n"
    "1. parameter: \"weite\" starting at 2.5 in [0;1E+06]\n"
    "====================================\n";

// The fixed texts, written out here rather than taken from the program: a
// text changed in the program by mistake must fail these tests.
const std::string RecombinationRequired = "True recombinations required.\n";
// Expected for an inbreeding value other than 0, not just for 1: one clamp case writes 7 and gets
// this text.
const std::string InbreedingAllowed = "Mutations without recombination are allowed.\n";
// This text goes to the error log, not to the console, and ends there in two line breaks. Standard
// error carries the same sentence behind "evolvo: " with a single one.
const std::string NoProblemFile = "Initialization file couldn't be opened!!\n\n";
const std::string NoStrategyFile = "Strategy file couldn't be read!\n";
// The \a is the terminal's bell character. It is part of the output and is compared like the other
// characters.
const std::string WrongHeader = "\aFaulty initialization file at header line!\n\n";
const std::string WrongDirection = "\aFaulty initialization file at \"minimize/maximize\"!\n";

// Both halves are kept as text so that a test can put in words the reader has to refuse, such as
// "5x" or "99999999999".
struct Entry {
    std::string key, value;
};

// The order is the order in which the reader expects the keys, and other helpers count on it:
// strategy_with_sizes changes the entries 2 to 5 by index, and wrong_key_refusals pairs its
// messages with them by position. A new or moved entry also shifts the line numbers in the
// expected messages.
std::vector<Entry> good_entries() {
    return {{"simulator_name", "./sim"},
            {"optidelay", "0"},
            {"individual_number", "20"},
            {"best", "5"},
            {"inbreeding", "0"},
            {"display", "5"},
            {"result_file", "erg.dat"},
            {"history_file", "h.dat"},
            {"transfer_dir", "./"},
            {"tau0", "0.3"},
            {"tau1", "0.2"},
            {"init_var", "1"},
            {"auto_stop", "3"}};
}

std::string strategy_text(const std::vector<Entry>& entries,
                          const std::string& head = "GAV-0.5\nminimize\n") {
    std::string text = head;
    for (const auto& e : entries) text += e.key + " " + e.value + "\n";
    return text;
}

// The base of the tests that need a strategy file without faults. It is built when the program
// starts, from good_entries(), so a change there reaches it without further work.
const std::string GoodStrategy = strategy_text(good_entries());

// A key that is not in good_entries() changes nothing and yields the good file, so a misspelt key
// here would make a test run on valid input.
std::string strategy_with(const std::string& key, const std::string& value) {
    auto entries = good_entries();
    for (auto& e : entries)
        if (e.key == key) e.value = value;
    return strategy_text(entries);
}

// The indices are those of individual_number, best, inbreeding and display in good_entries(). The
// sizes come as text so that negative and extreme values are written just as the case gives them.
std::string strategy_with_sizes(const std::string& individuals, const std::string& parents,
                                const std::string& inbreeding, const std::string& display = "5") {
    auto entries = good_entries();
    entries[2].value = individuals;
    entries[3].value = parents;
    entries[4].value = inbreeding;
    entries[5].value = display;
    return strategy_text(entries);
}

// --- inside the test process ----------------------------------------------

class Configuration : public support::InProcessTest {
protected:
    // Meant for files that are accepted: a refusal leaves the reading as a thrown Laufende, and
    // then the captured output would not be collected here. The result holds the banner and both
    // echoes in the order of the real run.
    std::string read_both(const std::string& problem, const std::string& strategy,
                          float* init_var = nullptr) {
        write("conditio.dat", problem);
        write("strateg.dat", strategy);
        // Starts before the banner so that the returned text can be compared from its first
        // character on.
        testing::internal::CaptureStdout();
        zeige_Banner(zustand);
        lies_Problemdatei(zustand);
        // The value of init_var is the reader's return value, so a caller who wants to check it
        // passes a pointer. The problem file has to be read first, as its echo precedes that of
        // the strategy.
        const float spread = lies_Strategiedatei(zustand);
        if (init_var) *init_var = spread;
        return testing::internal::GetCapturedStdout();
    }
    // A member rather than a local of read_both, so that a test can look at the state after the
    // reading. The counts and the Limits table are not part of it and are checked under their own
    // names.
    Laufzustand zustand;
};

// Compares the whole console text, then samples the stored values from both files, taking the
// second parameter to show that the reading moved on past the first entry.
TEST_F(Configuration, GoodFilesAreReadAndEchoed) {
    float init_var = 0;
    const std::string out = read_both(GoodProblem, GoodStrategy, &init_var);
    EXPECT_EQ(out, support::Banner + ProblemEcho +
                       "Read strategy parameters:\n"
                       "No. of individuals: 20\nNo. of parents: 5\n" +
                       RecombinationRequired + "====================================\n\n");
    EXPECT_STREQ(zustand.Errorfile, "Errors.Msg");
    EXPECT_STREQ(zustand.Name_of_the_Game, "Testfall");
    EXPECT_EQ(Parazahl, 2);
    EXPECT_STREQ(Limits[1].Name, "weite");
    EXPECT_EQ(Limits[1].Oben, 1e6);
    // The direction is held as a sign: 1 for "minimize", and -1 for "maximize" as the next test
    // shows.
    EXPECT_EQ(zustand.groesser, 1);
    EXPECT_STREQ(zustand.Simuname, "./sim");
    EXPECT_STREQ(zustand.Transdir, "./");
    EXPECT_EQ(zustand.anzuzeigen, 5);
    EXPECT_EQ(zustand.Abbruch, 3);
    // 0.2 has no exact binary form, and the float nearest to it differs from the double. The f
    // suffix is needed for an exact comparison.
    EXPECT_EQ(zustand.Zucht.tau1, 0.2f);
    EXPECT_EQ(init_var, 1.0f);
    EXPECT_TRUE(pauses.empty());
}

// Line breaks carry no meaning for the reader beyond its line count: words may be separated by
// blanks, tabs or line breaks. Text after the last expected word is left unread.
TEST_F(Configuration, EverythingOnOneLineReadsTheSame) {
    std::string one_line = strategy_text(good_entries(), "GAV-0.5 maximize ");
    for (char& c : one_line)
        if (c == '\n') c = '\t';
    std::string problem = GoodProblem;
    for (char& c : problem)
        if (c == '\n') c = ' ';
    // The second auto_stop comes after the last entry, so the value must stay at the 3 from
    // good_entries() and not become 99.
    read_both(problem + " und was danach kommt", one_line + " auto_stop 99");
    EXPECT_EQ(zustand.groesser, -1);
    EXPECT_EQ(zustand.Abbruch, 3);
    EXPECT_EQ(Parazahl, 2);
}

// The longest texts that are accepted: 51 characters for a parameter's name and 251 for the
// simulator's. The refusal tables hold the other side of each limit, with 52 and 252. Comparing
// the full strings shows that nothing is cut off.
TEST_F(Configuration, TextsUpToTheFieldWidthFit) {
    const std::string name51(51, 'n'), text251(251, 't');
    const std::string problem = "Testfall Parameter: 1 a b c d " + name51 + " 1 0 2\n";
    read_both(problem, strategy_with("simulator_name", text251));
    EXPECT_EQ(std::string(Limits[0].Name), name51);
    EXPECT_EQ(std::string(zustand.Simuname), text251);
}

// The population sizes as written and as the run uses them.
struct Clamp {
    // The strings go into the strategy file, the ints are what must be held after the reading.
    // Keeping both lets a case show a value that was changed on the way, such as 150 individuals
    // that become 100.
    const char* name;
    std::string individuals, parents, inbreeding, display;
    int indizahl, bestenzahl, anzuzeigen;
    std::string shown;  // the echo of the sizes and of the recombination rule
};

// GoogleTest finds this by the parameter's type and uses it in failure messages, where it would
// otherwise print the raw bytes of the struct.
void PrintTo(const Clamp& c, std::ostream* os) {
    *os << c.name << ": individual_number " << c.individuals << ", best " << c.parents
        << ", inbreeding " << c.inbreeding << ", display " << c.display;
}

// Configuration is already a test fixture, so only the parameter interface is added. Deriving from
// TestWithParam as well would bring in a second testing::Test base.
class ConfigurationClamp : public Configuration, public testing::WithParamInterface<Clamp> {};

// Looks at the sizes both where the run holds them and in the echo, since the echo has to show the
// clamped numbers and not those of the file.
TEST_P(ConfigurationClamp, KeepsTheSizesWithinThePopulation) {
    const Clamp& c = GetParam();
    const std::string out = read_both(
        GoodProblem, strategy_with_sizes(c.individuals, c.parents, c.inbreeding, c.display));
    EXPECT_EQ(Indizahl, c.indizahl);
    EXPECT_EQ(Bestenzahl, c.bestenzahl);
    EXPECT_EQ(zustand.anzuzeigen, c.anzuzeigen);
    // The text is searched for, not compared as a whole, because the banner and the problem's echo
    // stand before it.
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
}

// The population is limited before the parents are: 150 individuals with 120 parents become 100,
// and the parents then 100 - 1 = 99. The display is limited by the 100 slots and not by the
// population, so 500 becomes 100 even with 20 individuals, while -4 stays as it is.
INSTANTIATE_TEST_SUITE_P(
    PopulationSizes, ConfigurationClamp,
    testing::Values(Clamp{"more individuals than slots", "150", "5", "0", "5", 100, 5, 5,
                          "No. of individuals: 100\nNo. of parents: 5\n" + RecombinationRequired},
                    Clamp{"exactly the slots", "100", "5", "0", "5", 100, 5, 5,
                          "No. of individuals: 100\nNo. of parents: 5\n" + RecombinationRequired},
                    Clamp{"parents beyond the clamped population", "150", "120", "0", "5", 100, 99,
                          5,
                          "No. of individuals: 100\nNo. of parents: 99\n" + RecombinationRequired},
                    Clamp{"more parents than individuals", "20", "25", "0", "5", 20, 19, 5,
                          "No. of individuals: 20\nNo. of parents: 19\n" + RecombinationRequired},
                    Clamp{"display beyond the slots", "20", "1", "1", "500", 20, 1, 100,
                          "No. of individuals: 20\nNo. of parents: 1\n" + InbreedingAllowed},
                    Clamp{"negative display", "20", "5", "7", "-4", 20, 5, -4,
                          "No. of individuals: 20\nNo. of parents: 5\n" + InbreedingAllowed}),
    [](const testing::TestParamInfo<Clamp>& info) { return support::case_name(info.param.name); });

// A number word in the strategy file, and what the run holds after reading it.
struct NumberWord {
    // The function pointer picks the value to look at and widens it to double, so one test body
    // serves float and int entries alike.
    const char* name;
    std::string key, word;
    double (*held)(const Laufzustand&);
    double expected;
};

void PrintTo(const NumberWord& w, std::ostream* os) {
    *os << w.key << " \"" << w.word << "\" -> " << w.expected;
}

class ConfigurationNumberWord : public Configuration,
                                public testing::WithParamInterface<NumberWord> {};

// The comparison is exact, which works because the expected values 5, 8 and infinity have exact
// forms in float and double. A case with a value such as 0.3 would need the float's own rounding
// as its expected value.
TEST_P(ConfigurationNumberWord, IsReadAsTheRunHoldsIt) {
    const NumberWord& w = GetParam();
    read_both(GoodProblem, strategy_with(w.key, w.word));
    EXPECT_EQ(w.held(zustand), w.expected);
    EXPECT_TRUE(pauses.empty()) << "accepted";
}

double held_tau0(const Laufzustand& zustand) { return zustand.Zucht.tau0; }
// The number of individuals is not held in the state, so the argument is there only to fit the
// pointer type in NumberWord.
double held_individuals(const Laufzustand&) { return Indizahl; }
// What a float entry holds after a word beyond its range: 1e999 is accepted as infinity. A whole
// number beyond its range is refused instead, as number_refusals() shows with 99999999999.
constexpr double Infinity = std::numeric_limits<double>::infinity();

// 0x1p3 means 1 times 2 to the power of 3, so tau0 becomes 8. The same word is refused for a whole
// number, so the two kinds of entry must not be read by one common rule.
INSTANTIATE_TEST_SUITE_P(
    StrategyFile, ConfigurationNumberWord,
    testing::Values(NumberWord{"float with a plus sign", "tau0", "+5", held_tau0, 5},
                    NumberWord{"float in hexadecimal", "tau0", "0x1p3", held_tau0, 8},
                    NumberWord{"float beyond its range", "tau0", "1e999", held_tau0, Infinity},
                    NumberWord{"int with a plus sign", "individual_number", "+5", held_individuals,
                               5}),
    [](const testing::TestParamInfo<NumberWord>& info) {
        return support::case_name(info.param.name);
    });

// --- the real program, end to end -----------------------------------------

// What the console shows between the banner and the refusal.
enum class Before {
    // The default, because the problem file is read and echoed before the strategy file is opened.
    // A refusal in the strategy file therefore follows the full echo.
    problem_echo,  // the whole echo of GoodProblem
    nothing,       // nothing: the refusal's text says all that was shown
    anything,      // text that depends on unreadable input; only the end is fixed
};

// One table row serves two suites, the real program and the reading inside the test process, so
// its texts must hold for both. An empty string means an existing file without content, which is a
// different case from "-". The member `before` stands last so that rows can leave it out.
struct Refusal {
    std::string name;
    std::string problem;   // "-" for no file
    std::string strategy;  // "-" for no file
    std::string output;    // what follows the banner and what `before` names
    std::string pauses;
    std::string err;  // standard error without the pauses; '*' stands for any text
    Before before = Before::problem_echo;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

// The form in which a pause of five seconds shows on standard error of the pause-logging program.
// The test inside the process builds the same form from its recorded pauses.
const std::string Pause5 = "#pause 5\n";

std::string strategy_ending_before(const std::string& key) {
    std::vector<Entry> head;
    for (const auto& e : good_entries()) {
        if (e.key == key) break;
        head.push_back(e);
    }
    return strategy_text(head);
}

std::string problem_with_entries(const std::string& count, const std::string& entries) {
    return "Testfall Parameter: " + count + " Name Start Unten Oben\n" + entries;
}

// Bytes of every value, the same for every run.
std::string junk(std::size_t length, unsigned seed) {
    // The standard fixes the numbers that mt19937 gives for a seed. A distribution from the
    // library would not have that guarantee, so the low eight bits are taken directly.
    std::mt19937 bytes(seed);
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(bytes() & 0xff);
    return text;
}

// A long word is quoted with its first 60 characters and then "...", which keeps a word of 5000
// characters from flooding the message. Some console texts say "initialization at" and others
// "initialization file at"; the difference is part of what is compared.
std::vector<Refusal> strategy_refusals() {
    return {
        {"no strategy file", GoodProblem, "-", NoStrategyFile, Pause5,
         "evolvo: strateg.dat: cannot be read: No such file or directory\n"},
        {"wrong header", GoodProblem, "GAV-0.4\nminimize\n", WrongHeader, Pause5,
         "evolvo: strateg.dat:1: the header \"GAV-0.5\" expected, found \"GAV-0.4\"\n"},
        {"empty strategy file", GoodProblem, "", WrongHeader, Pause5,
         "evolvo: strateg.dat:1: the header \"GAV-0.5\" expected, found the end of the file\n"},
        {"binary junk as strategy", GoodProblem, junk(5000, 3), WrongHeader, Pause5,
         "evolvo: strateg.dat:*: the header \"GAV-0.5\" expected, found \"*\n"},
        {"direction in capitals", GoodProblem, strategy_text(good_entries(), "GAV-0.5 Minimize "),
         WrongDirection, Pause5,
         "evolvo: strateg.dat:1: \"minimize\" or \"maximize\" expected, found \"Minimize\"\n"},
        {"shortened direction", GoodProblem, strategy_text(good_entries(), "GAV-0.5 max "),
         WrongDirection, Pause5,
         "evolvo: strateg.dat:1: \"minimize\" or \"maximize\" expected, found \"max\"\n"},
        {"ends after the header", GoodProblem, "GAV-0.5\n", WrongDirection, Pause5,
         "evolvo: strateg.dat:1: \"minimize\" or \"maximize\" expected, found the end of the "
         "file\n"},
        {"ends before best", GoodProblem, strategy_ending_before("best"),
         "\aFaulty initialization file at \"best\"!\n", "",
         "evolvo: strateg.dat:5: the key \"best\" expected, found the end of the file\n"},
        {"ends before auto_stop", GoodProblem, strategy_ending_before("auto_stop"),
         "\aFaulty initialization file at \"auto_stop\"!\n", Pause5,
         "evolvo: strateg.dat:14: the key \"auto_stop\" expected, found the end of the file\n"},
        {"swapped entries", GoodProblem,
         "GAV-0.5 minimize optidelay 0 simulator_name ./sim individual_number 20",
         "\aFaulty initialization at \"simulator_name\"!\n", Pause5,
         "evolvo: strateg.dat:1: the key \"simulator_name\" expected, found \"optidelay\"\n"},
        {"value missing before the next key", GoodProblem,
         "GAV-0.5 minimize simulator_name ./sim optidelay individual_number 20",
         "\aFaulty initialization at \"optidelay\"!\n", Pause5,
         "evolvo: strateg.dat:1: \"optidelay\" takes a whole number, found "
         "\"individual_number\"\n"},
        {"over-long simulator name", GoodProblem,
         strategy_with("simulator_name", std::string(252, 's')),
         "\aFaulty initialization at \"simulator_name\"!\n", Pause5,
         "evolvo: strateg.dat:3: \"simulator_name\" takes at most 251 characters, found \"" +
             std::string(60, 's') + "\"...\n"},
        {"over-long transfer prefix", GoodProblem,
         strategy_with("transfer_dir", std::string(5000, 'd')),
         "\aFaulty initialization file at \"transfer_dir\"!\n", Pause5,
         "evolvo: strateg.dat:11: \"transfer_dir\" takes at most 251 characters, found \"" +
             std::string(60, 'd') + "\"...\n"},
        {"over-long label", GoodProblem, "GAV-0.5 minimize " + std::string(300, 'x') + " ./sim",
         "\aFaulty initialization at \"simulator_name\"!\n", Pause5,
         "evolvo: strateg.dat:1: the key \"simulator_name\" expected, found \"" +
             std::string(60, 'x') + "\"...\n"},
    };
}

// The whole word has to be a number, so "5x" and "0.3," are refused and not read as far as they
// go. Whole numbers also take no exponent: "1e3" is refused although its value is 1000.
std::vector<Refusal> number_refusals() {
    return {
        {"int that is no number", GoodProblem, strategy_with("optidelay", "abc"),
         "\aFaulty initialization at \"optidelay\"!\n", Pause5,
         "evolvo: strateg.dat:4: \"optidelay\" takes a whole number, found \"abc\"\n"},
        {"int of nan in a file cut short", GoodProblem,
         "GAV-0.5 minimize simulator_name ./sim optidelay nan",
         "\aFaulty initialization at \"optidelay\"!\n", Pause5,
         "evolvo: strateg.dat:1: \"optidelay\" takes a whole number, found \"nan\"\n"},
        {"int of 1e999 in a file cut short", GoodProblem,
         "GAV-0.5 minimize simulator_name ./sim optidelay 1e999",
         "\aFaulty initialization at \"optidelay\"!\n", Pause5,
         "evolvo: strateg.dat:1: \"optidelay\" takes a whole number, found \"1e999\"\n"},
        {"int in hexadecimal", GoodProblem, strategy_with("individual_number", "0x1p3"),
         "\aFaulty initialization at \"individual_number\"!\n", Pause5,
         "evolvo: strateg.dat:5: \"individual_number\" takes a whole number, found \"0x1p3\"\n"},
        {"int with a tail", GoodProblem, strategy_with("display", "5x"),
         "\aFaulty initialization file at \"display\"!\n", Pause5,
         "evolvo: strateg.dat:8: \"display\" takes a whole number, found \"5x\"\n"},
        {"int out of range", GoodProblem, strategy_with("individual_number", "99999999999"),
         "\aFaulty initialization at \"individual_number\"!\n", Pause5,
         "evolvo: strateg.dat:5: \"individual_number\" takes a whole number, found "
         "\"99999999999\"\n"},
        {"float with a tail", GoodProblem, strategy_with("tau0", "0.3,"),
         "\aFaulty initialization file at \"tau0\"!\n", Pause5,
         "evolvo: strateg.dat:12: \"tau0\" takes a number, found \"0.3,\"\n"},
        {"best that is no whole number", GoodProblem, strategy_with("best", "1e3"),
         "\aFaulty initialization file at \"best\"!\n", "",
         "evolvo: strateg.dat:6: \"best\" takes a whole number, found \"1e3\"\n"},
    };
}

// Every key spelt wrong in turn: its own message, and no pause after "best".
std::vector<Refusal> wrong_key_refusals() {
    // Must stay in the order of good_entries(), since the loop below uses one index for both. The
    // blank before the line break in the text for "result_file" belongs to the expected output.
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"simulator_name", "\aFaulty initialization at \"simulator_name\"!\n"},
        {"optidelay", "\aFaulty initialization at \"optidelay\"!\n"},
        {"individual_number", "\aFaulty initialization at \"individual_number\"!\n"},
        {"best", "\aFaulty initialization file at \"best\"!\n"},
        {"inbreeding", "\aFaulty initialization file at \"inbreeding\"!\n"},
        {"display", "\aFaulty initialization file at \"display\"!\n"},
        {"result_file", "\aFaulty initialization file at \"result_file\"! \n"},
        {"history_file", "\aFaulty initialization file at \"history_file\"!\n"},
        {"transfer_dir", "\aFaulty initialization file at \"transfer_dir\"!\n"},
        {"tau0", "\aFaulty initialization file at \"tau0\"!\n"},
        {"tau1", "\aFaulty initialization file at \"tau1\"!\n"},
        {"init_var", "\aFaulty initialization file at \"init_var\"!\n"},
        {"auto_stop", "\aFaulty initialization file at \"auto_stop\"!\n"},
    };
    std::vector<Refusal> cases;
    for (std::size_t k = 0; k < messages.size(); ++k) {
        // A fresh copy for each round, so that one key is wrong and the entries before it still
        // read well. Otherwise the reader would stop at the first spoilt key every time.
        auto entries = good_entries();
        // Only the first letter changes, so "optidelay" becomes "Xptidelay". The expected message
        // rebuilds that word from "X" and the rest of the key.
        entries[k].key[0] = 'X';
        // With k counted from 0 and two lines of head, key k is reported on line k + 3:
        // "simulator_name" on 3, "auto_stop" on 15.
        cases.push_back({"wrong key " + messages[k].first, GoodProblem, strategy_text(entries),
                         messages[k].second, messages[k].first == "best" ? "" : Pause5,
                         "evolvo: strateg.dat:" + std::to_string(k + 3) + ": the key \"" +
                             messages[k].first + "\" expected, found \"X" +
                             messages[k].first.substr(1) + "\"\n"});
    }
    return cases;
}

// Follows the echo of the sizes, because the parents are checked only after the entries have been
// read and the clamped sizes shown.
const std::string ParentsMissing =
    "\aFaulty initialization file at \"best\": at least 2 parents needed, or 1 with "
    "\"inbreeding\" 1; the population must be larger by at least 1!\n";

// Takes the sizes as the run shows them, after clamping. They can differ from the ones written in
// the file: 1 individual and 5 parents are shown as 1 and 0.
std::string sizes_shown(const std::string& individuals, const std::string& parents,
                        const std::string& rule) {
    return "Read strategy parameters:\nNo. of individuals: " + individuals +
           "\nNo. of parents: " + parents + "\n" + rule;
}

// At most one parent fewer than individuals is kept, so 5 parents become 0 in a population of 1
// and -1 in one of 0. For the smallest int one less does not exist, and the parents are expected
// at -2147483648 itself. The message says "becomes" only where clamping changed the number from
// the file.
std::vector<Refusal> parent_refusals() {
    return {
        {"no parent", GoodProblem, strategy_with_sizes("20", "0", "1"),
         sizes_shown("20", "0", InbreedingAllowed) + ParentsMissing, Pause5,
         "evolvo: strateg.dat:6: \"best\" 0 with \"inbreeding\" 1: breeding needs 2 parents, or 1 "
         "with \"inbreeding\" not 0\n"},
        {"negative parents", GoodProblem, strategy_with_sizes("20", "-2", "1"),
         sizes_shown("20", "-2", InbreedingAllowed) + ParentsMissing, Pause5,
         "evolvo: strateg.dat:6: \"best\" -2 with \"inbreeding\" 1: breeding needs 2 parents, or 1 "
         "with \"inbreeding\" not 0\n"},
        {"one parent without inbreeding", GoodProblem, strategy_with_sizes("20", "1", "0"),
         sizes_shown("20", "1", RecombinationRequired) + ParentsMissing, Pause5,
         "evolvo: strateg.dat:6: \"best\" 1 with \"inbreeding\" 0: breeding needs 2 parents, or 1 "
         "with \"inbreeding\" not 0\n"},
        {"population of one", GoodProblem, strategy_with_sizes("1", "5", "1"),
         sizes_shown("1", "0", InbreedingAllowed) + ParentsMissing, Pause5,
         "evolvo: strateg.dat:6: \"best\" 5 becomes 0 in a population of 1 (\"individual_number\" "
         "- 1 at most), with \"inbreeding\" 1: breeding needs 2 parents, or 1 with \"inbreeding\" "
         "not 0\n"},
        {"population of zero", GoodProblem, strategy_with_sizes("0", "5", "1"),
         sizes_shown("0", "-1", InbreedingAllowed) + ParentsMissing, Pause5,
         "evolvo: strateg.dat:6: \"best\" 5 becomes -1 in a population of 0 (\"individual_number\" "
         "- 1 at most), with \"inbreeding\" 1: breeding needs 2 parents, or 1 with \"inbreeding\" "
         "not 0\n"},
        {"smallest population", GoodProblem, strategy_with_sizes("-2147483648", "5", "1"),
         sizes_shown("-2147483648", "-2147483648", InbreedingAllowed) + ParentsMissing, Pause5,
         "evolvo: strateg.dat:6: \"best\" 5 becomes -2147483648 in a population of -2147483648 "
         "(\"individual_number\" - 1 at most), with \"inbreeding\" 1: breeding needs 2 parents, or "
         "1 with \"inbreeding\" not 0\n"},
    };
}

// The expected outputs are put together from the pieces of the echo that appear before the reading
// stops: the heading, the table's title, then the entries already accepted. A refusal at parameter
// 1 thus still shows parameter 0.
std::vector<Refusal> problem_refusals() {
    const std::string head = "Working on \"Testfall\":\n\n";
    const std::string table = head + "Read boundary conditions:\n";
    const std::string x = "0. parameter: \"x\" starting at 1 in [-5;5]\n";
    const std::string kugel = "Working on \"Kugel\":\n\nRead boundary conditions:\n";
    // For a word that is no whole number or a missing one. A number outside 1 to 1000 gets a text
    // of its own that repeats the number, as the cases with 0, -3 and 2000000000 show.
    const std::string count_expected =
        "\aFaulty problem file at the parameter count: a whole number expected!\n";
    const std::string entry_expected = "name, start value, lower and upper bound expected!\n";
    // The strategy file plays no part in these refusals, as the problem file is read first. One
    // case even gives a strategy file of white space and still expects the message about the
    // problem file.
    const std::string s = GoodStrategy;
    // In the case with too few entries, "y" starts at 1 outside [2;3]. That alone is only a
    // warning, so standard error has two lines there and the refusal is the second. The longest
    // name has 2 << 20 = 2097152 characters and must be refused like one of 252.
    std::vector<Refusal> cases = {
        {"count that is no number", problem_with_entries("zwei", "x 1 -5 5\n"), s,
         head + count_expected, Pause5,
         "evolvo: conditio.dat:1: the parameter count, a whole number from 1 to 1000, expected "
         "after the caption, found \"zwei\"\n"},
        {"empty problem file", "", s, "Working on \"\":\n\n" + count_expected, Pause5,
         "evolvo: conditio.dat:1: the parameter count, a whole number from 1 to 1000, expected "
         "after the caption, found the end of the file\n"},
        {"only white space", " \n\t \n", " \n", "Working on \"\":\n\n" + count_expected, Pause5,
         "evolvo: conditio.dat:2: the parameter count, a whole number from 1 to 1000, expected "
         "after the caption, found the end of the file\n"},
        {"binary junk as problem", junk(5000, 1), s, "\":\n\n" + count_expected, Pause5,
         "evolvo: conditio.dat:*: the parameter count, a whole number from 1 to 1000, expected "
         "after the caption, found *\n",
         Before::anything},
        {"count zero", problem_with_entries("0", ""), s,
         head + "\aFaulty problem file at the parameter count: at least 1 parameter needed, 0 "
                "given!\n",
         Pause5,
         "evolvo: conditio.dat:1: the parameter count, a whole number from 1 to 1000, expected "
         "after the caption, found \"0\"\n"},
        {"negative count", problem_with_entries("-3", ""), s,
         head + "\aFaulty problem file at the parameter count: at least 1 parameter needed, -3 "
                "given!\n",
         Pause5,
         "evolvo: conditio.dat:1: the parameter count, a whole number from 1 to 1000, expected "
         "after the caption, found \"-3\"\n"},
        {"huge count", problem_with_entries("2000000000", "x 1 -5 5\n"), s,
         head + "\aFaulty problem file at the parameter count: at most 1000 parameters possible, "
                "2000000000 given!\n",
         Pause5,
         "evolvo: conditio.dat:1: the parameter count, a whole number from 1 to 1000, expected "
         "after the caption, found \"2000000000\"\n"},
        {"fewer entries than announced", problem_with_entries("3", "x 1 -5 5\ny 1 2 3\n"), s,
         table + x + "1. parameter: \"y\" starting at 1 in [2;3]\n" +
             "\aFaulty problem file at 2. parameter: " + entry_expected,
         Pause5,
         "evolvo: parameter \"y\" starts at 1 outside its bounds [2;3]; only the first individual "
         "keeps it, the others are clamped\n"
         "evolvo: conditio.dat:3: 2. parameter: its name expected, found the end of the file\n"},
        {"count of 999 in a short file", "Kugel Parameter: 999 a b c d x 3 -10 10\n", s,
         kugel + "0. parameter: \"x\" starting at 3 in [-10;10]\n" +
             "\aFaulty problem file at 1. parameter: " + entry_expected,
         Pause5,
         "evolvo: conditio.dat:1: 1. parameter: its name expected, found the end of the file\n"},
        {"entry that is no number", problem_with_entries("2", "x 1 -5 5\ny 1 zwei 3\n"), s,
         table + x + "\aFaulty problem file at 1. parameter: " + entry_expected, Pause5,
         "evolvo: conditio.dat:3: 1. parameter \"y\": its lower bound expected as a number, found "
         "\"zwei\"\n"},
        {"NUL inside a number",
         "Kugel Parameter: 1 a b c d x 3" + std::string(1, '\0') + "5 -10 10\n", s,
         kugel + "\aFaulty problem file at 0. parameter: " + entry_expected, Pause5,
         "evolvo: conditio.dat:1: 0. parameter \"x\": its start value expected as a number, found "
         "\"3\\x005\"\n"},
        {"entry cut short", problem_with_entries("1", "x 1 -5"), s,
         table + "\aFaulty problem file at 0. parameter: " + entry_expected, Pause5,
         "evolvo: conditio.dat:2: 0. parameter \"x\": its upper bound expected as a number, found "
         "the end of the file\n"},
        {"binary junk after a good count", "Kugel Parameter: 2 a b c d\n" + junk(300, 2), s,
         kugel + "\aFaulty problem file at 0. parameter: name longer than 51 characters!\n", Pause5,
         "evolvo: conditio.dat:*: 0. parameter: the name takes at most 51 characters, found \"*\n"},
        {"over-long parameter name", problem_with_entries("1", std::string(52, 'n') + " 1 0 2\n"),
         s, table + "\aFaulty problem file at 0. parameter: name longer than 51 characters!\n",
         Pause5,
         "evolvo: conditio.dat:2: 0. parameter: the name takes at most 51 characters, found \"" +
             std::string(52, 'n') + "\"\n"},
        {"over-long problem name", std::string(252, 'P') + " Parameter: 1 a b c d x 1 0 2\n", s,
         "\aFaulty problem file at the problem name: longer than 251 characters!\n", Pause5,
         "evolvo: conditio.dat:1: the problem name takes at most 251 characters, found \"" +
             std::string(60, 'P') + "\"...\n"},
        {"lower bound above the upper", problem_with_entries("2", "x 1 -5 5\nweite 1 3 2\n"), s,
         table + x +
             "\aFaulty problem file at 1. parameter: lower bound of \"weite\" above its "
             "upper bound!\n",
         Pause5,
         "evolvo: conditio.dat:3: 1. parameter \"weite\": its lower bound 3 lies above its upper "
         "bound 2\n"},
        {"a line of two megabytes",
         std::string(2 << 20, 'K') + " Parameter: 1 a b c d x 3 -10 10\n", s,
         "\aFaulty problem file at the problem name: longer than 251 characters!\n", Pause5,
         "evolvo: conditio.dat:1: the problem name takes at most 251 characters, found \"" +
             std::string(60, 'K') + "\"...\n"},
    };
    // A refused problem file never gets to the end of its echo.
    for (Refusal& r : cases)
        if (r.before == Before::problem_echo) r.before = Before::nothing;
    return cases;
}

// Joins the five tables for both suites. Names must differ across all the tables, because they
// become test names and GoogleTest does not accept the same one twice within a suite.
std::vector<Refusal> refusals() {
    std::vector<Refusal> all;
    // The functions in the braces become pointers of one type, so a further table needs the same
    // signature: no arguments and a vector of Refusal as its result.
    for (auto part : {strategy_refusals, number_refusals, wrong_key_refusals, parent_refusals,
                      problem_refusals}) {
        const auto cases = part();
        all.insert(all.end(), cases.begin(), cases.end());
    }
    return all;
}

// Whether text is pattern, where each '*' in pattern stands for any text.
bool matches(const std::string& text, const std::string& pattern) {
    // Works from the first star on and calls itself for the remainder, so a pattern may hold
    // several. For "a*c" and "abbc" the part "a" fits, then "c" is tried against "bbc", "bc" and
    // "c", and the last one matches. A star also spans line breaks.
    const auto star = pattern.find('*');
    if (star == std::string::npos) return text == pattern;
    // A text shorter than the part before the star compares as unequal, so the loop below starts
    // at a position within the text.
    if (text.compare(0, star, pattern, 0, star) != 0) return false;
    const std::string rest = pattern.substr(star + 1);
    // Runs up to and including text.size(), so that a star at the end of the pattern can take in
    // the whole remainder, and an empty remainder is tried as well.
    for (std::size_t at = star; at <= text.size(); ++at)
        if (matches(text.substr(at), rest)) return true;
    return false;
}

// Drops the lines that start with "#pause " and keeps the others with their line breaks, so that
// the messages can be compared apart from the pauses.
std::string without_pauses(const std::string& err) {
    std::string kept;
    std::size_t at = 0;
    while (at < err.size()) {
        // Without a further line break find gives npos, the minimum takes size() - 1, and the line
        // then ends at size(). So a last line without a break is kept whole. The loop runs only on
        // text that is not empty, so the subtraction cannot wrap.
        const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
        if (err.compare(at, 7, "#pause ") != 0) kept += err.substr(at, end - at);
        at = end;
    }
    return kept;
}

// The sizes are compared first because the lengths are unsigned: for a text shorter than the
// ending the subtraction would wrap to a huge position and compare would throw.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Has no state of its own, as each test makes its own directory and starts the program as a
// separate process.
class ConfigurationRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ConfigurationRefusal, ShowsItsMessageSaysWhereOnStandardErrorPausesAndEndsWithStatusOne) {
    const Refusal& r = GetParam();
    support::ScratchDir dir;
    // Without the file the program has to find it missing itself. An empty text still creates a
    // file, which leads to a different message.
    if (r.problem != "-") support::write_file(dir / "conditio.dat", r.problem);
    if (r.strategy != "-") support::write_file(dir / "strateg.dat", r.strategy);
    const auto run = support::run(EVOLVO_PAUSELOG, dir.path(), "", 30);
    EXPECT_EQ(run.status, 1);
    if (r.before == Before::anything) {
        // rfind with position 0 looks only at the start of the text, so this checks that the
        // output begins with the banner without searching all of it.
        EXPECT_EQ(run.out.rfind(support::Banner, 0), 0u) << run.out;
        EXPECT_TRUE(ends_with(run.out, r.output)) << run.out;
    } else {
        // Compares the whole console output, so text that appears in addition fails the test as
        // much as missing text.
        EXPECT_EQ(run.out, support::Banner + (r.before == Before::problem_echo ? ProblemEcho : "") +
                               r.output);
    }
    // Pauses and messages share standard error. They are taken apart and checked one by one, so
    // their order relative to each other is not tested.
    EXPECT_EQ(support::pause_lines(run.err), r.pauses);
    EXPECT_TRUE(matches(without_pauses(run.err), r.err)) << run.err;
    // h.dat is the history file named in good_entries(). It must not exist after a refusal, since
    // that would mean that the run got beyond reading its files.
    EXPECT_FALSE(support::exists(dir / "h.dat")) << "nothing may be started or written";
    EXPECT_FALSE(support::exists(dir / "o2s.msg")) << "no simulator may be started";
}

// The readable name of the row becomes part of the test's name, so a single refusal can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Files, ConfigurationRefusal, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return support::case_name(info.param.name);
                         });

// The same refusals inside the test process: the reading hands its status
// and the line it names on standard error up to its caller, the console and
// pauses as in the whole run, and the test process goes on.
class ConfigurationRefusalInProcess : public support::InProcessTest,
                                      public testing::WithParamInterface<Refusal> {};

// Runs the three steps in the order of the real program and catches the Laufende that a refusal
// throws. Its status and reason are then held against the same row that the end-to-end suite uses.
TEST_P(ConfigurationRefusalInProcess, HandsStatusOneAndItsReasonUpWithoutEndingTheProcess) {
    const Refusal& r = GetParam();
    if (r.problem != "-") write("conditio.dat", r.problem);
    if (r.strategy != "-") write("strateg.dat", r.strategy);
    // The status -1000 stays if the reading returns without throwing, and the check for status 1
    // then fails.
    Laufende ende{-1000, ""};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        Laufzustand zustand;
        zeige_Banner(zustand);
        lies_Problemdatei(zustand);
        lies_Strategiedatei(zustand);
    } catch (const Laufende& verlassen) {
        ende = verlassen;
    }
    // Both captures end before the first expectation and on either way out of the try block.
    // GoogleTest prints its failures to standard output, where an open capture would swallow them.
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ende.status, 1);
    // The refusal's line is the last; a warning may come before it.
    const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    // The reason comes without the program's prefix and line break, so both are added here. The
    // search for the last line starts at size() - 2 to pass over the closing break; with a single
    // line rfind gives npos, and npos + 1 is 0, which takes the whole text.
    EXPECT_TRUE(matches("evolvo: " + ende.grund + "\n", last)) << ende.grund;
    // No pauses have to be removed here, since inside the test process they are collected in
    // `pauses` and not written to standard error.
    EXPECT_TRUE(matches(err, r.err)) << err;
    if (r.before == Before::anything)
        EXPECT_TRUE(ends_with(out, r.output)) << out;
    else
        EXPECT_EQ(out, support::Banner + (r.before == Before::problem_echo ? ProblemEcho : "") +
                           r.output);
    // Brings the recorded pauses into the form of the log, so that the one expected text serves
    // both suites. Pauses of no length are left out.
    std::string shown;
    for (int seconds : pauses)
        if (seconds > 0) shown += "#pause " + std::to_string(seconds) + "\n";
    EXPECT_EQ(shown, r.pauses);
}

// The same rows and test names as in the other suite. That causes no clash because the suite's
// name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Files, ConfigurationRefusalInProcess, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return support::case_name(info.param.name);
                         });

// This refusal is not in the tables because it differs from them: its text goes to the error log,
// and there is neither a console message nor a pause.
TEST_F(Configuration, AMissingProblemFileHandsStatusOneUpWithTheErrorLogsLine) {
    write("strateg.dat", GoodStrategy);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status([this] {
                  zeige_Banner(zustand);
                  lies_Problemdatei(zustand);
              }),
              1);
    // Fetched only to end the captures and give the streams back; the texts are checked in the
    // end-to-end test that follows.
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read("Errors.Msg"), NoProblemFile);
    EXPECT_TRUE(pauses.empty());
}

// The strategy file is present and good, so the missing problem file is the only possible cause of
// the refusal.
TEST(ConfigurationEndToEnd, WithoutAProblemFileOnlyTheBannerAndALineInTheErrorLog) {
    support::ScratchDir dir;
    support::write_file(dir / "strateg.dat", GoodStrategy);
    // An existing line shows that the log is appended to: it must still stand before the new one
    // at the end.
    support::write_file(dir / "Errors.Msg", "earlier line\n");
    const auto run = support::run(EVOLVO_PAUSELOG, dir.path(), "", 30);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, support::Banner);
    EXPECT_EQ(support::pause_lines(run.err), "");
    EXPECT_EQ(run.err, "evolvo: Initialization file couldn't be opened!!\n")
        << "the log's line shows at once";
    EXPECT_EQ(support::read_file(dir / "Errors.Msg"),
              std::string("earlier line\n") + NoProblemFile);
}

// When the log cannot be written, the reason must still reach the user, followed by a second line
// that says why the log failed. The status stays 1.
TEST(ConfigurationEndToEnd, AnUnwritableErrorLogGoesToStandardError) {
    support::ScratchDir dir;
    support::write_file(dir / "strateg.dat", GoodStrategy);
    // A directory in the log's place makes opening it for writing fail for any user. Taking away
    // the write permission would not stop a test that runs as root.
    std::filesystem::create_directory(dir / "Errors.Msg");
    const auto run = support::run(EVOLVO_PAUSELOG, dir.path(), "", 30);
    EXPECT_EQ(run.status, 1);
    // The order is fixed: first the reason for the refusal, then the trouble with the log. The
    // ending "Is a directory" is the system's own text for that error.
    EXPECT_EQ(run.err,
              "evolvo: Initialization file couldn't be opened!!\n"
              "evolvo: Errors.Msg couldn't be written: Is a directory\n");
}

}  // namespace
}  // namespace evolvo
