// Every mistake in a configuration is refused before the first request is
// taken: one line "evolvo-sim: FILE:LINE: what is wrong" on standard error and
// exit status 2, with the request that was already waiting left untouched.
#include "coupling/configuration.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "coupling/residuals.h"
#include "files.h"
#include "programs.h"

namespace {

const char* const problem =
    "Probe\nParameterzahl: 2\nName Start Unten Oben\nBreite 1.0 0.0 2.0\nHoehe 3.0 0.0 9.0\n";
// Both parameters appear here, one plain and one with its own format. A configuration that uses
// this template therefore meets the rule that each parameter needs a placeholder, and a case fails
// for the mistake it is about and not for an unused parameter.
const char* const good_template = "width {{Breite}}\nheight {{Hoehe:%.3e}}\n";

// One faulty configuration and the single line it must produce. The message is the complete text
// of standard error except for the final newline, which the test adds.
struct Mistake {
    const char* name;
    std::string config;
    std::map<std::string, std::string> files;  // besides conditio.dat and in.tmpl
    std::string message;
};

// GoogleTest finds this function through the namespace of Mistake, so it has to stay beside the
// type. With it a failing case is printed by its short name instead of by the contents of the
// whole struct.
void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

class CouplingConfigurationMistake : public ::testing::TestWithParam<Mistake> {};

// Builds a directory in which everything is in order except for the case's mistake, with a request
// already waiting, and runs the real program there. That way the test covers the exit status and
// the files on disk as well as the message.
TEST_P(CouplingConfigurationMistake, IsNamedWithFileAndLineBeforeAnyRequest) {
    const Mistake& m = GetParam();
    support::ScratchDir dir;
    support::write_file(dir / "conditio.dat", problem);
    support::write_file(dir / "in.tmpl", good_template);
    // Written after the two defaults so that a case can bring its own version of them:
    // placeholder_without_parameter_under_any_caption supplies a conditio.dat with another caption
    // word.
    for (const auto& [name, content] : m.files) support::write_file(dir / name, content);
    support::write_file(dir / "evolvo-sim.cfg", m.config);
    // A well-formed request whose names match the problem file. If the program did go on to take
    // it, nothing in the request itself would stop it, so a refusal can only come from the
    // configuration and the files it uses.
    support::write_file(dir / "o2s.dat",
                        "Individuum mit 2 Parametern\nBreite 1 0.1\nHoehe 3 0.3\nKennzahl 7\n"
                        "Mama 0\nPapa 0\nAlter 0\n");
    // The empty message file is what marks the request as waiting; its data is already in place by
    // then. The test looks for this file again after the run to see whether the request was taken.
    support::write_file(dir / "o2s.msg", "");

    const support::Result r = support::run(EVOLVO_SIM_PROGRAM, dir.path(), "", 20);

    EXPECT_EQ(r.status, 2);
    // The comparison is with the whole of standard error, so a second message or a warning beside
    // the expected line also fails the case.
    EXPECT_EQ(r.err, m.message + "\n");
    // Three traces show how far the program got: the message file would be gone if the request had
    // been taken, s2o.dat would hold an answer, and evolvo-sim.csv is the log under its default
    // name. None of this may have happened when the configuration is refused.
    EXPECT_TRUE(support::exists(dir / "o2s.msg")) << "the request was taken";
    EXPECT_FALSE(support::exists(dir / "s2o.dat"));
    EXPECT_FALSE(support::exists(dir / "evolvo-sim.csv"));
}

const char* const run_cat = "template in.tmpl\ncommand cat in.tmpl\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CouplingConfigurationMistake,
    ::testing::Values(
        Mistake{"stderr_outside",
                "template in.tmpl\ncommand cat in.tmpl\nvalue stdout line 1 word 2\nstderr "
                "../err.txt\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:4: the standard error file \"../err.txt\" leaves the "
                "evaluation directory (allow it with \"allow_outside yes\")"},
        Mistake{"stderr_into_stdout",
                "template in.tmpl\ncommand cat in.tmpl\nstderr evolvo-sim.stdout\nvalue stdout "
                "line 1 word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: standard error cannot share evolvo-sim.stdout; "
                "write \"2>&1\" in the command"},
        Mistake{"stderr_twice",
                "template in.tmpl\ncommand cat in.tmpl\nstderr terminal\nstderr e.txt\nvalue "
                "stdout line 1 word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:4: \"stderr\" is given twice"},
        Mistake{"unknown_key",
                "template in.tmpl\ncomand cat in.tmpl\nvalue stdout line 1 word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:2: unknown key \"comand\""},
        Mistake{
            "missing_template",
            "template nowhere.tmpl\ncommand true\nvalue stdout line 1 word 2\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:1: the template nowhere.tmpl cannot be read: No such file "
            "or directory"},
        Mistake{"placeholder_without_parameter",
                "template other.tmpl\ncommand cat other.tmpl {{Breite}} {{Hoehe}}\nvalue stdout "
                "line 1 word 1\n",
                {{"other.tmpl", "a\nb {{Tiefe}}\n"}},
                "evolvo-sim: other.tmpl:2: the placeholder {{Tiefe}} names no parameter of "
                "conditio.dat"},
        Mistake{"placeholder_in_command_without_parameter",
                "template in.tmpl\ncommand cat in.tmpl {{Laenge}}\nvalue stdout line 1 word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:2: the placeholder {{Laenge}} names no parameter of "
                "conditio.dat"},
        Mistake{
            "parameter_never_used",
            "command echo {{Breite}}\nvalue stdout line 1 word 1\n",
            {},
            "evolvo-sim: conditio.dat:5: the parameter Hoehe has no placeholder in any template "
            "nor in the command"},
        Mistake{"bad_regular_expression",
                "template in.tmpl\ncommand cat in.tmpl\nvalue stdout regex width ([0-9\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: bad regular expression \"width ([0-9\": missing ]: "
                "[0-9"},
        Mistake{"regular_expression_without_group",
                "template in.tmpl\ncommand cat in.tmpl\nvalue stdout regex width [0-9]+\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: the regular expression \"width [0-9]+\" has no "
                "group for "
                "the number"},
        Mistake{"no_value_rule",
                "template in.tmpl\ncommand cat in.tmpl\n# no value yet\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:4: no value rule: add a \"value\", \"observation\" or "
                "\"series\" line"},
        Mistake{"no_command",
                "template in.tmpl\nvalue stdout line 1 word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: no \"command\" line"},
        Mistake{
            "prior_of_no_parameter",
            std::string(run_cat) + "observation w 1 1 stdout line 1 word 2\nprior Tiefe 1 0.1\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:4: the prior names \"Tiefe\", which is no parameter"},
        Mistake{
            "prior_given_twice",
            std::string(run_cat) +
                "observation w 1 1 stdout line 1 word 2\nprior Hoehe 1 0.1\nprior Hoehe 2 0.1\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:5: a second \"prior\" for \"Hoehe\" (the first is line "
            "4)"},
        Mistake{"prior_without_its_standard_error",
                std::string(run_cat) + "observation w 1 1 stdout line 1 word 2\nprior Hoehe 1\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:4: \"prior\" takes 3 values, found 2"},
        Mistake{"prior_standard_error_zero",
                std::string(run_cat) + "observation w 1 1 stdout line 1 word 2\nprior Hoehe 1 0\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:4: the standard error \"0\" is not positive"},
        Mistake{"prior_standard_error_negative",
                std::string(run_cat) + "observation w 1 1 stdout line 1 word 2\nprior Hoehe 1 -2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:4: \"-2\" is negative"},
        Mistake{
            "prior_standard_error_infinite",
            std::string(run_cat) + "observation w 1 1 stdout line 1 word 2\nprior Hoehe 1 inf\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:4: \"inf\" is not a number"},
        Mistake{
            "prior_standard_error_nan",
            std::string(run_cat) + "observation w 1 1 stdout line 1 word 2\nprior Hoehe 1 nan\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:4: \"nan\" is not a number"},
        Mistake{"prior_value_beyond_every_number",
                std::string(run_cat) +
                    "observation w 1 1 stdout line 1 word 2\nprior Hoehe 1e999 0.1\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:4: \"1e999\" is not a number"},
        Mistake{"prior_with_a_value_rule",
                std::string(run_cat) + "prior Hoehe 1 0.1\nvalue stdout line 1 word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: a \"prior\" adds a residual to \"series\" and "
                "\"observation\" rules, and a \"value\" rule has none"},
        Mistake{"second_series_beside_observations",
                std::string(run_cat) +
                    "series t.txt 1 2 measured m.dat 1 2\nobservation w 1 1 stdout line 1 word "
                    "2\nseries t.txt 1 3 measured m.dat 1 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:5: a second \"series\" line"},
        Mistake{"two_kinds_of_value_rule",
                "template in.tmpl\ncommand cat in.tmpl\nvalue stdout line 1 word 2\n"
                "observation w 1 1 stdout line 1 word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:4: a second kind of value rule: use \"value\", "
                "\"observation\" or \"series\", one kind only"},
        Mistake{
            "output_leaving_the_directory",
            "template in.tmpl\ncommand cat in.tmpl\noutput ../result.txt\nvalue stdout line 1 word "
            "2\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:3: the output file \"../result.txt\" leaves the evaluation "
            "directory (allow it with \"allow_outside yes\")"},
        Mistake{
            "absolute_template_target",
            "template in.tmpl /tmp/in.txt\ncommand cat /tmp/in.txt\nvalue stdout line 1 word 2\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:1: the template target \"/tmp/in.txt\" leaves the "
            "evaluation directory (allow it with \"allow_outside yes\")"},
        Mistake{"value_file_leaving_the_directory",
                "template in.tmpl\ncommand cat in.tmpl\nvalue sub/../../x.txt line 1 word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: the output file \"sub/../../x.txt\" leaves the "
                "evaluation directory (allow it with \"allow_outside yes\")"},
        Mistake{"integer_format",
                "template f.tmpl\ncommand cat f.tmpl\nvalue stdout line 1 word 2\n",
                {{"f.tmpl", "{{Breite}}\n{{Hoehe:%d}}\n"}},
                "evolvo-sim: f.tmpl:2: the format \"%d\" has a conversion other than one of %e %f "
                "%g %a"},
        Mistake{
            "two_conversions",
            "template f.tmpl\ncommand cat f.tmpl\nvalue stdout line 1 word 2\n",
            {{"f.tmpl", "{{Breite:%g %g}} {{Hoehe}}\n"}},
            "evolvo-sim: f.tmpl:1: the format \"%g %g\" must have exactly one conversion such as "
            "%.6e"},
        Mistake{"unclosed_placeholder",
                "template f.tmpl\ncommand cat f.tmpl\nvalue stdout line 1 word 2\n",
                {{"f.tmpl", "x\n{{Breite} {{Hoehe}}\n"}},
                "evolvo-sim: f.tmpl:2: the placeholder {{Breite} {{Hoehe}} names no parameter"},
        Mistake{
            "placeholder_open_to_the_line_end",
            "template f.tmpl\ncommand cat f.tmpl\nvalue stdout line 1 word 2\n",
            {{"f.tmpl", "{{Hoehe}}\n{{Breite\n}}\n"}},
            "evolvo-sim: f.tmpl:2: the placeholder \"{{Breite\" is not closed by }} on its line"},
        Mistake{"measured_data_missing",
                "template in.tmpl\ncommand cat in.tmpl\nseries t.txt 1 2 measured none.dat 1 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: the measured data none.dat cannot be read"},
        Mistake{
            "measured_data_without_points",
            "template in.tmpl\ncommand cat in.tmpl\nseries t.txt 1 2 measured m.dat 1 3\n",
            {{"m.dat", "# f gain\n1 2\n3 4\n"}},
            "evolvo-sim: evolvo-sim.cfg:3: the measured data m.dat holds no points in columns 1 "
            "and 3"},
        Mistake{
            "time_limit_not_a_number",
            "template in.tmpl\ncommand cat in.tmpl\ntime_limit soon\nvalue stdout line 1 word 2\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:3: \"soon\" is not a number"},
        Mistake{
            "negative_time_limit",
            "template in.tmpl\ncommand cat in.tmpl\ntime_limit -1\nvalue stdout line 1 word 2\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:3: \"-1\" is negative"},
        Mistake{"word_number_zero",
                "template in.tmpl\ncommand cat in.tmpl\nvalue stdout line 1 word 0\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: \"0\" is not a whole number from 1"},
        Mistake{
            "case_mode_unknown",
            "template in.tmpl\ncommand cat in.tmpl\ncase_mode move\nvalue stdout line 1 word 2\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:3: \"case_mode\" is copy or link, not \"move\""},
        Mistake{
            "case_dir_missing",
            "template in.tmpl\ncommand cat in.tmpl\ncase_dir nocase\nvalue stdout line 1 word 2\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:3: the case directory nocase is not a directory"},
        Mistake{"key_given_twice",
                "template in.tmpl\ncommand cat in.tmpl\ncommand cat in.tmpl\nvalue stdout line 1 "
                "word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: \"command\" is given twice"},
        Mistake{"keep_directories_not_yes_or_no",
                "template in.tmpl\ncommand cat in.tmpl\nkeep_directories 1\nvalue stdout line 1 "
                "word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: \"keep_directories\" is yes or no, not \"1\""},
        Mistake{"keep_best_without_series",
                "template in.tmpl\ncommand cat in.tmpl\nkeep_best yes\nvalue stdout line 1 "
                "word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: \"keep_best\" keeps the simulated table of a "
                "\"series\" rule, and there is none"},
        Mistake{"observation_weight_negative",
                "template in.tmpl\ncommand cat in.tmpl\nobservation w 1 -2 stdout line 1 word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: \"-2\" is negative"},
        // The caption word is never compared, as evolvo never does.
        Mistake{"placeholder_without_parameter_under_any_caption",
                "template f.tmpl\ncommand cat f.tmpl\nvalue stdout line 1 word 2\n",
                {{"conditio.dat",
                  "Probe\nParameters: 2\nName Start Unten Oben\nBreite 1.0 0.0 2.0\n"
                  "Hoehe 3.0 0.0 9.0\n"},
                 {"f.tmpl", "{{Breit}} {{Hoehe}}\n"}},
                "evolvo-sim: f.tmpl:1: the placeholder {{Breit}} names no parameter of "
                "conditio.dat"},
        Mistake{"problem_file_missing",
                "template in.tmpl\ncommand cat in.tmpl\nvalue stdout line 1 word 2\n"
                "problem_file nonexist.dat\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:4: the problem file nonexist.dat cannot be read: No "
                "such file or directory"},
        Mistake{"format_width_beyond_64",
                "template f.tmpl\ncommand cat f.tmpl\nvalue stdout line 1 word 2\n",
                {{"f.tmpl", "{{Breite}}\n{{Hoehe:%99999999999e}}\n"}},
                "evolvo-sim: f.tmpl:2: the format \"%99999999999e\" has a width beyond 64"},
        Mistake{"format_precision_beyond_64",
                "template f.tmpl\ncommand cat f.tmpl\nvalue stdout line 1 word 2\n",
                {{"f.tmpl", "{{Breite:%64.64f}}\n{{Hoehe:%.2000000000f}}\n"}},
                "evolvo-sim: f.tmpl:2: the format \"%.2000000000f\" has a precision beyond 64"},
        Mistake{
            "format_width_beyond_64_in_the_command",
            "template in.tmpl\ncommand cat in.tmpl {{Breite:%-65g}}\nvalue stdout line 1 word 2\n",
            {},
            "evolvo-sim: evolvo-sim.cfg:2: the format \"%-65g\" has a width beyond 64"},
        Mistake{"configuration_line_too_long",
                "template in.tmpl\n#" + std::string(65536, 'x') + "\ncommand cat in.tmpl\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:2: the line is longer than 65536 bytes"},
        Mistake{"unclosed_placeholder_on_a_huge_line",
                "template f.tmpl\ncommand cat f.tmpl\nvalue stdout line 1 word 2\n",
                {{"f.tmpl", "{{Breite}} {{Hoehe" + std::string(1'000'000, 'y') + "\n"}},
                "evolvo-sim: f.tmpl:1: the placeholder \"{{Hoehe" + std::string(33, 'y') +
                    "...\" is not closed by }} on its line"},
        Mistake{"value_word_quoted_short",
                "template in.tmpl\ncommand cat in.tmpl\nvalue stdout line " +
                    std::string(100, '9') + " word 2\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: \"9999999999999999999999999999999999999999...\" is "
                "not a whole number from 1"},
        // RE2 takes no back-references, which could not match in linear time.
        Mistake{"back_reference",
                "template in.tmpl\ncommand cat in.tmpl\nvalue stdout regex (a)\\1 (\\S+)\n",
                {},
                "evolvo-sim: evolvo-sim.cfg:3: bad regular expression \"(a)\\1 (\\S+)\": invalid "
                "escape sequence: \\1"}),
    [](const ::testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

// The same checks with the names of the first request, where no problem file
// tells them before.
TEST(CouplingConfigurationRequest, NamesUnknownToThePlaceholdersEndTheRunAtTheFirstRequest) {
    // No conditio.dat is written here, so the program cannot know the parameter names until it
    // reads a request. The check of the placeholders then has to wait for that first request.
    support::ScratchDir dir;
    support::write_file(dir / "in.tmpl", good_template);
    support::write_file(dir / "evolvo-sim.cfg",
                        std::string(run_cat) + "value stdout line 1 word 2\n");
    support::write_file(dir / "o2s.dat",
                        "Individuum mit 2 Parametern\nBreite 1 0.1\nTiefe 3 0.3\nKennzahl 7\n"
                        "Mama 0\nPapa 0\nAlter 0\n");
    support::write_file(dir / "o2s.msg", "");

    const support::Result r = support::run(EVOLVO_SIM_PROGRAM, dir.path(), "", 20);

    EXPECT_EQ(r.status, 2);
    // The message names ./o2s.dat instead of conditio.dat, because it points to the file the names
    // were taken from.
    EXPECT_EQ(r.err,
              "evolvo-sim: in.tmpl:2: the placeholder {{Hoehe}} names no parameter of ./o2s.dat\n");
    // The run ends with status 2 and without an answer file, so the mistake is not passed off as
    // the result of an evaluation.
    EXPECT_FALSE(support::exists(dir / "s2o.dat"));
}

// The directory stays empty and the configuration is named on the command line, so the message has
// to carry the name as given. There is no line number in it, since no line was ever read.
TEST(CouplingConfigurationFile, AMissingConfigurationIsNamed) {
    support::ScratchDir dir;
    const support::Result r = support::run(EVOLVO_SIM_PROGRAM, dir.path(), "other.cfg", 20);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "evolvo-sim: other.cfg: cannot be read: No such file or directory\n");
}

// What the reader makes of a good file: defaults, the paths it allows, the
// rest of a line taken whole.
TEST(CouplingConfigurationParse, ReadsEveryKey) {
    using evolvo::coupling::parse_configuration;
    const auto c = parse_configuration(
        "# a comment\n"
        "  command  ./model --in input.txt   # not a comment\n"
        "template a.tmpl\n"
        "template sub/b.tmpl ../b.txt\n"
        "output out.txt\n"
        "observation peak 2.5 4 out.txt regex ^peak=(\\S+) #x\n"
        "observation width -1 0.5 stdout line 3 word 2\n"
        "time_limit 2.5\npatience 0\nwork_dir w\ncase_dir c\ncase_mode link\nkeep_directories yes\n"
        "log l.csv\ntransfer_dir t/\nallow_outside yes\nproblem_file p.dat\n",
        "x.cfg");
    // Blanks before the command are dropped, but a # after it stays: only a line that starts with
    // # is a comment. Cutting at the # would damage shell commands that contain one.
    EXPECT_EQ(c.command, "./model --in input.txt   # not a comment");
    EXPECT_EQ(c.command_line, 2);
    ASSERT_EQ(c.templates.size(), 2u);
    // A template line with one name uses it for both source and target; a second name, as in the
    // next template, sets the target apart.
    EXPECT_EQ(c.templates[0].target, "a.tmpl");
    EXPECT_EQ(c.templates[1].source, "sub/b.tmpl");
    EXPECT_EQ(c.templates[1].target, "../b.txt");
    ASSERT_EQ(c.observations.size(), 2u);
    // The pattern is the rest of the line, blanks and " #x" included, so a regular expression can
    // contain either without quoting.
    EXPECT_EQ(c.observations[0].where.pattern, "^peak=(\\S+) #x");
    EXPECT_EQ(c.observations[0].target, 2.5);
    EXPECT_EQ(c.observations[0].weight, 4);
    // An empty source stands for the command's standard output, and a file source keeps its name.
    // Code that reads the value has to make this distinction before it opens a file.
    EXPECT_EQ(c.observations[1].where.source, "");
    EXPECT_EQ(c.observations[1].where.line, 3);
    EXPECT_EQ(c.observations[1].where.word, 2);
    EXPECT_EQ(c.time_limit, 2.5);
    // A zero that is written out must replace the default of 600 and not be mistaken for a key
    // that was left out.
    EXPECT_EQ(c.patience, 0);
    EXPECT_EQ(c.work_dir, "w");
    // The word link becomes a true flag; the only other word accepted for case_mode is copy.
    EXPECT_TRUE(c.link_case);
    EXPECT_TRUE(c.keep_directories);
    EXPECT_EQ(c.log, "l.csv");
    EXPECT_EQ(c.transfer_dir, "t/");
    EXPECT_EQ(c.problem_file, "p.dat");
}

TEST(CouplingConfigurationParse, DefaultsWhereNothingIsSaid) {
    // The shortest configuration that is accepted: a command and one value rule. What the checks
    // below find therefore comes from the defaults alone.
    const auto c =
        evolvo::coupling::parse_configuration("command m\nvalue o.txt line 2 word 1\n", "x");
    EXPECT_EQ(c.work_dir, "evolvo-sim.work");
    EXPECT_EQ(c.log, "evolvo-sim.csv");
    EXPECT_EQ(c.transfer_dir, "");
    EXPECT_EQ(c.time_limit, 0);
    // These defaults are relied on elsewhere: the cases above use conditio.dat without naming it,
    // and they look for evolvo-sim.csv to see that no log was begun. A changed default needs those
    // tests changed with it.
    EXPECT_EQ(c.patience, 600);
    EXPECT_FALSE(c.allow_outside);
    EXPECT_FALSE(c.keep_directories);
    EXPECT_FALSE(c.keep_best);
    EXPECT_EQ(c.problem_file, "conditio.dat");
}

TEST(CouplingConfigurationParse, KeepBestWithASeries) {
    // The counterpart of keep_best_without_series: the same key is accepted once a series names
    // the table, here out/t.txt, that can be kept.
    const auto c = evolvo::coupling::parse_configuration(
        "command m\nseries out/t.txt 1 2 measured m.dat 1 3\nkeep_best yes\n", "x");
    EXPECT_TRUE(c.keep_best);
}

TEST(CouplingConfigurationParse, PathsLeavingTheDirectory) {
    using evolvo::coupling::leaves_directory;
    // The decision is made on the text of the path alone, and none of these paths has to exist. An
    // absolute path counts as leaving wherever it points.
    EXPECT_TRUE(leaves_directory("/etc/passwd"));
    EXPECT_TRUE(leaves_directory(".."));
    // One step down and two up ends above the start, so a check of the first component only would
    // miss it.
    EXPECT_TRUE(leaves_directory("a/../../b"));
    EXPECT_TRUE(leaves_directory("a/.."));  // counted as leaving: no ".." is needed inside
    // Two dots inside a name are harmless. The path has to be compared component by component,
    // because a plain search for ".." would refuse b..c.
    EXPECT_FALSE(leaves_directory("a/b..c/d"));
    EXPECT_FALSE(leaves_directory("./out.txt"));
}

}  // namespace

namespace {

// Standard errors: a sigma column after the measured columns, "sigma S" in
// place of an observation's weight; either is optional, so that the keys
// without it read as before.
TEST(CouplingConfigurationParse, StandardErrorsOfSeriesAndObservations) {
    using evolvo::coupling::parse_configuration;
    // The optional sigma column is counted like the other columns of the measured file. Here x is
    // column 1, y column 3 and the standard error column 4.
    const auto s =
        parse_configuration("command m\nseries t.txt 1 2 measured m.dat 1 3 sigma 4\n", "x");
    EXPECT_EQ(s.series.measured_y, 3);
    EXPECT_EQ(s.series.measured_sigma, 4);
    EXPECT_TRUE(evolvo::coupling::errors_given(s));
    const auto plain = parse_configuration("command m\nseries t.txt 1 2 measured m.dat 1 3\n", "x");
    // Columns are numbered from 1, and "sigma 0" is refused further down, so 0 is free to mean
    // that no error column was given.
    EXPECT_EQ(plain.series.measured_sigma, 0);
    EXPECT_FALSE(evolvo::coupling::errors_given(plain));

    // The two observations are chosen to end with the same weight by different ways: the first
    // states a standard error, the second a weight. Only the sigma field tells them apart
    // afterwards.
    const auto o = parse_configuration(
        "command m\nobservation a 3 sigma 0.5 stdout line 1 word 2\n"
        "observation b 1 4 out.txt regex ^b (\\S+)\n",
        "x");
    ASSERT_EQ(o.observations.size(), 2u);
    EXPECT_EQ(o.observations[0].sigma, 0.5);
    // The weight follows from the standard error as one over its square: 1 / (0.5 * 0.5) = 4. A
    // smaller error thus gives the observation more influence.
    EXPECT_EQ(o.observations[0].weight, 4);
    EXPECT_EQ(o.observations[0].where.word, 2);
    // A zero marks an observation given with a plain weight. It cannot be confused with a stated
    // error, since an error of 0 is refused as not positive.
    EXPECT_EQ(o.observations[1].sigma, 0);
    EXPECT_EQ(o.observations[1].weight, 4);
    // Only where every residual has its error are the errors the user's.
    EXPECT_FALSE(evolvo::coupling::errors_given(o));

    // The message here is only a characteristic part of the full text, so the file and line in
    // front of it need not be repeated in each row.
    struct Refused {
        const char* text;
        const char* message;
    };
    // The first three rows concern the column of a series: zero, missing, and introduced by the
    // wrong word. The others concern the error of an observation: zero, negative, not a number,
    // and finally a valid error whose rule stops after the source.
    for (const Refused& r : {
             Refused{"series t.txt 1 2 measured m.dat 1 3 sigma 0", "\"0\" is not a whole number"},
             Refused{"series t.txt 1 2 measured m.dat 1 3 sigma", "[sigma COLUMN]"},
             Refused{"series t.txt 1 2 measured m.dat 1 3 sd 4", "[sigma COLUMN]"},
             Refused{"observation a 3 sigma 0 stdout line 1 word 2", "is not positive"},
             Refused{"observation a 3 sigma -1 stdout line 1 word 2", "\"-1\" is negative"},
             Refused{"observation a 3 sigma x stdout line 1 word 2", "\"x\" is not a number"},
             Refused{"observation a 3 sigma 1 stdout", "wants SOURCE regex"},
         }) {
        // Reaching the line after the call means that the faulty text was accepted. ADD_FAILURE
        // records this without leaving the loop, so the remaining rows are still tried. An
        // exception of another type is not caught here and fails the test as a whole.
        try {
            parse_configuration(std::string("command m\n") + r.text + "\n", "x");
            ADD_FAILURE() << r.text;
        } catch (const evolvo::coupling::ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace

namespace {

// A series and observations in one configuration, in either order, with
// priors: the errors count as the user's only where the series and every
// observation give theirs (a prior always has its own).
TEST(CouplingConfigurationParse, ASeriesObservationsAndPriorsStandTogether) {
    using evolvo::coupling::parse_configuration;
    using evolvo::coupling::Rule;
    // Both rules state their errors, the series by column 3 and the observation by 0.5, so that
    // the joint configuration counts as fully specified. The later checks take this away from one
    // side at a time.
    const char* const series = "series t.txt 1 2 measured m.dat 1 2 sigma 3\n";
    const char* const observation = "observation a 3 sigma 0.5 stdout line 1 word 2\n";
    // Both orders are parsed, because the second rule must add to the first and neither replace it
    // nor be taken for a second kind, as a value rule would be.
    for (const std::string& rules :
         {std::string(series) + observation, std::string(observation) + series}) {
        const auto c = parse_configuration("command m\n" + rules + "prior Breite -1.5 0.25\n", "x");
        EXPECT_EQ(c.rule, Rule::both);
        EXPECT_TRUE(c.has_series());
        EXPECT_EQ(c.series.measured_sigma, 3);
        ASSERT_EQ(c.observations.size(), 1u);
        ASSERT_EQ(c.priors.size(), 1u);
        EXPECT_EQ(c.priors[0].name, "Breite");
        // The value of a prior may be negative, as a parameter can be; only its standard error has
        // to be positive.
        EXPECT_EQ(c.priors[0].value, -1.5);
        EXPECT_EQ(c.priors[0].sigma, 0.25);
        EXPECT_EQ(c.priors[0].config_line, 4);
        EXPECT_TRUE(evolvo::coupling::errors_given(c));
    }
    // The series still has its errors, but the observation now has a bare weight of 1. That is the
    // same number an error of 1 would give, yet it is no stated error, and one such rule is enough
    // to make the answer false.
    const auto weighted = parse_configuration(
        std::string("command m\n") + series + "observation a 3 1 stdout line 1 word 2\n", "x");
    EXPECT_FALSE(evolvo::coupling::errors_given(weighted));
    // The reverse: the observation states its error and the series has no sigma column. Testing
    // both sides shows that errors_given looks at each rule and not only at the first.
    const auto plain = parse_configuration(
        std::string("command m\nseries t.txt 1 2 measured m.dat 1 2\n") + observation, "x");
    EXPECT_FALSE(evolvo::coupling::errors_given(plain));
    // Without an observation the same series line gives Rule::series, so Rule::both is kept for
    // configurations that really hold the two kinds.
    EXPECT_EQ(parse_configuration(std::string("command m\n") + series, "x").rule, Rule::series);
}

}  // namespace
