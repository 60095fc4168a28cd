// The command line: each option's value taken, and each mistake named in one
// line for the caller to print with exit status 2.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "plot/options.h"
#include "programs.h"

namespace evolvo::plot {

namespace {

using Action = ParsedOptions::Action;

// Runs parse_options on argument lists as a program would get them and checks the action, the
// message and the options that come out. This helper puts the program's name in front and closes
// the array with a null pointer, as main's argv has it; the count includes the name but not the
// null. The pointers lead into the helper's own copy of the strings, because the parser wants
// characters it may write to. A table covers the actions and the mistakes, and single tests cover
// the values, the defaults and repeated parsing.
ParsedOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "evolvo-plot");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parse_options(static_cast<int>(args.size()), argv.data());
}

// One row of the table. The name is free text with spaces; case_name makes a test name of it,
// since gtest does not accept spaces there.
struct OptionCase {
    std::string name;
    std::vector<std::string> args;
    Action action;
    std::string message;  // the start of a usage error's message
};

// gtest finds this function by the type's namespace and uses it to show a failed row; without it
// the raw bytes of the struct would be printed.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class PlotOptionsTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(PlotOptionsTable, ActionAndMessage) {
    const OptionCase& c = GetParam();
    const ParsedOptions p = parse(c.args);
    EXPECT_EQ(p.action, c.action);
    // Compares the beginning alone, so a row need not repeat the hint about --help. For rows
    // without an expected message the comparison is of two empty strings and holds in any case.
    EXPECT_EQ(p.message.substr(0, c.message.size()), c.message) << p.message;
    if (c.action == Action::usage_error) {
        EXPECT_NE(p.message.find("(evolvo-plot --help for the usage)"), std::string::npos);
    }
}

// The bad numbers sit at the edges: 0 and 3601 lie just outside the range of 1 to 3600, and 2x
// shows that a number with a tail is not read as 2. In "-r -1" the -1 is taken as the option's
// value, not as an unknown option. --help in front of a bad option wins, and --version ignores the
// directory after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlotOptionsTable,
    ::testing::Values(
        OptionCase{"directory only", {"run"}, Action::draw, ""},
        OptionCase{"help", {"--help"}, Action::help, ""},
        OptionCase{"help before a bad option", {"--help", "--bogus"}, Action::help, ""},
        OptionCase{"version", {"--version", "run"}, Action::version, ""},
        OptionCase{"no directory", {}, Action::usage_error, "the run directory is missing"},
        OptionCase{"two directories",
                   {"a", "b"},
                   Action::usage_error,
                   "one run directory only, not also 'b'"},
        OptionCase{"unknown long option",
                   {"--bogus", "run"},
                   Action::usage_error,
                   "unknown option --bogus"},
        OptionCase{"unknown short option", {"-x", "run"}, Action::usage_error, "unknown option -x"},
        OptionCase{
            "value missing", {"run", "--history"}, Action::usage_error, "--history needs a value"},
        OptionCase{"run zero",
                   {"--run", "0", "run"},
                   Action::usage_error,
                   "--run: '0' is not a run number from 1"},
        OptionCase{"run with a tail",
                   {"--run=2x", "run"},
                   Action::usage_error,
                   "--run: '2x' is not a run number from 1"},
        OptionCase{"run negative",
                   {"-r", "-1", "run"},
                   Action::usage_error,
                   "--run: '-1' is not a run number from 1"},
        OptionCase{"interval zero",
                   {"--interval", "0", "run"},
                   Action::usage_error,
                   "--interval: '0' is not a number of seconds from 1 to 3600"},
        OptionCase{"interval too long",
                   {"--interval", "3601", "run"},
                   Action::usage_error,
                   "--interval: '3601' is not a number of seconds from 1 to 3600"},
        OptionCase{"scale unknown",
                   {"--scale", "ln", "run"},
                   Action::usage_error,
                   "--scale: 'ln' is not auto, log or linear"}),
    [](const auto& info) { return support::case_name(info.param.name); });

TEST(PlotOptions, EveryValueIsTaken) {
    // Mixes short options, long ones and the form with an equals sign, so that all three ways of
    // giving a value are covered.
    const ParsedOptions p =
        parse({"-H", "h.his", "--journal", "r.journal", "-e", "log.csv", "--output=pictures",
               "--run", "3", "--watch", "--interval", "5", "--scale", "log", "dir"});
    ASSERT_EQ(p.action, Action::draw) << p.message;
    const Options& o = p.options;
    EXPECT_EQ(o.run_dir, "dir");
    EXPECT_EQ(o.history, "h.his");
    EXPECT_EQ(o.journal, "r.journal");
    EXPECT_EQ(o.evaluations, "log.csv");
    EXPECT_EQ(o.output, "pictures");
    EXPECT_EQ(o.run, 3);
    EXPECT_TRUE(o.watch);
    EXPECT_EQ(o.interval, 5);
    EXPECT_EQ(o.scale, Scale::logarithmic);
}

TEST(PlotOptions, DefaultsWithoutOptions) {
    const ParsedOptions p = parse({"dir"});
    const Options& o = p.options;
    // 0 is not a number that --run accepts, so it can stand for no run having been chosen.
    EXPECT_EQ(o.run, 0);
    EXPECT_FALSE(o.watch);
    EXPECT_EQ(o.interval, 2);
    EXPECT_EQ(o.scale, Scale::automatic);
    EXPECT_TRUE(o.history.empty() && o.journal.empty() && o.evaluations.empty() &&
                o.output.empty());
}

TEST(PlotOptions, TheFitsAxesAreLinearUnlessAsked) {
    const Options plain = parse({"dir"}).options;
    EXPECT_FALSE(plain.log_x || plain.log_y);
    const Options x = parse({"--log-x", "dir"}).options;
    EXPECT_TRUE(x.log_x);
    EXPECT_FALSE(x.log_y);
    // The two options are independent, and their order does not matter.
    const Options both = parse({"--log-y", "--log-x", "dir"}).options;
    EXPECT_TRUE(both.log_x && both.log_y);
}

// getopt_long keeps its place between calls; each parse starts afresh.
TEST(PlotOptions, ASecondParseStartsAfresh) {
    // Starts with a mistake, since a parse that fails can leave arguments unread; the second must
    // still see its own from the first one on.
    EXPECT_EQ(parse({"--bogus", "a"}).action, Action::usage_error);
    EXPECT_EQ(parse({"--run", "2", "a"}).options.run, 2);
}

TEST(PlotOptions, VersionIsTheProjects) {
    // The macro is a string literal that the compiler joins to its neighbours. The line after it
    // spells the number out, so a new project version needs a change there too.
    EXPECT_EQ(version_text(), "evolvo-plot " EVOLVO_PROJECT_VERSION "\n");
    EXPECT_EQ(version_text(), "evolvo-plot 0.1.0\n");
}

}  // namespace

}  // namespace evolvo::plot
