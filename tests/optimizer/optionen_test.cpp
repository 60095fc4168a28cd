// evolvo's command line, run as a user runs it: a bad option ends the
// program with one line naming it and status 2, before anything is shown,
// written or started.
#include <gmock/gmock.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "files.h"
#include "fixed_texts.h"
#include "programs.h"

namespace {

// One refused command line and the message it must produce. The test adds the "evolvo: " in front
// and the newline at the end, so line holds neither.
struct RefusalCase {
    // Becomes the last part of the generated test's name, so it may hold only letters, digits and
    // underscores and must be unique within its instantiation.
    std::string name;
    std::vector<std::string> arguments;
    std::string line;  // on standard error
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter
// when a case fails. It has to stay in the namespace of RefusalCase, or the lookup misses it and
// the bytes of the struct are printed instead.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name << ":";
    // The brackets keep empty arguments and blanks inside an argument visible: launcher_not_found
    // prints as "launcher_not_found:[--launcher][no-such-launcher -N1]", and launcher_empty ends
    // in "[]".
    for (const std::string& a : c.arguments) *os << "[" << a << "]";
}

// Joins the names of the entries directly in dir, each followed by a blank; an empty directory
// gives "". A subdirectory counts by its own name, without its contents. The iterator's order is
// unspecified, so a comparison with more than one expected name would have to sort them first.
std::string files_in(const std::string& dir) {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names += entry.path().filename().string() + " ";
    return names;
}

// Holds no state of its own; it exists so that several instantiations, one per group of options,
// can share the one test body below. Each instantiation needs its own prefix, such as BadValues.
class CommandLineRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The same checks hold for each refusal. Status 2 sets a bad option apart from a run that accepted
// its options and then found no conditio.dat, which ends with 1 in the tests further down.
TEST_P(CommandLineRefusal, NamesTheOptionAndEndsWithStatus2) {
    support::ScratchDir dir;
    const support::Result r = support::run(EVOLVO_PAUSELOG, dir.path(), GetParam().arguments, 10);
    EXPECT_EQ(r.status, 2);
    // Equality rather than a search: a second line, a usage hint or a missing newline on standard
    // error fails the case too.
    EXPECT_EQ(r.err, "evolvo: " + GetParam().line + "\n");
    EXPECT_EQ(r.out, "");
    // The scratch directory starts out without files and dir is still alive here, so whatever is
    // listed was left by the program.
    EXPECT_EQ(files_in(dir.path()), "");
}

// A refused value is reported under the long name even if -j was typed, whereas a missing value is
// reported under the option as typed, '-j'. A value may start with a dash: "-1" after -j is read
// as its value and fails on the range. 4294967296 is 2 to the 32, one above the largest seed, and
// "+3" is refused although it lies in the range. Of the launcher's command only the first word is
// looked up, so "-N1" is absent from that message; "/" is a path and its message does not mention
// PATH.
INSTANTIATE_TEST_SUITE_P(
    BadValues, CommandLineRefusal,
    ::testing::Values(
        RefusalCase{
            "parallel_zero", {"--parallel", "0"}, "--parallel: '0' is not a number from 1 to 64"},
        RefusalCase{
            "parallel_negative", {"-j", "-1"}, "--parallel: '-1' is not a number from 1 to 64"},
        RefusalCase{
            "parallel_word", {"--parallel", "x"}, "--parallel: 'x' is not a number from 1 to 64"},
        RefusalCase{"parallel_above_limit",
                    {"--parallel", "65"},
                    "--parallel: '65' is not a number from 1 to 64"},
        RefusalCase{"parallel_with_sign",
                    {"--parallel=+3"},
                    "--parallel: '+3' is not a number from 1 to 64"},
        RefusalCase{
            "seed_negative", {"--seed", "-1"}, "--seed: '-1' is not a number from 0 to 4294967295"},
        RefusalCase{"seed_2_to_the_32",
                    {"--seed", "4294967296"},
                    "--seed: '4294967296' is not a number from 0 to 4294967295"},
        RefusalCase{
            "seed_word", {"--seed", "abc"}, "--seed: 'abc' is not a number from 0 to 4294967295"},
        RefusalCase{"launcher_empty", {"--launcher", ""}, "--launcher: '' names no program"},
        RefusalCase{"launcher_not_found",
                    {"--launcher", "no-such-launcher -N1"},
                    "--launcher: no-such-launcher (looked up in PATH): not found"},
        RefusalCase{"launcher_directory", {"--launcher", "/"}, "--launcher: /: is a directory"},
        RefusalCase{"unknown_long", {"--fast"}, "unknown option '--fast'"},
        RefusalCase{"unknown_short", {"-x"}, "unknown option '-x'"},
        RefusalCase{"seed_without_value", {"--seed"}, "option '--seed' needs a value"},
        RefusalCase{"j_without_value", {"-j"}, "option '-j' needs a value"},
        RefusalCase{"argument_left_over", {"--seed", "1", "extra"}, "unexpected argument 'extra'"}),
    [](const auto& info) { return info.param.name; });

// An empty value and a missing one are different errors: "--timeout=" reaches the number check
// with '', while a bare "--timeout" has nothing to check. The number must use up the whole text,
// so "5s" fails at its suffix and "1.5" is no count of retries. Infinity is refused by name
// because the usual C and C++ conversions accept "inf" as a number. For --retries 0 is valid,
// unlike for --timeout. The words after --on-failure are compared with their case, so 'NaN' is not
// nan.
INSTANTIATE_TEST_SUITE_P(
    FailureOptionValues, CommandLineRefusal,
    ::testing::Values(
        RefusalCase{"timeout_zero",
                    {"--timeout", "0"},
                    "--timeout: '0' is not a positive number of seconds"},
        RefusalCase{"timeout_negative",
                    {"--timeout", "-2"},
                    "--timeout: '-2' is not a positive number of seconds"},
        RefusalCase{"timeout_word",
                    {"--timeout", "5s"},
                    "--timeout: '5s' is not a positive number of seconds"},
        RefusalCase{
            "timeout_empty", {"--timeout="}, "--timeout: '' is not a positive number of seconds"},
        RefusalCase{"timeout_infinite",
                    {"--timeout", "inf"},
                    "--timeout: 'inf' is not a positive number of seconds"},
        RefusalCase{"retries_negative",
                    {"--retries", "-1"},
                    "--retries: '-1' is not a number from 0 to 1000000"},
        RefusalCase{"retries_word",
                    {"--retries", "two"},
                    "--retries: 'two' is not a number from 0 to 1000000"},
        RefusalCase{"retries_fraction",
                    {"--retries", "1.5"},
                    "--retries: '1.5' is not a number from 0 to 1000000"},
        RefusalCase{"on_failure_other",
                    {"--on-failure", "retry"},
                    "--on-failure: 'retry' is neither nan nor stop"},
        RefusalCase{"on_failure_upper_case",
                    {"--on-failure", "NaN"},
                    "--on-failure: 'NaN' is neither nan nor stop"},
        RefusalCase{"timeout_without_value", {"--timeout"}, "option '--timeout' needs a value"}),
    [](const auto& info) { return info.param.name; });

// Both tolerances must be finite and above zero. "nan" needs a case of its own: comparisons with
// it are false, so a check that only refuses values <= 0 would let it through. "1e-400" looks
// positive but lies below the smallest double, about 4.9e-324, so it has no positive value as a
// double and is refused like 0. "1e-3x" starts with a good number and fails on the character left
// over.
INSTANTIATE_TEST_SUITE_P(
    ToleranceValues, CommandLineRefusal,
    ::testing::Values(
        RefusalCase{"tol_fun_zero", {"--tol-fun", "0"}, "--tol-fun: '0' is not a positive number"},
        RefusalCase{"tol_fun_negative",
                    {"--tol-fun", "-1e-3"},
                    "--tol-fun: '-1e-3' is not a positive number"},
        RefusalCase{
            "tol_fun_word", {"--tol-fun", "small"}, "--tol-fun: 'small' is not a positive number"},
        RefusalCase{"tol_fun_trailing",
                    {"--tol-fun", "1e-3x"},
                    "--tol-fun: '1e-3x' is not a positive number"},
        RefusalCase{"tol_fun_empty", {"--tol-fun="}, "--tol-fun: '' is not a positive number"},
        RefusalCase{
            "tol_fun_infinite", {"--tol-fun", "inf"}, "--tol-fun: 'inf' is not a positive number"},
        RefusalCase{
            "tol_fun_nan", {"--tol-fun", "nan"}, "--tol-fun: 'nan' is not a positive number"},
        RefusalCase{"tol_rel_zero", {"--tol-rel", "0"}, "--tol-rel: '0' is not a positive number"},
        RefusalCase{"tol_rel_negative",
                    {"--tol-rel", "-0.01"},
                    "--tol-rel: '-0.01' is not a positive number"},
        RefusalCase{"tol_rel_too_small_for_a_double",
                    {"--tol-rel", "1e-400"},
                    "--tol-rel: '1e-400' is not a positive number"},
        RefusalCase{"tol_rel_without_value", {"--tol-rel"}, "option '--tol-rel' needs a value"}),
    [](const auto& info) { return info.param.name; });

// The upper limit follows from the slots: 67 samples and 67 / 2 = 33 parents make exactly 100,
// while 68 and 34 would need 102. The two cases under es use 10, which is within 2 to 67, so it is
// the strategy and not the number that is refused; the message is the same whether es is the
// default or was asked for. The quoted message is split over adjacent literals, which the compiler
// joins, so the blank at the end of the first piece matters.
INSTANTIATE_TEST_SUITE_P(
    StrategyValues, CommandLineRefusal,
    ::testing::Values(
        RefusalCase{
            "strategy_other_word", {"--strategy", "ga"}, "--strategy: 'ga' is neither es nor cma"},
        RefusalCase{"strategy_upper_case",
                    {"--strategy", "CMA"},
                    "--strategy: 'CMA' is neither es nor cma"},
        RefusalCase{"strategy_empty", {"--strategy="}, "--strategy: '' is neither es nor cma"},
        RefusalCase{"strategy_without_value", {"--strategy"}, "option '--strategy' needs a value"},
        RefusalCase{"population_beyond_the_slots",
                    {"--strategy", "cma", "--population", "68"},
                    "--population: '68' is not a number from 2 to 67 (the samples and half as "
                    "many parents must fit the population's 100 slots)"},
        RefusalCase{"population_one",
                    {"--strategy", "cma", "--population", "1"},
                    "--population: '1' is not a number from 2 to 67 (the samples and half as "
                    "many parents must fit the population's 100 slots)"},
        RefusalCase{"population_word",
                    {"--strategy", "cma", "--population", "ten"},
                    "--population: 'ten' is not a number from 2 to 67 (the samples and half as "
                    "many parents must fit the population's 100 slots)"},
        RefusalCase{"population_under_es",
                    {"--population", "10"},
                    "--population sets the samples of --strategy cma; es takes its sizes from "
                    "\"individual_number\" and \"best\""},
        RefusalCase{"population_under_es_given",
                    {"--population", "10", "--strategy", "es"},
                    "--population sets the samples of --strategy cma; es takes its sizes from "
                    "\"individual_number\" and \"best\""}),
    [](const auto& info) { return info.param.name; });

// es has no choice at the bounds: even the default word is refused there.
constexpr char no_bound_handling_under_es[] =
    "--bound-handling chooses how --strategy cma keeps its samples within the bounds; es has no "
    "such choice";

// The first four cases name cma, so that the word itself is examined; without it the refusal for
// es would be expected instead. The last two give valid words, penalty and fold, to show that es
// refuses the option whatever its value. Their message is a sentence about the option and does not
// quote the value, which is why one constant serves both.
INSTANTIATE_TEST_SUITE_P(
    BoundHandlingValues, CommandLineRefusal,
    ::testing::Values(RefusalCase{"bound_handling_other_word",
                                  {"--strategy", "cma", "--bound-handling", "clip"},
                                  "--bound-handling: 'clip' is neither fold nor penalty"},
                      RefusalCase{"bound_handling_upper_case",
                                  {"--strategy", "cma", "--bound-handling", "Fold"},
                                  "--bound-handling: 'Fold' is neither fold nor penalty"},
                      RefusalCase{"bound_handling_empty",
                                  {"--strategy", "cma", "--bound-handling="},
                                  "--bound-handling: '' is neither fold nor penalty"},
                      RefusalCase{"bound_handling_without_value",
                                  {"--strategy", "cma", "--bound-handling"},
                                  "option '--bound-handling' needs a value"},
                      RefusalCase{"bound_handling_under_es",
                                  {"--bound-handling", "penalty"},
                                  no_bound_handling_under_es},
                      RefusalCase{"bound_handling_fold_under_es_given",
                                  {"--bound-handling", "fold", "--strategy", "es"},
                                  no_bound_handling_under_es}),
    [](const auto& info) { return info.param.name; });

// The directory holds no conditio.dat, which would end an ordinary run with 1. Status 0 therefore
// shows that the version is answered without going on to the files.
TEST(CommandLine, VersionIsOneLine) {
    support::ScratchDir dir;
    const support::Result r =
        support::run(EVOLVO_PAUSELOG, dir.path(), std::vector<std::string>{"--version"}, 10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "evolvo 0.1.0\n");
    // The line comes from the project's version alone: a version raised in
    // CMake but not here, or the reverse, fails one of the two.
    EXPECT_EQ(r.out, "evolvo " EVOLVO_PROJECT_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// The comparison of the whole text is what covers every option, character by character, so a new
// option or a changed line break in the help has to be entered here as well. Since it is an
// EXPECT, the loop after it still runs when the text differs and points to the missing piece.
TEST(CommandLine, HelpNamesEveryOption) {
    support::ScratchDir dir;
    const support::Result r =
        support::run(EVOLVO_PAUSELOG, dir.path(), std::vector<std::string>{"--help"}, 10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Usage: evolvo [OPTION]...\n"
              "Optimize the parameters in conditio.dat with the strategy in strateg.dat,\n"
              "both read from the working directory.\n"
              "\n"
              "  -j, --parallel N     evaluate up to N offspring at once, each by its own\n"
              "                       simulator instance (1 to 64)\n"
              "      --seed S         seed the generator with S (0 to 4294967295) instead\n"
              "                       of the clock\n"
              "      --launcher 'CMD' start every instance as CMD <simulator_name>,\n"
              "                       e.g. 'srun -N1 -n1 --exclusive'\n"
              "      --timeout S      an evaluation taking longer than S seconds has failed\n"
              "      --retries R      send a failed evaluation again up to R times (1)\n"
              "      --on-failure nan|stop  after the retries, file the offspring as nan\n"
              "                       and go on (nan), or end the run (stop)\n"
              "      --journal FILE   record the settings and every evaluation in FILE,\n"
              "                       which must not exist yet\n"
              "      --resume FILE    repeat the run recorded in FILE without asking the\n"
              "                       simulator, then go on and record in FILE\n"
              "      --strategy es|cma  choose the parameter sets by the evolution strategy\n"
              "                       (es, the default) or covariance matrix adaptation (cma)\n"
              "      --population L   cma: L samples per generation (2 to 67) instead of\n"
              "                       4 + 3 ln n for n parameters; L/2 of them are selected\n"
              "      --tol-fun F      a new best value counts for \"auto_stop\" only if it\n"
              "                       beats the best by more than F; under cma also the\n"
              "                       method's tolfun\n"
              "      --tol-rel R      the same, by more than R times the best's magnitude\n"
              "      --restarts K     under cma, start again up to K times when a stopping\n"
              "                       rule holds, each time with twice the samples, from a\n"
              "                       fresh point drawn uniformly in the bounds\n"
              "      --bound-handling fold|penalty  under cma, fold every sample into the\n"
              "                       bounds (fold, the default), or project it onto them\n"
              "                       and penalize the distance (penalty)\n"
              "      --asynchronous   under cma, send a new request whenever an instance is\n"
              "                       free and update once lambda answers are in\n"
              "      --no-pause       read each answer at once and end at once after the\n"
              "                       stop message, for a simulator that writes its answer\n"
              "                       file whole before its message file (as evolvo-sim)\n"
              "      --help           show this help and exit\n"
              "      --version        show the version and exit\n"
              "\n"
              "Instance k of N uses the transfer prefix <transfer_dir>evolvo.k/ and finds\n"
              "it in EVOLVO_TRANSFER, with EVOLVO_INSTANCE=k and EVOLVO_INSTANCES=N.\n"
              "With any option the seed used is shown after the banner.\n");
    // Each option once more on its own, so that a failure names what went missing.
    for (const char* option :
         {"-j, --parallel N", "--seed S", "--launcher 'CMD'", "--help", "--version",
          "EVOLVO_TRANSFER", "EVOLVO_INSTANCE=k", "EVOLVO_INSTANCES=N", "--timeout S",
          "--retries R", "--on-failure nan|stop", "--strategy es|cma", "--population L",
          "--tol-fun F", "--tol-rel R", "--bound-handling fold|penalty", "--asynchronous"})
        EXPECT_THAT(r.out, ::testing::HasSubstr(option));
    EXPECT_EQ(r.err, "");
    // Asking for help must leave nothing behind in the working directory.
    EXPECT_EQ(files_in(dir.path()), "");
}

// Good options let the run go on to its files; the seed is named after the
// banner, so that the run can be repeated.
TEST(CommandLine, NamesTheSeedAfterTheBanner) {
    support::ScratchDir dir;
    // Both values are the largest allowed, 4294967295 being 2 to the 32 minus 1; with one more
    // each, 4294967296 and 65, the cases in BadValues are refused. The seed must therefore pass
    // through unsigned and undamaged to be shown like this.
    const support::Result r =
        support::run(EVOLVO_PAUSELOG, dir.path(),
                     std::vector<std::string>{"--seed", "4294967295", "-j", "64"}, 10);
    // Status 1, not 2: the options were accepted and the run ended later, at its input files.
    EXPECT_EQ(r.status, 1);  // no conditio.dat
    // rfind with position 0 can match only at the start, so it returns 0 if the output begins with
    // this text and npos otherwise. What follows, such as the message about the missing file, is
    // left open.
    EXPECT_EQ(r.out.rfind(support::Banner + "Seed: 4294967295\nSimulator instances: 64\n", 0), 0u)
        << r.out;
}

// Either strategy is an option like the others: alone, it lets the run go on
// to its files, and the clock's seed is named after the banner.
class StrategyChoice : public ::testing::TestWithParam<std::string> {};

// The parameter is the word after --strategy, so es and cma go through the same checks.
TEST_P(StrategyChoice, GoesOnAndNamesTheSeed) {
    support::ScratchDir dir;
    const support::Result r = support::run(EVOLVO_PAUSELOG, dir.path(),
                                           std::vector<std::string>{"--strategy", GetParam()}, 10);
    EXPECT_EQ(r.status, 1);  // no conditio.dat
    // The seed comes from the clock and differs between runs, so the expected start stops before
    // the number.
    EXPECT_EQ(r.out.rfind(support::Banner + "Seed: ", 0), 0u) << r.out;
    // The line with the number of instances appears in the test above, where -j is given; a
    // strategy alone must not bring it up.
    EXPECT_EQ(r.out.find("Simulator instances"), std::string::npos) << r.out;
}

// The parameter itself serves as the test's name, which works as long as the words consist of
// letters, digits and underscores; a word with a dash would need a name of its own.
INSTANTIATE_TEST_SUITE_P(Words, StrategyChoice, ::testing::Values("es", "cma"),
                         [](const auto& info) { return info.param; });

// Only an instance of its own can be ended and started again: each of the
// failure options alone starts one.
TEST(CommandLine, AFailureOptionAloneKeepsTheRunSerial) {
    // The first element is written out as a vector to give the list its type; the other two
    // convert to it, whereas bare braces alone would leave the type undeducible. The values are
    // all accepted ones: a timeout may be a fraction, and 0 retries is allowed.
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--timeout", "0.5"},
                                                    {"--retries", "0"},
                                                    {"--on-failure", "stop"}}) {
        // A new directory in each round, so that no files from the round before can change the
        // outcome.
        support::ScratchDir dir;
        std::vector<std::string> arguments = {"--seed", "7"};
        // The option under test goes behind the fixed seed, which makes the whole line "Seed: 7"
        // predictable.
        arguments.insert(arguments.end(), options.begin(), options.end());
        const support::Result r = support::run(EVOLVO_PAUSELOG, dir.path(), arguments, 10);
        // options[0] is the option's name and tells which round of the loop failed.
        EXPECT_EQ(r.status, 1) << options[0];  // no conditio.dat
        EXPECT_EQ(r.out.rfind(support::Banner + "Seed: 7\n", 0), 0u) << options[0] << ": " << r.out;
        // Searches the whole output, not just its start, so the line may not turn up anywhere.
        EXPECT_EQ(r.out.find("Simulator instances"), std::string::npos) << options[0];
    }
}

}  // namespace
