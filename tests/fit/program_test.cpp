// evolvo-fit as a user runs it, with real processes: the shipped Gaussian
// data through the awk curve, the filter through real ngspice, and the cases
// that must end in words rather than numbers.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "programs.h"

namespace {

namespace fs = std::filesystem;

// The NAN default makes a missing parameter fail its test: e[name] on an absent name inserts a
// default Estimate, NAN is near no reference value, and std::stod on the empty error throws, which
// GoogleTest reports as a failure.
struct Estimate {
    double value = NAN;
    std::string error;  // as written after "+/-"
};

// The parameter lines of a result file, by name.
std::map<std::string, Estimate> estimates(const std::string& result) {
    // A name that occurs on two matching lines keeps the later one, as out[m[1]] is assigned each
    // time.
    std::map<std::string, Estimate> out;
    std::istringstream in(result);
    // The name and the value may hold no blanks, exactly five spaces follow the colon, and
    // regex_match must cover the whole line. The last group takes the rest as text, because it is
    // not always a number: "at its upper bound" and "singular" must come through as well as
    // 0.048562.
    const std::regex line("^ *(\\S+):     (\\S+)  \\+/-  (.*)$");
    std::smatch m;
    for (std::string l; std::getline(in, l);)
        if (std::regex_match(l, m, line)) out[m[1]] = {std::stod(m[2]), m[3]};
    return out;
}

// Returns the whole number after the first "label: " in the text, or -1 if there is none. For
// "Residuals: 41" the label has 9 characters, so reading starts 11 past the match, at the 4. The
// label is sought anywhere, not only at a line's start, so it must be distinct enough to be met
// first where it is meant.
long figure(const std::string& text, const std::string& label) {
    const size_t at = text.find(label + ": ");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + label.size() + 2);
}

// Counts newline characters, so a last line without its newline is not counted. The refusal tests
// rely on this: a count of 1 means one message that was also ended properly.
long lines_of(const std::string& text) {
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// Takes the regular files at the top of the example and leaves its subdirectories out. fs::copy
// throws if the target exists, so this has to come before a test writes its own version of a file
// such as conditio.dat.
void copy_example(const std::string& name, const support::ScratchDir& dir) {
    for (const auto& e : fs::directory_iterator(fs::path(EVOLVO_SOURCE_DIR) / "examples" / name))
        if (e.is_regular_file()) fs::copy(e.path(), fs::path(dir.path()) / e.path().filename());
}

// Relative names among the arguments, such as evolvo-fit.cfg or Status.Erg, refer to the scratch
// directory, where the result file and the log are read back as well.
support::Result fit(const support::ScratchDir& dir, const std::vector<std::string>& args) {
    return support::run(EVOLVO_FIT, dir.path(), args, 100);
}

// GoogleTest makes a new fixture object for each test, so each one starts from its own fresh copy
// of the example and may overwrite, rename or delete files in it without touching the source tree
// or another test.
class GaussianFit : public ::testing::Test {
protected:
    void SetUp() override { copy_example("gaussfit", dir_); }
    // A configuration like the shipped one with another command.
    void configure(const std::string& command) {
        // Written as fit.cfg beside the shipped evolvo-fit.cfg, so a test picks one by its
        // argument. The log and the result are read back under the same names in both cases. The
        // command becomes a single configuration line and must therefore hold no newline.
        support::write_file(dir_ / "fit.cfg",
                            "command " + command +
                                "\noutput curve.txt\n"
                                "series curve.txt 1 2 measured messdaten.dat 1 2\n"
                                "log evolvo-fit.csv\nwork_dir evolvo-fit.work\n");
    }
    support::ScratchDir dir_;
};

// The {{...}} places are filled in by evolvo-fit, the quoted variables by the shell. Each run
// works in a directory of its own below the work directory, so the inputs are reached through
// EVOLVO_SIM_HOME while curve.txt, a relative name, stays private to the run. Tests put shell
// conditions in front of this string to make chosen runs fail or hang.
const char* const awk_curve =
    "awk -v A={{Amplitude}} -v M={{Mitte}} -v s={{Breite}} -f \"$EVOLVO_SIM_HOME/curve.awk\" "
    "\"$EVOLVO_SIM_HOME/messdaten.dat\" > curve.txt";

TEST_F(GaussianFit, ReachesTheLeastSquaresOptimumWithItsStandardErrors) {
    const auto r = fit(dir_, {"evolvo-fit.cfg"});
    // An ASSERT rather than an EXPECT: without a successful fit there is no result file to read,
    // and everything below would only fail again for the same reason.
    ASSERT_EQ(r.status, 0) << r.err;
    // Broyden's updates end on a step that failed near the optimum; each
    // estimate at each point, as before they were the default, ended on the
    // step after it (the same 28 runs).
    EXPECT_EQ(r.err,
              "evolvo-fit: stopped: a step that failed promised to lower the sum of squares by "
              "less than 1e-08 relative (1.39e-11); a shorter one promises less\n");
    const std::string result = support::read_file(dir_ / "evolvo-fit.erg");
    auto e = estimates(result);
    // The reference: examples/gaussfit/least_squares.py.
    const std::map<std::string, std::pair<double, double>> reference = {
        {"Amplitude", {4.222261, 0.048562}},
        {"Mitte", {5.603385, 0.014722}},
        {"Breite", {1.108505, 0.014722}},
    };
    // The values are held to 5e-6 absolute, near the last digit of the printed reference. The
    // standard errors get 2 percent, for Amplitude 0.02 * 0.048562 = 0.00097, because they depend
    // on a Jacobian made from differences and not on exact derivatives.
    for (const auto& [name, ref] : reference) {
        EXPECT_NEAR(e[name].value, ref.first, 5e-6) << name;
        EXPECT_NEAR(std::stod(e[name].error), ref.second, 0.02 * ref.second) << name;
    }
    // The 41 measured points less the three free parameters give the 38 degrees of freedom.
    EXPECT_EQ(figure(result, "Residuals"), 41);
    EXPECT_EQ(figure(result, "Degrees of freedom"), 38);
    // Every model run is a line of the log, and none is left behind.
    const long calls = figure(result, "Model calls");
    // One line more than the model calls, for the heading of the log.
    EXPECT_EQ(lines_of(support::read_file(dir_ / "evolvo-fit.csv")), calls + 1);
    EXPECT_LE(calls, 40);
    // The work directory itself stays; what must be gone is the directory of each single run.
    EXPECT_TRUE(fs::is_empty(dir_ / "evolvo-fit.work"));
    EXPECT_NE(r.out.find("Amplitude   4.2222"), std::string::npos) << r.out;
}

// The number of jobs may change the time a fit takes and nothing else: result file and log must
// agree byte for byte once the measured times are cut out, and that includes the order of the
// log's lines, although four runs at once can finish in a different order.
TEST_F(GaussianFit, FourAtOnceFitExactlyAsOneAtATime) {
    ASSERT_EQ(fit(dir_, {"-o", "one.erg", "evolvo-fit.cfg"}).status, 0);
    // Both fits write their log under the same name, so the first log is put aside before the
    // second fit starts.
    fs::rename(dir_ / "evolvo-fit.csv", dir_ / "one.csv");
    ASSERT_EQ(fit(dir_, {"-j", "4", "-o", "four.erg", "evolvo-fit.cfg"}).status, 0);
    // The second pattern takes a log field with exactly six decimals together with both its
    // commas, and the replacement puts one comma back: ",0.004213," becomes ",". The same cut is
    // made in both logs, so they stay comparable.
    const std::regex wall("Wall time: .*\n"), seconds(",[0-9]+\\.[0-9]{6},");
    EXPECT_EQ(std::regex_replace(support::read_file(dir_ / "one.erg"), wall, ""),
              std::regex_replace(support::read_file(dir_ / "four.erg"), wall, ""));
    EXPECT_EQ(std::regex_replace(support::read_file(dir_ / "one.csv"), seconds, ","),
              std::regex_replace(support::read_file(dir_ / "evolvo-fit.csv"), seconds, ","));
}

// Central differences need two runs for each parameter in a Jacobian in place of one, but they
// must lead to the same optimum and the same standard errors as the default, so the reference
// numbers are those of the first test.
TEST_F(GaussianFit, CentralDifferencesReachTheSameOptimum) {
    const auto r = fit(dir_, {"--central", "evolvo-fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto e = estimates(support::read_file(dir_ / "evolvo-fit.erg"));
    EXPECT_NEAR(e["Amplitude"].value, 4.222261, 5e-6);
    EXPECT_NEAR(std::stod(e["Breite"].error), 0.014722, 0.02 * 0.014722);
}

TEST_F(GaussianFit, AParameterHeldAtItsBoundHasNoErrorBar) {
    // The upper bound 1.05 of Breite lies below its free optimum 1.108505, so the fit must end
    // pressed against the bound, while the start 1.0 is still inside.
    support::write_file(dir_ / "conditio.dat",
                        "Gaussfit\nParameterzahl: 3\nName Start Unten Oben\n"
                        "Amplitude  3.0  0.1  10.0\nMitte 5.0 0.0 10.0\nBreite 1.0 0.1 1.05\n");
    const auto r = fit(dir_, {"evolvo-fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto e = estimates(support::read_file(dir_ / "evolvo-fit.erg"));
    // Compared exactly: the estimate has to be the bound itself, not a value that came close to
    // it. Only then does the error field carry words in place of a number.
    EXPECT_EQ(e["Breite"].value, 1.05);
    EXPECT_EQ(e["Breite"].error, "at its upper bound");
    EXPECT_GT(std::stod(e["Amplitude"].error), 0);
    // A parameter at its bound no longer counts as free: 3 - 1 = 2 free parameters, and 41 - 2 =
    // 39 degrees of freedom instead of 38.
    for (const char* line : {"Free parameters: 2", "Degrees of freedom: 39"})
        EXPECT_NE(support::read_file(dir_ / "evolvo-fit.erg").find(line), std::string::npos);
    // No run went outside the box.
    std::istringstream log(support::read_file(dir_ / "evolvo-fit.csv"));
    std::string line;
    // Reads the heading away, as std::stod would throw on its words.
    std::getline(log, line);
    while (std::getline(log, line)) {
        std::vector<std::string> f;
        std::stringstream ls(line);
        for (std::string w; std::getline(ls, w, ',');) f.push_back(w);
        // A log line begins with the run's number and goes on with Amplitude, Mitte and Breite, so
        // field 3 is Breite. The bound itself is allowed, and the check covers the difference runs
        // of the Jacobian too, which could otherwise step over it from a point on the bound.
        EXPECT_LE(std::stod(f[3]), 1.05) << line;
    }
}

// The curve depends on F * A alone, so the Jacobian's columns for Faktor and Amplitude are
// multiples of each other and J^T J has no inverse. The fit still has a well-defined minimum, so
// it ends with status 0 and estimates, but without error bars.
TEST_F(GaussianFit, TwoParametersSeenOnlyAsTheirProductAreReportedSingular) {
    support::write_file(dir_ / "conditio.dat",
                        "Product\nParameterzahl: 4\nName Start Unten Oben\n"
                        "Faktor 1.5 0.1 10\nAmplitude  2.0  0.1  10.0\nMitte 5.0 0.0 10.0\n"
                        "Breite 2.0 0.1 5.0\n");
    // The condition passes only rows with at least two fields whose first is a number: $1 + 0 ==
    // $1 compares numerically for "4" but as text for a word, where it is false. Headings in the
    // measured data thus give no output.
    support::write_file(dir_ / "product.awk",
                        "NF >= 2 && $1 + 0 == $1 { d = $1 - M; printf \"%.17g %.17g\\n\", $1, "
                        "F * A * exp(-d * d / (2 * s * s)) }\n");
    configure(
        "awk -v F={{Faktor}} -v A={{Amplitude}} -v M={{Mitte}} -v s={{Breite}} -f "
        "\"$EVOLVO_SIM_HOME/product.awk\" \"$EVOLVO_SIM_HOME/messdaten.dat\" > curve.txt");
    const auto r = fit(dir_, {"fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("evolvo-fit: no error bars: J^T J is singular: the data do not tell the "
                         "free parameters apart\n"),
              std::string::npos)
        << r.err;
    const std::string result = support::read_file(dir_ / "evolvo-fit.erg");
    auto e = estimates(result);
    // All four lose their error, not just the two that are confused, since the covariance comes
    // from the inverse of the whole matrix.
    for (const char* name : {"Faktor", "Amplitude", "Mitte", "Breite"})
        EXPECT_EQ(e[name].error, "singular") << name;
    // Faktor and Amplitude may each end anywhere along the valley; only their product is
    // determined, and it must equal the amplitude of the ordinary fit. It starts at 1.5 * 2.0 = 3.
    EXPECT_NEAR(e["Faktor"].value * e["Amplitude"].value, 4.222261, 1e-4);
    EXPECT_NE(result.find("Covariance: none: J^T J is singular"), std::string::npos);
}

TEST_F(GaussianFit, AFailedRunInTheJacobianIsTriedAgainOnTheOtherSide) {
    // Run 1 is the start and runs 2 to 4 are the forward points of Amplitude, Mitte and Breite, so
    // run 3 is the one for Mitte. There the shell test is false, awk is never started, and the
    // status 1 of the test becomes that of the command.
    configure(std::string("[ $EVOLVO_SIM_KENNZAHL != 3 ] && ") + awk_curve);
    const auto r = fit(dir_, {"fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("evolvo-fit: evaluation 3: the command ended with exit status 1; taken "
                         "as failed\n"),
              std::string::npos);
    auto e = estimates(support::read_file(dir_ / "evolvo-fit.erg"));
    EXPECT_NEAR(e["Mitte"].value, 5.603385, 5e-6);
    // Mitte's forward point failed; its backward point came after the batch.
    const std::string log = support::read_file(dir_ / "evolvo-fit.csv");
    // The step is 1e-4 of the value: 5 becomes 5.0005 forward and 4.9995 backward, shown here with
    // the 17 digits that give the double back exactly. The failed run is logged with nan for its
    // value, and the retry gets number 5 because runs 2 to 4 were already handed out.
    EXPECT_NE(log.find("\n3,3,5.0004999999999997,2,nan,1,"), std::string::npos) << log;
    EXPECT_NE(log.find("\n5,3,4.9995000000000003,2,0.76"), std::string::npos) << log;
}

// Every 7th run writes a damaged row in place of the one at x = 4, which
// used to be passed over as a heading and bridged by interpolation: a wrong
// estimate with status 0. Each such run now fails with the line named, and
// the fit goes on around it to the optimum.
TEST_F(GaussianFit, ADamagedRowFailsItsRunAndNeverMovesTheEstimate) {
    // The row is pasted between quotes into an awk program, so its backslashes must survive the
    // C++ compiler: "\\001" here is \001 in the awk source and a single control byte in curve.txt.
    // The cases alternate between one job and four, so that both ways of running meet a damaged
    // file.
    struct Case {
        const char* row;  // as an awk string
        const char* jobs;
        const char* failure;
    };
    const Case cases[] = {
        {"4 nan", "1", "line 17: column 2 holds \"nan\", not a finite number"},
        {"4 -inf", "4", "line 17: column 2 holds \"-inf\", not a finite number"},
        {"4 1e999", "1", "line 17: column 2 holds \"1e999\", not a finite number"},
        {"x#@!", "4", "line 17 holds no numbers in columns 1 and 2, between rows that do"},
        {"\\001\\002\\377 \\376", "1",
         "line 17 holds no numbers in columns 1 and 2, between rows that do"},
    };
    for (const Case& c : cases) {
        support::write_file(dir_ / "damaged.awk",
                            std::string("NF >= 2 && $1 + 0 == $1 {\n"
                                        "    if ($1 == 4 && K % 7 == 0) { print \"") +
                                c.row +
                                "\"; next }\n"
                                "    d = $1 - M\n"
                                "    printf \"%.10g %.10g\\n\", $1, A * exp(-d * d / (2 * s * s))\n"
                                "}\n");
        configure(
            "awk -v K=$EVOLVO_SIM_KENNZAHL -v A={{Amplitude}} -v M={{Mitte}} -v s={{Breite}} -f "
            "\"$EVOLVO_SIM_HOME/damaged.awk\" \"$EVOLVO_SIM_HOME/messdaten.dat\" > curve.txt");
        const auto r = fit(dir_, {"-j", c.jobs, "fit.cfg"});
        ASSERT_EQ(r.status, 0) << c.row << "\n" << r.err;
        // Run 7 is the first that K % 7 == 0 picks, with one job or with four, so its message must
        // be there in each case.
        EXPECT_NE(r.err.find(std::string("evolvo-fit: evaluation 7: curve.txt: ") + c.failure +
                             "; taken as failed\n"),
                  std::string::npos)
            << r.err;
        // The estimates and the error must match the undamaged fit's reference, which shows that
        // the failed runs were gone around and that none of their numbers entered the sum of
        // squares.
        auto e = estimates(support::read_file(dir_ / "evolvo-fit.erg"));
        EXPECT_NEAR(e["Amplitude"].value, 4.222261, 5e-6) << c.row;
        EXPECT_NEAR(e["Mitte"].value, 5.603385, 5e-6) << c.row;
        EXPECT_NEAR(e["Breite"].value, 1.108505, 5e-6) << c.row;
        EXPECT_NEAR(std::stod(e["Amplitude"].error), 0.048562, 0.02 * 0.048562) << c.row;
        // The next case uses the same directory and starts without the log of this one.
        fs::remove(dir_ / "evolvo-fit.csv");
    }
}

TEST_F(GaussianFit, AModelThatFailsAtTheStartGivesNoEstimate) {
    // Run 1 is the start point itself. Unlike a failed point in the Jacobian, it has no other side
    // to try, so the fit ends with status 1 and must leave no result file that a script could take
    // for an estimate.
    configure(std::string("[ $EVOLVO_SIM_KENNZAHL != 1 ] && ") + awk_curve);
    const auto r = fit(dir_, {"fit.cfg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("evolvo-fit: the model failed at the start point: the command ended with "
                         "exit status 1; no estimate after 1 model run\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(support::exists(dir_ / "evolvo-fit.erg"));
}

// Every run says a line on standard error and the first fails with a
// reason: only the failure reaches the terminal, quoting the reason; with
// "stderr terminal" every run's line does, as before the key.
TEST_F(GaussianFit, TheModelsStandardErrorIsKeptAndQuotedOnAFailure) {
    // The braces keep the echo and the exit together behind the ||, and as they open no subshell,
    // "exit 1" ends the whole command. On every run but the first the test is true, and the shell
    // goes on to the curve.
    configure(std::string("echo note >&2; [ $EVOLVO_SIM_KENNZAHL != 1 ] || { echo 'no licence' "
                          ">&2; exit 1; }; ") +
              awk_curve);
    const auto r = fit(dir_, {"fit.cfg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("evolvo-fit: evaluation 1: the command ended with exit status 1; taken "
                         "as failed; its standard error ends: \"note\" \"no licence\"\n"),
              std::string::npos)
        << r.err;
    // The note may appear within the quotation but not as a line of its own, which is how it would
    // look if the model wrote straight to the terminal.
    EXPECT_EQ(r.err.find("\nnote\n"), std::string::npos) << r.err;

    // keep_directories matters for the last check: with the directory of run 1 removed, the
    // absence of evolvo-sim.stderr in it would prove nothing about where the model's standard
    // error went.
    support::write_file(dir_ / "fit.cfg", support::read_file(dir_ / "fit.cfg") +
                                              "stderr terminal\nkeep_directories yes\n");
    const auto passed = fit(dir_, {"fit.cfg"});
    EXPECT_EQ(passed.status, 1);
    // rfind with position 0 can match only at the beginning, so this asks whether the text starts
    // so: the model's two lines first, then the report of the failure, now without a quotation.
    EXPECT_EQ(passed.err.rfind("note\nno licence\nevolvo-fit: evaluation 1: the command ended with "
                               "exit status 1; taken as failed\n",
                               0),
              0u)
        << passed.err;
    EXPECT_FALSE(support::exists(dir_ / "evolvo-fit.work/1/evolvo-sim.stderr"));
}

TEST_F(GaussianFit, OnlyTheErrorBarsAtAStartFromEvolvosStatusErg) {
    support::write_file(dir_ / "Status.Erg",
                        "Present results of \"Gaussfit\" after 41 generations:\n\n"
                        "Coefficients of the individual no. 0: \n"
                        "=================================================================\n"
                        "Value: 0.011452\n"
                        "Parameter name     /    Value +/- remaining variation range:\n"
                        "              Amplitude:     4.22226  +/-  7.09454E-05\n"
                        "                  Mitte:     5.60339  +/-  7.17715E-05\n"
                        "                 Breite:     1.10851  +/-  0.000143115\n\n"
                        "===============================================\n"
                        "End of result printout\n");
    const auto r = fit(dir_, {"--start", "Status.Erg", "--uncertainty-only", "evolvo-fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = support::read_file(dir_ / "evolvo-fit.erg");
    auto e = estimates(result);
    // Equal to the digits in Status.Erg, as nothing may move the start when only the error bars
    // are wanted. The remaining variation range printed there is no standard error; the error
    // comes from the Jacobian made here.
    EXPECT_EQ(e["Amplitude"].value, 4.22226);
    EXPECT_NEAR(std::stod(e["Amplitude"].error), 0.048562, 0.02 * 0.048562);
    // One run at the start and one forward point for each of the three parameters.
    EXPECT_EQ(figure(result, "Model calls"), 4);
    EXPECT_EQ(r.err, "evolvo-fit: stopped: only the Jacobian at the start was asked for\n");
    // From there, a polish takes few runs.
    const auto polish = fit(dir_, {"--start", "Status.Erg", "evolvo-fit.cfg"});
    ASSERT_EQ(polish.status, 0);
    EXPECT_LE(figure(support::read_file(dir_ / "evolvo-fit.erg"), "Model calls"), 16);
}

TEST_F(GaussianFit, TheBudgetIsKept) {
    const auto r = fit(dir_, {"--max-evaluations", "10", "evolvo-fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "evolvo-fit: stopped: the budget of 10 model runs leaves no room for another step "
              "and its Jacobian\n");
    // At most ten runs and the heading.
    EXPECT_LE(lines_of(support::read_file(dir_ / "evolvo-fit.csv")), 11);
    // The start and a forward Jacobian for three parameters take 1 + 3 = 4 runs, so 3 is refused
    // before the model is run, with status 2 as for other mistakes in the call.
    const auto too_small = fit(dir_, {"--max-evaluations", "3", "evolvo-fit.cfg"});
    EXPECT_EQ(too_small.status, 2);
    EXPECT_EQ(too_small.err,
              "evolvo-fit: --max-evaluations 3 is less than the start and its Jacobian need (4)\n");
}

TEST_F(GaussianFit, RefusalsEndWithStatusTwoAndOneLine) {
    // An empty err stands for a message whose wording is left open; the status, the single line
    // and the leading program name are still checked.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"evolvo-sim.cfg"},
         "evolvo-fit: evolvo-sim.cfg: a \"value\" rule gives one number per run and no residuals "
         "to fit; use \"series\" or \"observation\" rules, or optimize the value with evolvo and "
         "evolvo-sim\n"},
        {{"--bogus"}, "evolvo-fit: unknown option '--bogus'\n"},
        {{"-j", "x", "evolvo-fit.cfg"},
         "evolvo-fit: -j wants a whole number from 1 to 1024, not 'x'\n"},
        {{"missing.cfg"}, ""},
        {{"--launcher", "''", "evolvo-fit.cfg"}, ""},
        {{"--start", "nothing.erg", "evolvo-fit.cfg"}, ""},
        // An endless stream as the start file is refused at the line's bound.
        {{"--start", "/dev/zero", "evolvo-fit.cfg"},
         "evolvo-fit: /dev/zero:1: the line is longer than 65536 bytes\n"},
        // Endless short lines as the configuration end at the file's bound.
        {{"comments.cfg"},
         "evolvo-fit: comments.cfg:8388609: the file is longer than 16777216 bytes\n"},
    };
    std::string comments;
    // Two bytes a line make 18,000,000 bytes, above the bound of 16,777,216. The first 8,388,608
    // lines fill the bound exactly, so the refusal names the next one, 8388609.
    for (int k = 0; k < 9'000'000; ++k) comments += "#\n";
    support::write_file(dir_ / "comments.cfg", comments);
    for (const Case& c : cases) {
        const auto r = fit(dir_, c.args);
        EXPECT_EQ(r.status, 2) << c.args.front();
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(lines_of(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("evolvo-fit: ", 0), 0u) << r.err;
    }
    // Removed only after the table, whose cases are meant to be refused for their own reasons and
    // not for a missing parameter file.
    fs::remove(dir_ / "conditio.dat");
    const auto r = fit(dir_, {"evolvo-fit.cfg"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("evolvo-fit: conditio.dat: cannot be read", 0), 0u) << r.err;
}

// The fit itself went well, so the summary is printed; only the file is
// missing, and a script must not take the run as finished.
TEST_F(GaussianFit, AResultFileThatCannotBeWrittenEndsWithStatusOne) {
    struct Case {
        const char* file;
        const char* err;
    };
    const Case cases[] = {
        {"/nonexistent/dir/x",
         "evolvo-fit: the result file /nonexistent/dir/x cannot be written: No such file or "
         "directory\n"},
        {".", "evolvo-fit: the result file . cannot be written: "},
    };
    for (const Case& c : cases) {
        // Four runs are the smallest budget accepted for three parameters, which keeps the fit
        // short; what matters here is what happens after it.
        const auto r = fit(dir_, {"--max-evaluations", "4", "-o", c.file, "evolvo-fit.cfg"});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Amplitude "), std::string::npos) << r.out;
    }
    // The name is "." with ".part" added: a write that fails must not leave a partial file behind.
    EXPECT_FALSE(support::exists(dir_ / "..part"));
}

TEST_F(GaussianFit, AStartOutsideTheBoundsIsMovedInAndSaid) {
    support::write_file(dir_ / "conditio.dat",
                        "Gaussfit\nParameterzahl: 3\nName Start Unten Oben\n"
                        "Amplitude  30  0.1  10.0\nMitte 5.0 0.0 10.0\nBreite 2 0.1 5\n");
    // Amplitude starts at 30 with an upper bound of 10, so it is set to 10. That is a message and
    // not a refusal, and the fit has to find its way from the bound back to the optimum at
    // 4.222261.
    const auto r = fit(dir_, {"evolvo-fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("evolvo-fit: the start 30 of Amplitude lies outside its bounds; starting "
                         "at 10\n"),
              std::string::npos);
    EXPECT_NEAR(estimates(support::read_file(dir_ / "evolvo-fit.erg"))["Amplitude"].value, 4.222261,
                5e-6);
}

TEST_F(GaussianFit, ASignalEndsTheRunningModelAndTheFit) {
    configure(std::string("sleep 60; ") + awk_curve);
    const std::string command = "cd '" + dir_.path() +
                                "' && timeout --preserve-status -s TERM 1 '" + EVOLVO_FIT +
                                "' fit.cfg >out.txt 2>err.txt";
    // timeout sends TERM after one second, while the first run is still in its sleep of 60. With
    // --preserve-status the shell returns evolvo-fit's own status and not the one timeout uses for
    // an expired time, so 143 = 128 + 15 is what the program itself reported.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 143);
    EXPECT_EQ(support::read_file(dir_ / "err.txt"),
              "evolvo-fit: ended by signal 15 after 1 model run; no result file\n");
    EXPECT_FALSE(support::exists(dir_ / "evolvo-fit.erg"));
    // The run that was cut short still gets its line in the log, marked as stopped, so the log
    // accounts for every run that was begun.
    EXPECT_NE(support::read_file(dir_ / "evolvo-fit.csv").find(",stopped,"), std::string::npos);
}

// Measured data without an end: /dev/zero is refused at its first
// megabyte; a pipe that goes on slowly is read until a signal ends the fit.
TEST_F(GaussianFit, MeasuredDataWithoutAnEndIsRefusedOrEndedBySignal) {
    support::write_file(dir_ / "zero.cfg",
                        "command true {{Amplitude}} {{Mitte}} {{Breite}}\n"
                        "series curve.txt 1 2 measured /dev/zero 1 2\n");
    // The refusal comes while the configuration is being read and names the line of zero.cfg at
    // fault. /dev/zero holds no newline, so its first line would never end; the bound of 1048576
    // bytes (2^20) ends it.
    const auto zero = fit(dir_, {"zero.cfg"});
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.err,
              "evolvo-fit: zero.cfg:2: the measured data /dev/zero: line 1 is longer than 1048576 "
              "bytes\n");
    support::write_file(dir_ / "pipe.cfg",
                        "command true {{Amplitude}} {{Mitte}} {{Breite}}\n"
                        "series curve.txt 1 2 measured slow.dat 1 2\n");
    // The writer ends at its first line after the reader has gone.
    const std::string command = "cd '" + dir_.path() +
                                "' && mkfifo slow.dat && { while echo 1 2; do sleep 0.01; done "
                                ">slow.dat 2>/dev/null & } && timeout --preserve-status -s TERM "
                                "0.5 '" +
                                EVOLVO_FIT + "' pipe.cfg >out.txt 2>err.txt";
    // The shell waits only for timeout in the foreground. The writer in the background blocks on
    // opening the pipe until evolvo-fit opens it for reading, and then sends a line about every 10
    // ms, so the data never ends within the half second.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 143);
    EXPECT_EQ(support::read_file(dir_ / "err.txt"),
              "evolvo-fit: ended by signal 15 before the first model run; no result file\n");
}

// kill -9 of evolvo-fit while four runs hang: each run's watcher learns of
// it from the kernel and ends its run's group. The test takes the orphans
// (PR_SET_CHILD_SUBREAPER), so that each is reaped and checked by its pid.
class FitKilled : public GaussianFit {
protected:
    // Runs after a failed ASSERT too, so that no sleep of 1000 seconds outlives the test. The
    // check of fit_ is essential: kill(-1, SIGKILL) would hit every process the user may signal.
    // WNOHANG collects what has ended without waiting for the rest. The subreaper setting belongs
    // to the whole test process and is cleared for the tests that follow.
    void TearDown() override {
        if (fit_ > 0) kill(fit_, SIGKILL);
        for (pid_t p : left_) kill(p, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    // -1 while there is no evolvo-fit to end: before the fork and again after it has been reaped.
    pid_t fit_ = -1;
    // Process numbers of the hanging runs, two for each, read from the files the runs write.
    std::vector<pid_t> left_;
};

TEST_F(FitKilled, LeavesNoModelRunBehind) {
    // Set before the fork, so that processes orphaned by the death of evolvo-fit are handed to
    // this test and not to init; only a parent can reap them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The start runs; the Jacobian's runs hang, each with a child beside.
    configure(std::string("if [ $EVOLVO_SIM_KENNZAHL -gt 1 ]; then sleep 1000 & echo $$ $! "
                          ">../../run.$EVOLVO_SIM_KENNZAHL; exec sleep 1000; fi; ") +
              awk_curve);
    fit_ = fork();
    // The child leaves by _exit when something goes wrong, so that it neither flushes the test's
    // buffers a second time nor runs its cleanup. With --central the Jacobian takes 2 * 3 = 6
    // runs, numbers 2 to 7, of which -j 4 lets four go at once.
    if (fit_ == 0) {
        if (chdir(dir_.path().c_str()) != 0) _exit(126);
        freopen("out.txt", "w", stdout);
        freopen("err.txt", "w", stderr);
        execl(EVOLVO_FIT, EVOLVO_FIT, "--central", "-j", "4", "fit.cfg",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<fs::path> runs;
    // Looks about once a millisecond, for 10 seconds or more, until four runs have reported. The
    // shell creates a run's file empty before echo fills it, so the size is checked: two process
    // numbers with a blank and a newline always take more than 2 bytes. The list is built anew
    // each time so that no run is counted twice.
    for (int i = 0; i < 10000 && runs.size() < 4; ++i) {
        runs.clear();
        for (int k = 2; k <= 7; ++k)
            if (support::read_file(dir_ / ("run." + std::to_string(k))).size() > 2)
                runs.push_back(dir_ / ("run." + std::to_string(k)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(runs.size(), 4u) << support::read_file(dir_ / "err.txt");
    // Each file holds $$ and $!, the shell and its background sleep. The exec replaces the shell
    // by a sleep under the same number, so both stay valid: 4 runs with 2 processes each give the
    // 8 expected below.
    for (const fs::path& r : runs) {
        std::istringstream pids(support::read_file(r));
        for (pid_t p; pids >> p;) left_.push_back(p);
    }
    ASSERT_EQ(left_.size(), 8u);
    // SIGKILL cannot be caught, so evolvo-fit has no chance to end its runs itself; only the
    // watchers can.
    ASSERT_EQ(kill(fit_, SIGKILL), 0);
    ASSERT_EQ(waitpid(fit_, nullptr, 0), fit_);
    // Once reaped, the number may be given to another process, so TearDown must not signal it any
    // more.
    fit_ = -1;
    // Whatever is left of the runs comes here and is reaped.
    auto alive = [&] {
        // Reaping has to come before counting: a process that has ended but was not yet collected
        // still answers kill(p, 0) with success and would be counted as alive.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        size_t n = 0;
        for (pid_t p : left_) n += kill(p, 0) == 0 ? 1 : 0;
        return n;
    };
    for (int i = 0; i < 5000 && alive() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(alive(), 0u) << "model runs outlived evolvo-fit by 5 seconds";
}

TEST(FitProgram, ObservationsWithWeightsAsWorkedByHand) {
    // Residuals a + b - 3, a - b - 1 and 2 (a - 2.1): the optimum a = 31/15,
    // b = 1, SSE 1/75 over one degree of freedom, JᵀJ = diag(6, 2).
    support::ScratchDir dir;
    support::write_file(dir / "conditio.dat",
                        "Observed\nParameterzahl: 2\nName Start Unten Oben\na 0 -10 10\nb 5 -10 "
                        "10\n");
    // The third field of each observation is its weight, which applies to the square: weight 4 on
    // z gives the residual 2 (a - 2.1). Two observations are picked by a regular expression and
    // one by line and word, so both ways of reading the output are used.
    support::write_file(
        dir / "evolvo-sim.cfg",
        "command awk -v a={{a}} -v b={{b}} 'BEGIN { printf \"x %.15g\\ny %.15g\\nz %.15g\\n\", "
        "a + b, a - b, a }'\n"
        "observation x 3 1 stdout regex ^x (\\S+)\n"
        "observation y 1 1 stdout regex ^y (\\S+)\n"
        "observation z 2.1 4 stdout line 3 word 2\n");
    // Without arguments the program takes evolvo-sim.cfg as its configuration and writes
    // evolvo-fit.erg.
    const auto r = support::run(EVOLVO_FIT, dir.path(), "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = support::read_file(dir / "evolvo-fit.erg");
    auto e = estimates(result);
    EXPECT_NEAR(e["a"].value, 31.0 / 15, 1e-7);
    EXPECT_NEAR(e["b"].value, 1, 1e-7);
    // s^2 = (1/75)/1, divided by the diagonal of J^T J: sqrt(1/75/6) = 0.0471405 for a and
    // sqrt(1/75/2) = 0.0816497 for b.
    EXPECT_NEAR(std::stod(e["a"].error), 0.0471405, 1e-6);
    EXPECT_NEAR(std::stod(e["b"].error), 0.0816497, 1e-6);
    EXPECT_EQ(figure(result, "Degrees of freedom"), 1);
    EXPECT_NE(result.find("Value: 0.01333333333"), std::string::npos) << result;
}

// Each point with its own standard error: by default the errors count as
// the user's (curve_fit's absolute_sigma=True); the reference is
// tests/fit/absolute_sigma_reference.py.
TEST_F(GaussianFit, PerPointErrorsGiveCurveFitsAbsoluteSigmaErrors) {
    fs::copy(fs::path(EVOLVO_SOURCE_DIR) / "tests/fit/data/gauss_sigma.dat",
             fs::path(dir_.path()) / "gauss_sigma.dat");
    // "sigma 3" names the column of the measured file that holds each point's standard error; the
    // curve is computed at the points of that same file.
    support::write_file(dir_ / "fit.cfg",
                        "command awk -v A={{Amplitude}} -v M={{Mitte}} -v s={{Breite}} -f "
                        "\"$EVOLVO_SIM_HOME/curve.awk\" \"$EVOLVO_SIM_HOME/gauss_sigma.dat\" > "
                        "curve.txt\noutput curve.txt\n"
                        "series curve.txt 1 2 measured gauss_sigma.dat 1 2 sigma 3\n"
                        "log evolvo-fit.csv\nwork_dir evolvo-fit.work\n");
    const std::map<std::string, std::pair<double, double>> reference = {
        {"Amplitude", {4.233676, 0.069970}},
        {"Mitte", {5.602827, 0.021636}},
        {"Breite", {1.102519, 0.020618}},
    };
    // The first pass leaves the option out and the second names it; both must meet the same
    // reference, which pins absolute errors as the default when the data bring their own. An empty
    // string is not passed on, since it would count as an argument.
    for (const char* option : {"", "--absolute-sigma"}) {
        std::vector<std::string> args = {"--confidence", "0.95"};
        if (*option) args.emplace_back(option);
        args.emplace_back("fit.cfg");
        const auto r = fit(dir_, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string result = support::read_file(dir_ / "evolvo-fit.erg");
        auto e = estimates(result);
        for (const auto& [name, ref] : reference) {
            EXPECT_NEAR(e[name].value, ref.first, 1e-4) << name;
            EXPECT_NEAR(std::stod(e[name].error), ref.second, 0.01 * ref.second) << name;
        }
        EXPECT_NE(result.find("Chi^2: 44.90"), std::string::npos) << result;
        EXPECT_NE(result.find("Reduced chi^2 = chi^2/(m - n): 1.18"), std::string::npos);
        // P(chi^2_38 >= 44.902) = 0.2052 (scipy.stats.chi2.sf).
        EXPECT_NE(result.find("P-value of chi^2: 0.205"), std::string::npos) << result;
        EXPECT_NE(r.out.find("95% confidence intervals"), std::string::npos) << r.out;
    }
    // Scaled by s^2 = chi^2/38 on demand, as curve_fit's absolute_sigma=False.
    const auto r = fit(dir_, {"--relative-sigma", "fit.cfg"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto e = estimates(support::read_file(dir_ / "evolvo-fit.erg"));
    // The factor is sqrt(44.902044/38) = 1.0870, which raises 0.021636 to 0.023519. The tolerance
    // of 0.0002 is about a tenth of that change, so an error that was left unscaled would fail.
    EXPECT_NEAR(std::stod(e["Mitte"].error), 0.021636 * std::sqrt(44.902044 / 38), 0.0002);
    EXPECT_NE(r.out.find("s^2 = SSE/(m - n): 1.18"), std::string::npos) << r.out;
}

// Prior knowledge Breite = 1.2 +/- 0.02 pulls the estimate from 1.1025 as
// one more residual (x - 1.2)/0.02 does in a least-squares fit of its own,
// alone and with an observation of the amplitude (4.0 +/- 0.05) beside the
// series; the reference is tests/fit/prior_reference.py. The prior's row
// counts among the residuals and the degrees of freedom, and the value is
// the whole sum of squares over the 41 points.
TEST_F(GaussianFit, APriorMovesTheEstimateAsOneMoreResidualDoes) {
    fs::copy(fs::path(EVOLVO_SOURCE_DIR) / "tests/fit/data/gauss_sigma.dat",
             fs::path(dir_.path()) / "gauss_sigma.dat");
    // Left without a newline at its end, so that a case can go on with the same shell command. The
    // second adds "; echo {{Amplitude}}", and as awk's output goes to curve.txt, the echo is the
    // first line on standard output, where the observation looks for it.
    const std::string curve =
        "command awk -v A={{Amplitude}} -v M={{Mitte}} -v s={{Breite}} -f "
        "\"$EVOLVO_SIM_HOME/curve.awk\" \"$EVOLVO_SIM_HOME/gauss_sigma.dat\" > curve.txt";
    // The rows are 41 points + 1 prior = 42, and 43 with the observation; less three parameters
    // that leaves 39 and 40. The value divides by the 41 points only: about 56.30/41 = 1.373. The
    // texts chi2 and value are beginnings of the printed numbers, sought with find.
    const struct {
        const char* name;
        std::string config;
        std::map<std::string, std::pair<double, double>> reference;
        long residuals, dof;
        const char *chi2, *value;
    } cases[] = {
        {"the series alone",
         curve + "\nprior Breite 1.2 0.02\n",
         {{"Amplitude", {4.138924, 0.062583}},
          {"Mitte", {5.618825, 0.022221}},
          {"Breite", {1.153730, 0.014657}}},
         42,
         39,
         "Chi^2: 56.30",
         "Value: 1.3733"},
        {"with the observation",
         curve + "; echo {{Amplitude}}\nprior Breite 1.2 0.02\n"
                 "observation Hoehe 4.0 sigma 0.05 stdout line 1 word 1\n",
         {{"Amplitude", {4.053945, 0.038969}},
          {"Mitte", {5.616367, 0.022676}},
          {"Breite", {1.162167, 0.014053}}},
         43,
         40,
         "Chi^2: 59.29",
         "Value: 1.4463"},
    };
    for (const auto& c : cases) {
        support::write_file(dir_ / "fit.cfg",
                            c.config +
                                "output curve.txt\n"
                                "series curve.txt 1 2 measured gauss_sigma.dat 1 2 sigma 3\n"
                                "log evolvo-fit.csv\nwork_dir evolvo-fit.work\n");
        const auto r = fit(dir_, {"fit.cfg"});
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        const std::string result = support::read_file(dir_ / "evolvo-fit.erg");
        auto e = estimates(result);
        for (const auto& [name, ref] : c.reference) {
            EXPECT_NEAR(e[name].value, ref.first, 1e-4) << c.name << " " << name;
            EXPECT_NEAR(std::stod(e[name].error), ref.second, 0.01 * ref.second)
                << c.name << " " << name;
        }
        EXPECT_EQ(figure(result, "Residuals"), c.residuals) << c.name;
        EXPECT_EQ(figure(result, "Degrees of freedom"), c.dof) << c.name;
        EXPECT_NE(result.find(c.chi2), std::string::npos) << c.name << result;
        EXPECT_NE(result.find(c.value), std::string::npos) << c.name << result;
    }
}

// The hand-worked observations below with standard errors in place of the
// weights (1, 1 and 0.5): the covariance is (JᵀJ)⁻¹ = diag(1/6, 1/2) itself.
TEST(FitProgram, ObservationsWithStandardErrorsAsWorkedByHand) {
    support::ScratchDir dir;
    support::write_file(dir / "conditio.dat",
                        "Observed\nParameterzahl: 2\nName Start Unten Oben\na 0 -10 10\nb 5 -10 "
                        "10\n");
    // A standard error of 0.5 weighs like 1/0.5^2 = 4, so the estimates are those of the weighted
    // test. Only the errors differ, since s^2 = 1/75 no longer scales them: sqrt(1/6) = 0.408248
    // and sqrt(1/2) = 0.707107.
    support::write_file(
        dir / "evolvo-sim.cfg",
        "command awk -v a={{a}} -v b={{b}} 'BEGIN { printf \"x %.15g\\ny %.15g\\nz %.15g\\n\", "
        "a + b, a - b, a }'\n"
        "observation x 3 sigma 1 stdout regex ^x (\\S+)\n"
        "observation y 1 sigma 1 stdout regex ^y (\\S+)\n"
        "observation z 2.1 sigma 0.5 stdout line 3 word 2\n");
    // A two-sided confidence of 0.9 leaves 5 percent on each side, hence the t quantile at 0.95 in
    // the output.
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--confidence 0.9");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = support::read_file(dir / "evolvo-fit.erg");
    auto e = estimates(result);
    EXPECT_NEAR(e["a"].value, 31.0 / 15, 1e-7);
    EXPECT_NEAR(std::stod(e["a"].error), 0.408248, 1e-6);
    EXPECT_NEAR(std::stod(e["b"].error), 0.707107, 1e-6);
    // chi^2 = 1/75 over one degree of freedom: P = erfc(sqrt(1/150)).
    EXPECT_NE(result.find("P-value of chi^2: 0.908073\n"), std::string::npos) << result;
    // t(0.95, 1) = 6.313752: a = 2.0667 +/- 2.5776.
    EXPECT_NE(r.out.find("t = 6.31375):\n"), std::string::npos) << r.out;
    // The lower end of the interval for a: 2.0667 - 2.5776 = -0.5109.
    EXPECT_NE(r.out.find("a           -0.51"), std::string::npos) << r.out;
    // A weight of 0 is allowed; a standard error of 0 is not.
    support::write_file(dir / "evolvo-sim.cfg",
                        "command true\nobservation x 3 sigma 0 stdout line 1 word 1\n");
    const auto bad = support::run(EVOLVO_FIT, dir.path(), "");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("the standard error \"0\" is not positive"), std::string::npos)
        << bad.err;
}

// Observations a + b, a + 1.2 b and a + 1.4 b: JᵀJ = [[3, 3.6], [3.6, 4.4]],
// whose inverse correlates a and b by -3.6/sqrt(13.2) = -0.990867, beyond
// the default limit of the report and short of 0.9999.
TEST(FitProgram, TheTerminalNamesTheCorrelatedPairsAtTheReportsLimit) {
    support::ScratchDir dir;
    support::write_file(dir / "conditio.dat",
                        "Correlated\nParameterzahl: 2\nName Start Unten Oben\na 0 -10 10\nb 1 -10 "
                        "10\n");
    support::write_file(dir / "evolvo-sim.cfg",
                        "command awk -v a={{a}} -v b={{b}} 'BEGIN { printf \"%.15g %.15g "
                        "%.15g\\n\", a + b, a + 1.2 * b, a + 1.4 * b }'\n"
                        "observation x 3 1 stdout line 1 word 1\n"
                        "observation y 3.5 1 stdout line 1 word 2\n"
                        "observation z 3.9 1 stdout line 1 word 3\n");
    const std::string named =
        "evolvo-fit: a and b are correlated by -0.990867: the data hardly tell them apart\n";
    // The limit is compared with the size of the correlation, 0.990867: 0.99 lies below it and
    // brings the warning, 0.995 lies above it and does not.
    const struct {
        const char* options;
        bool warned;
    } cases[] = {
        {"", true}, {"--correlation-warning 0.99", true}, {"--correlation-warning 0.995", false}};
    for (const auto& c : cases) {
        const auto r = support::run(EVOLVO_FIT, dir.path(), c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        // Comparing the find with c.warned checks both directions, that the line is there when it
        // should be and absent when it should not. The summary on standard output has to follow
        // the same limit, with the number rounded to -0.9909.
        EXPECT_EQ(r.err.find(named) != std::string::npos, c.warned) << c.options << r.err;
        EXPECT_EQ(r.out.find("Strongly correlated: a and b (-0.9909)") != std::string::npos,
                  c.warned)
            << c.options << r.out;
    }
}

TEST(FitProgram, HelpAndVersion) {
    support::ScratchDir dir;
    const auto help = support::run(EVOLVO_FIT, dir.path(), "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: evolvo-fit [OPTION]... [CONFIGURATION]\n", 0), 0u);
    const auto version = support::run(EVOLVO_FIT, dir.path(), "--version");
    EXPECT_EQ(version.out, "evolvo-fit " EVOLVO_PROJECT_VERSION "\n");
}

TEST(FitProgram, TheFilterFitThroughNgspiceMatchesTheClosedForm) {
    // Skips where ngspice is not installed, so a machine without it reports no failure; GTEST_SKIP
    // returns from the test at once.
    if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ngspice is not installed (tools/install_missing.sh test)";
    support::ScratchDir dir;
    copy_example("filterfit", dir);
    const auto r = support::run(EVOLVO_FIT, dir.path(), std::vector<std::string>{"-j", "3"}, 100);
    ASSERT_EQ(r.status, 0) << r.err;
    auto e = estimates(support::read_file(dir / "evolvo-fit.erg"));
    // The reference: examples/filterfit/least_squares.py on the closed form;
    // ngspice's sweep, interpolated at the measured frequencies, moves the
    // optimum by about a tenth of a standard error.
    const std::map<std::string, std::pair<double, double>> reference = {
        {"R_Ohm", {100.727607, 1.003197}},
        {"L_mH", {9.975861, 0.024572}},
        {"C_nF", {100.128556, 0.246058}},
    };
    // The values are allowed 0.15 of a standard error, for R_Ohm 0.15 * 1.003197 = 0.15, which
    // leaves room for the shift that interpolating the sweep causes.
    for (const auto& [name, ref] : reference) {
        EXPECT_NEAR(e[name].value, ref.first, 0.15 * ref.second) << name;
        EXPECT_NEAR(std::stod(e[name].error), ref.second, 0.02 * ref.second) << name;
    }
    EXPECT_LE(figure(support::read_file(dir / "evolvo-fit.erg"), "Model calls"), 50);
}

}  // namespace

namespace {

// The start is kept as text because it is pasted into conditio.dat digit for digit. The estimate
// is the value as the model reads it, after rounding to five digits, and the name becomes part of
// the test's name, so it must be unique and made of letters, digits or underscores.
struct RoundedCase {
    const char* name;
    const char* start;
    const char* option;
    double data;  // x measures L, y 2 L
    double estimate;
    double error;
};

class RoundedInputs : public ::testing::TestWithParam<RoundedCase> {};

}  // namespace

// The model reads L as {{L:%.5g}} writes it and prints L and 2 L: the
// Jacobian is (1, 2) only when it divides by the steps as written, and the
// standard error is then sqrt(SSE / 1 / 5) at the value written.
TEST_P(RoundedInputs, GiveTheErrorBarsOfTheWrittenSteps) {
    const RoundedCase& c = GetParam();
    support::ScratchDir dir;
    support::write_file(dir / "conditio.dat", std::string("Observed\nParameterzahl: 1\nName Start "
                                                          "Unten Oben\nL ") +
                                                  c.start + " 0 100\n");
    std::ostringstream cfg;
    // Seventeen digits carry a double through text unchanged. The stream's default of six would
    // turn 10.00037 into 10.0004 and shift the very residuals that are being tested.
    cfg.precision(17);
    cfg << "command awk -v L={{L:%.5g}} 'BEGIN { printf \"x %.15g\\ny %.15g\\n\", L, 2 * L }'\n"
        << "observation x " << c.data << " 1 stdout regex ^x (\\S+)\n"
        << "observation y " << 2 * c.data << " 1 stdout regex ^y (\\S+)\n";
    support::write_file(dir / "evolvo-sim.cfg", cfg.str());
    const auto r = support::run(EVOLVO_FIT, dir.path(), c.option);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = support::read_file(dir / "evolvo-fit.erg");
    auto e = estimates(result);
    EXPECT_DOUBLE_EQ(e["L"].value, c.estimate) << result;
    // A relative check, as the errors are near 1e-4. At 9.99993 the intended step is about 0.0010,
    // but the values written are 9.9999 and 10.001, which are 0.0011 apart. Dividing by the
    // intended step would make the Jacobian a tenth too large and the error about a tenth too
    // small.
    EXPECT_NEAR(std::stod(e["L"].error) / c.error, 1, 1e-6) << result;
}

// Two observations and one parameter leave one degree of freedom, and J^T J = 1 + 4 = 5. The
// expected errors follow: sqrt(5e-8/5) = 1e-4 and sqrt(6.845e-7/5) = 3.7e-4. The last argument
// names each test after its case, not after its index.
INSTANTIATE_TEST_SUITE_P(Table, RoundedInputs,
                         ::testing::Values(
                             // 9.99993 is written 9.9999 and 9.99993 (1 + 1e-4) 10.001: residuals
                             // -(1e-4, 2e-4), SSE 5e-8.
                             RoundedCase{"AtTheStart", "9.99993", "--uncertainty-only", 10, 9.9999,
                                         1e-4},
                             // The optimum 10.00037 lies between 10 and 10.001: the model reads
                             // 10 at best, residuals -(3.7e-4, 7.4e-4), SSE 6.845e-7.
                             RoundedCase{"Fitted", "3", "", 10.00037, 10, 3.7e-4}),
                         [](const auto& info) { return std::string(info.param.name); });
