// The three programs that read conditio.dat, evolvo, evolvo-sim --check and
// evolvo-fit, run as a user runs them on one problem file after the other:
// each accepts the same files and refuses the same files with the same
// FILE:LINE words behind its name. evolvo shows its console message beside.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "programs.h"

namespace {

// Feeds one table of problem files to three programs and holds each to the same verdict. Each case
// carries the text of conditio.dat and either the names an accepted file yields or the one refusal
// that the programs print behind their own names. The fixture writes the file and a small
// simulator configuration into a scratch directory, then each test starts its program there and
// branches on whether the case has a refusal. Accepted files still end in a failure for evolvo and
// evolvo-fit, so those two tests go by the message that comes after reading.
struct ProblemCase {
    std::string name;
    std::string text;                // conditio.dat; empty: /dev/zero
    // Also gives the placeholders of the simulator command and, by its size, the number of
    // evaluations evolvo-fit asks for.
    std::vector<std::string> names;  // of an accepted file
    // Empty marks the file as accepted; the three tests choose their branch by this alone.
    std::string refusal;             // "conditio.dat:LINE: reason" of a refused one
    std::string console;             // evolvo's words on its console for it
};

// Found by googletest through argument-dependent lookup, so a failing case is shown by its name.
void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

const std::string Table = "Name Start Unten Oben\n";
const std::string OneParameter = "Gauss\nParameterzahl: 1\n" + Table;

std::vector<ProblemCase> cases() {
    const std::string at0 = "\aFaulty problem file at 0. parameter: ";
    return {
        {"caption of the README",
         "Gauss\nParameters: 3\n" + Table + "a 1 0 2\nb 2 0 4\nc 3 0 6\n",
         {"a", "b", "c"},
         "",
         ""},
        {"all on one line", "Gauss Anzahl 2 w o r t x1 2.0 -5 5 x2 0 0 0", {"x1", "x2"}, "", ""},
        {"subnormal start", OneParameter + "x1 4.9e-324 -5 5\n", {"x1"}, "", ""},
        {"nan lower bound",
         OneParameter + "x1 2.0 nan 5.0\n",
         {},
         "conditio.dat:4: 0. parameter \"x1\": its lower bound must be a finite number, found "
         "\"nan\"",
         at0 + "lower bound of \"x1\" is not a finite number!\n"},
        {"nan upper bound",
         OneParameter + "x1 2.0 -5 nan\n",
         {},
         "conditio.dat:4: 0. parameter \"x1\": its upper bound must be a finite number, found "
         "\"nan\"",
         at0 + "upper bound of \"x1\" is not a finite number!\n"},
        {"inf start",
         OneParameter + "x1 -inf -5 5\n",
         {},
         "conditio.dat:4: 0. parameter \"x1\": its start value must be a finite number, found "
         "\"-inf\"",
         at0 + "start value of \"x1\" is not a finite number!\n"},
        {"overflowing bound",
         OneParameter + "x1 2 -5\n1e999\n",
         {},
         "conditio.dat:5: 0. parameter \"x1\": its upper bound must be a finite number, found "
         "\"1e999\", beyond the largest, 1.79769E+308",
         at0 + "upper bound of \"x1\" is not a finite number!\n"},
        {"underflowing start",
         OneParameter + "x1 1e-400 -5 5\n",
         {},
         "conditio.dat:4: 0. parameter \"x1\": its start value \"1e-400\" underflows to 0: it "
         "lies nearer 0 than 4.94066E-324; write 0 if 0 is meant",
         at0 + "start value of \"x1\" underflows to 0!\n"},
        {"count no number",
         "Gauss\nParameterzahl: zwei\n" + Table + "x1 2 -5 5\n",
         {},
         "conditio.dat:2: the parameter count, a whole number from 1 to 1000, expected after the "
         "caption, found \"zwei\"",
         "\aFaulty problem file at the parameter count: a whole number expected!\n"},
        {"name alone",
         "Gauss\n",
         {},
         "conditio.dat:1: the parameter count, a whole number from 1 to 1000, expected after the "
         "caption, found the end of the file",
         "\aFaulty problem file at the parameter count: a whole number expected!\n"},
        {"entries missing",
         "Gauss\nParameterzahl: 2\n" + Table + "x1 2 -5 5\n",
         {},
         "conditio.dat:4: 1. parameter: its name expected, found the end of the file",
         "\aFaulty problem file at 1. parameter: name, start value, lower and upper bound "
         "expected!\n"},
        {"reversed bounds",
         OneParameter + "x1 2 5 -5\n",
         {},
         "conditio.dat:4: 0. parameter \"x1\": its lower bound 5 lies above its upper bound -5",
         at0 + "lower bound of \"x1\" above its upper bound!\n"},
        {"name twice",
         "Gauss\nParameterzahl: 2\n" + Table + "x1 2 -5 5\nx1 2 -5 5\n",
         {},
         "conditio.dat:5: 1. parameter \"x1\": the 0. parameter has that name already",
         "\aFaulty problem file at 1. parameter: name \"x1\" given twice!\n"},
        {"overlong line",
         OneParameter + std::string(70000, ' ') + "x1 2 -5 5\n",
         {},
         "conditio.dat:4: the line is longer than 65536 bytes",
         "\aFaulty problem file at line 4: longer than 65536 bytes!\n"},
        {"endless blank lines",
         OneParameter + std::string(1 << 20, '\n') + "x1 2 -5 5\n",
         {},
         "conditio.dat:1048535: the file is longer than 1048576 bytes before its last parameter",
         "\aFaulty problem file at line 1048535: longer than 1048576 bytes in all!\n"},
        {"dev zero",
         "",
         {},
         "conditio.dat:1: the problem name takes at most 251 characters, found \"" +
             [] {
                 // The refusal quotes the first 60 NUL bytes, each written as the four characters
                 // \x00, so 240 characters stand before the closing quote and the dots.
                 std::string nul;
                 for (int i = 0; i < 60; ++i) nul += "\\x00";
                 return nul;
             }() +
             "\"...",
         "\aFaulty problem file at the problem name: longer than 251 characters!\n"},
    };
}

class ProblemFileOfThreePrograms : public ::testing::TestWithParam<ProblemCase> {
protected:
    // Runs before each test on a new fixture object, so no program sees files another one left.
    void SetUp() override {
        const ProblemCase& c = GetParam();
        if (c.text.empty())
            ASSERT_EQ(symlink("/dev/zero", (dir / "conditio.dat").c_str()), 0);
        else
            support::write_file(dir / "conditio.dat", c.text);
        // Names a, b and c give "command echo 1 {{a}} {{b}} {{c}}". The observation reads the
        // first word echoed, the constant 1, so its value does not depend on the start values. A
        // refused case has no names and keeps the bare command.
        std::string command = "command echo 1";
        for (const std::string& n : c.names) command += " {{" + n + "}}";
        support::write_file(dir / "evolvo-sim.cfg",
                            command + "\nobservation o 0 1 stdout line 1 word 1\n");
    }

    support::ScratchDir dir;
};

// Table is here only the prefix of the test names, not the string constant above. Googletest wants
// names that are unique and free of spaces, hence case_name.
INSTANTIATE_TEST_SUITE_P(Table, ProblemFileOfThreePrograms, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return support::case_name(info.param.name); });

// The size check must come first: with a shorter text the unsigned difference would wrap and
// compare would throw.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Without a strategy file evolvo ends at it, after the problem file is read
// and echoed in full.
TEST_P(ProblemFileOfThreePrograms, Evolvo) {
    const ProblemCase& c = GetParam();
    const support::Result r = support::run(EVOLVO_PAUSELOG, dir.path(), "", 30);
    // Both outcomes end with 1, as the strategy file is missing even when the problem file is
    // good; only the output tells them apart.
    EXPECT_EQ(r.status, 1) << r.err;
    if (c.refusal.empty()) {
        // The ruled line before the message shows that the echo of the problem ran to its end.
        EXPECT_TRUE(ends_with(r.out,
                              "====================================\n"
                              "Strategy file couldn't be read!\n"))
            << r.out;
        EXPECT_NE(r.err.find("evolvo: strateg.dat: cannot be read"), std::string::npos) << r.err;
    } else {
        // Only the end is compared, since evolvo may have echoed earlier parts of the problem
        // before the fault.
        EXPECT_TRUE(ends_with(r.out, c.console)) << r.out;
        // The whole of standard error is compared, so a second message would fail the test; the
        // last line is the logged pause.
        EXPECT_EQ(r.err, "evolvo: " + c.refusal + "\n#pause 5\n");
    }
}

// --check evaluates the start values once: 0 when a value came out.
TEST_P(ProblemFileOfThreePrograms, EvolvoSimCheck) {
    const ProblemCase& c = GetParam();
    const support::Result r =
        support::run(EVOLVO_SIM, dir.path(), std::vector<std::string>{"--check"}, 30);
    if (c.refusal.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.status, 2);
        // Equality also rules out a complaint about the configuration beside the problem file.
        EXPECT_EQ(r.err, "evolvo-sim: " + c.refusal + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// One model run is too few for any fit: refused only after the problem file.
TEST_P(ProblemFileOfThreePrograms, EvolvoFit) {
    const ProblemCase& c = GetParam();
    const support::Result r = support::run(EVOLVO_FIT, dir.path(),
                                           std::vector<std::string>{"--max-evaluations", "1"}, 30);
    // Status 2 stands for both the refused file and the refused limit, so the text has to decide.
    EXPECT_EQ(r.status, 2) << r.err;
    // Searching backwards from position 0 tests for a prefix, so further lines may follow. The
    // need is one run for the start and one for each parameter: three names give 4, and even a
    // single name gives 2, more than the 1 allowed.
    if (c.refusal.empty())
        EXPECT_EQ(r.err.rfind("evolvo-fit: --max-evaluations 1 is less than the start and its "
                              "Jacobian need (" +
                                  std::to_string(c.names.size() + 1) + ")\n",
                              0),
                  0u)
            << r.err;
    else
        EXPECT_EQ(r.err, "evolvo-fit: " + c.refusal + "\n");
}

}  // namespace
