// evolvo-fit's command line: every option read, and each usage error one
// line on standard error with status 2.
#include "fit/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using evolvo::fit::CommandLine;

// Runs the parser on an argv laid out as main would get it. The arguments are taken by value
// because the program name is put in front and the parser is handed writable pointers into the
// strings. The text on standard error reaches the caller only if err is given; otherwise it is
// dropped, so a test that expects success should check go_on.
CommandLine read(std::vector<std::string> args, std::string* err = nullptr) {
    // This has to come before the pointers are collected: inserting moves the strings, and
    // pointers taken earlier would no longer be valid.
    args.insert(args.begin(), "evolvo-fit");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null is not counted in argc: for read({"-x"}) argc is 2 while argv holds three
    // entries.
    argv.push_back(nullptr);
    // GoogleTest allows one capture per stream at a time, so both captures are ended below before
    // the next call of read can begin its own.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    CommandLine c = evolvo::fit::read_command_line(static_cast<int>(args.size()), argv.data());
    // Standard output, such as a help text, is discarded, but the call is still needed to end the
    // capture.
    testing::internal::GetCapturedStdout();
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return c;
}

TEST(FitOptions, DefaultsWithoutOptions) {
    const CommandLine c = read({});
    ASSERT_TRUE(c.go_on);
    // Exact comparison of doubles is fine here, since the same literal always converts to the same
    // double.
    EXPECT_EQ(c.options.diff_step, 1e-4);
    EXPECT_FALSE(c.options.central);
    EXPECT_TRUE(c.options.broyden);
    EXPECT_EQ(c.options.jobs, 1);
    // 0 cannot be given on the command line, where the range starts at 1, so it can be told apart
    // from every limit a user sets.
    EXPECT_EQ(c.options.max_evaluations, 0);
    EXPECT_EQ(c.options.result_file, "evolvo-fit.erg");
    EXPECT_EQ(c.options.config_file, "");
    EXPECT_EQ(c.options.sigma, evolvo::fit::SigmaMode::automatic);
    // A level of 0 is refused as a usage error, so this value too can only mean that the option
    // was not given.
    EXPECT_EQ(c.options.confidence, 0);
    EXPECT_EQ(c.options.correlation_warning, 0.95);
}

TEST(FitOptions, TheErrorBarsOptions) {
    // Values are given in both forms, as the next argument and after an equals sign; both must end
    // in the same fields.
    const CommandLine a =
        read({"--absolute-sigma", "--confidence", "0.99", "--correlation-warning=0.5"});
    ASSERT_TRUE(a.go_on);
    EXPECT_EQ(a.options.sigma, evolvo::fit::SigmaMode::absolute);
    EXPECT_EQ(a.options.confidence, 0.99);
    EXPECT_EQ(a.options.correlation_warning, 0.5);
    // Repeating one of the two sigma options is accepted; only the mixed pair is a usage error.
    const CommandLine r = read({"--relative-sigma", "--relative-sigma"});
    ASSERT_TRUE(r.go_on);
    EXPECT_EQ(r.options.sigma, evolvo::fit::SigmaMode::relative);
}

TEST(FitOptions, EveryOptionIsRead) {
    // The launcher is a single argument, so the dashes inside it must not be read as options of
    // evolvo-fit. The zero for --xtol checks that a tolerance may be switched down to the very end
    // of its range, and the one argument without a dash becomes the configuration file.
    const CommandLine c = read({"--diff-step",
                                "1e-6",
                                "--central",
                                "--max-evaluations=50",
                                "-j",
                                "4",
                                "--launcher",
                                "srun -N1 -n1 --exclusive",
                                "--start",
                                "Status.Erg",
                                "--uncertainty-only",
                                "-o",
                                "fit.erg",
                                "--ftol",
                                "1e-12",
                                "--xtol=0",
                                "--gtol",
                                "0.5",
                                "--singular-limit",
                                "1e-9",
                                "my.cfg"});
    ASSERT_TRUE(c.go_on);
    const auto& o = c.options;
    EXPECT_EQ(o.diff_step, 1e-6);
    EXPECT_TRUE(o.central);
    EXPECT_EQ(o.max_evaluations, 50);
    EXPECT_EQ(o.jobs, 4);
    EXPECT_EQ(o.launcher, "srun -N1 -n1 --exclusive");
    EXPECT_EQ(o.start_file, "Status.Erg");
    EXPECT_TRUE(o.uncertainty_only);
    EXPECT_EQ(o.result_file, "fit.erg");
    EXPECT_EQ(o.ftol, 1e-12);
    EXPECT_EQ(o.xtol, 0);
    EXPECT_EQ(o.gtol, 0.5);
    EXPECT_EQ(o.singular_limit, 1e-9);
    EXPECT_EQ(o.config_file, "my.cfg");
}

// Quotes are the command interpreter's: only a first word they leave empty
// is refused.
TEST(FitOptions, TheJacobianIsFullOrBroyden) {
    EXPECT_TRUE(read({"--jacobian", "broyden"}).options.broyden);
    // The later of two --jacobian options wins: broyden is set first, then full turns it off
    // again.
    EXPECT_FALSE(read({"--jacobian=broyden", "--jacobian", "full"}).options.broyden);
}

TEST(FitOptions, ProfileTakesAllParametersOrTheNamedOnes) {
    const CommandLine none = read({});
    EXPECT_FALSE(none.options.profile);
    // A separate word after --profile is not its value: x.cfg is taken as the configuration file
    // and the list of names stays empty. Names can only follow an equals sign.
    const CommandLine all = read({"--profile", "x.cfg"});
    EXPECT_TRUE(all.options.profile);
    EXPECT_TRUE(all.options.profile_names.empty());
    EXPECT_EQ(all.options.config_file, "x.cfg");
    const CommandLine some = read({"--profile=k,a"});
    // The names keep the order in which they were given, k before a, and are not sorted.
    EXPECT_EQ(some.options.profile_names, (std::vector<std::string>{"k", "a"}));
}

TEST(FitOptions, AQuotedLauncherIsTakenAsWritten) {
    // Each first word still has characters once the quotes are removed: ''x leaves x, and a single
    // quote inside double quotes leaves that quote.
    for (const char* launcher : {"'srun' -N1", "\"\"srun", " 'my launcher' -x", "''x", "\"'\""}) {
        const CommandLine c = read({"--launcher", launcher});
        ASSERT_TRUE(c.go_on) << launcher;
        // The stored text keeps its quotes and even the leading blank of the third case.
        EXPECT_EQ(c.options.launcher, launcher);
    }
}

TEST(FitOptions, HelpAndVersionEndAtOnce) {
    for (const char* a : {"--help", "-h", "--version"}) {
        // The unknown option behind it would give status 2 if it were read, so status 0 shows that
        // reading stops at the first argument.
        const CommandLine c = read({a, "--nonsense"});
        EXPECT_FALSE(c.go_on) << a;
        EXPECT_EQ(c.status, 0) << a;
    }
}

TEST(FitOptions, UsageErrorsAreOneLineAndStatusTwo) {
    // Each message names the option as it was typed, so -j and --jobs differ although they share a
    // range. In the case --launcher=""'' srun, the first word consists of two empty quoted pieces,
    // which together are still empty.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--frobnicate"}, "evolvo-fit: unknown option '--frobnicate'\n"},
        {{"-x"}, "evolvo-fit: unknown option '-x'\n"},
        {{"-j"}, "evolvo-fit: the option '-j' wants a value\n"},
        {{"--start"}, "evolvo-fit: the option '--start' wants a value\n"},
        {{"-j", "0"}, "evolvo-fit: -j wants a whole number from 1 to 1024, not '0'\n"},
        {{"--jobs=many"}, "evolvo-fit: --jobs wants a whole number from 1 to 1024, not 'many'\n"},
        {{"--diff-step", "0"},
         "evolvo-fit: --diff-step wants a number from 1e-12 to 0.5, not '0'\n"},
        {{"--diff-step", "nan"},
         "evolvo-fit: --diff-step wants a number from 1e-12 to 0.5, not 'nan'\n"},
        {{"--max-evaluations", "-3"},
         "evolvo-fit: --max-evaluations wants a whole number from 1 to 100000000, not '-3'\n"},
        {{"--ftol", "2"}, "evolvo-fit: --ftol wants a number from 0 to 1, not '2'\n"},
        {{"--jacobian", "Full"}, "evolvo-fit: --jacobian wants full or broyden, not 'Full'\n"},
        {{"--launcher", "  "}, "evolvo-fit: --launcher: '  ' names no program\n"},
        {{"--launcher", "''"},
         "evolvo-fit: --launcher: the first word of \"''\" is empty to the command interpreter "
         "and names no program\n"},
        {{"--launcher=\"\"'' srun"},
         "evolvo-fit: --launcher: the first word of \"\"\"'' srun\" is empty to the command "
         "interpreter and names no program\n"},
        {{"-o", ""}, "evolvo-fit: -o wants a file name\n"},
        {{"--absolute-sigma", "--relative-sigma"},
         "evolvo-fit: --absolute-sigma and --relative-sigma exclude each other\n"},
        {{"--confidence", "1"},
         "evolvo-fit: --confidence wants a level between 0 and 1 such as 0.95, not '1'\n"},
        {{"--confidence", "0"},
         "evolvo-fit: --confidence wants a level between 0 and 1 such as 0.95, not '0'\n"},
        {{"--correlation-warning", "1.5"},
         "evolvo-fit: --correlation-warning wants a number from 0 to 1, not '1.5'\n"},
        {{"a.cfg", "b.cfg"}, "evolvo-fit: one configuration file at most, not also 'b.cfg'\n"},
        {{"--multistart", "0"},
         "evolvo-fit: --multistart wants a whole number from 1 to 100000, not '0'\n"},
        {{"--multistart", "3", "--uncertainty-only"},
         "evolvo-fit: --multistart fits and --uncertainty-only does not; give one of them\n"},
        {{"--profile="}, "evolvo-fit: --profile: an empty parameter name in ''\n"},
        {{"--profile=a,,b"}, "evolvo-fit: --profile: an empty parameter name in 'a,,b'\n"},
        {{"--profile", "--uncertainty-only"},
         "evolvo-fit: --profile needs a fit, not --uncertainty-only\n"},
    };
    for (const auto& [args, message] : cases) {
        std::string err;
        const CommandLine c = read(args, &err);
        EXPECT_FALSE(c.go_on) << args.front();
        EXPECT_EQ(c.status, 2) << args.front();
        // The whole captured text is compared, so a second line or a missing newline fails as
        // well. Several cases share a first argument, and this comparison shows which one went
        // wrong.
        EXPECT_EQ(err, message);
    }
}

// Two fits side by side unless told otherwise, whatever -j.
TEST(FitOptions, FitsAtOnce) {
    // A large -j must leave this setting at its default of 2, as the two are set independently.
    EXPECT_EQ(read({"-j", "8"}).options.fits_at_once, 2);
    EXPECT_EQ(read({"--fits-at-once", "6"}).options.fits_at_once, 6);
    std::string err;
    const CommandLine none = read({"--fits-at-once=0"}, &err);
    EXPECT_FALSE(none.go_on);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(err, "evolvo-fit: --fits-at-once wants a whole number from 1 to 1024, not '0'\n");
}

}  // namespace
