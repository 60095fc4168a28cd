// The binaries run as a caller would run them, in a scratch directory. Runs
// that are expected to fail use the build whose pauses are only logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "programs.h"

namespace {

// The file's content, or nothing when there is no such file.
std::optional<std::string> content_of(const support::ScratchDir& dir, const std::string& name) {
    // Keeps an absent file apart from an empty one, which reads as "".
    if (!support::exists(dir / name)) return std::nullopt;
    return support::read_file(dir / name);
}

support::Result run_in(const support::ScratchDir& dir, const std::string& program,
                       const std::vector<std::string>& arguments) {
    return support::run(program, dir.path(), arguments, 30);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline ends at each newline, so a final one adds no empty line: "a\nb\n" gives two lines
    // and "" gives none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// n pairs "k y" where only the first 99 have y = 1, so any point read beyond
// them would show in the mean.
std::string pairs(int n) {
    std::string text;
    // pairs(150) has y = 10 from k = 99 on; with amplitude 0, one such point read would lift the
    // sum of squares from 99 to 199.
    for (int k = 0; k < n; ++k) text += std::to_string(k) + (k < 99 ? " 1\n" : " 10\n");
    return text;
}

const std::string Example_data = "0 0.3\n1 2.1\n2 0.2\n";
// With A = 2, M = 1, s = 0.5 the curve at x = 0 is 2 exp(-2) = 0.270671; 0.3 misses it by
// 0.029329, squared 0.000860. The points at 1 and 2 add 0.01 and about 0.004994, and 0.015855 / 3
// gives the 0.005285 of the result.
const std::vector<std::string> Example_lines = {
    "0: 0.000000 0.300000 | 0.270671 ==> Qsum = 0.000860",
    "1: 1.000000 2.100000 | 2.000000 ==> Qsum = 0.010860",
    "2: 2.000000 0.200000 | 0.270671 ==> Qsum = 0.015855",
};
const std::string Example_output = "Mittlerer quadrat. Fehler: 0.005285\n";

struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::optional<std::string> data;    // points.dat; none: no such file
    std::optional<std::string> before;  // mean.erg before the run; none: absent
    bool output_is_dir;                 // mean.erg is a directory
    bool fails;                         // expects the logged pause and status 255
    int points;                         // console lines of data points
    std::vector<std::string> samples;   // console lines expected, in this order
    std::string ending;                 // how the console output ends
    std::optional<std::string> output;  // mean.erg afterwards; none: absent
};

// Arguments without the program name, in the order data file, amplitude, centre, width, output
// file; the file names are relative, so the program must run in the scratch directory.
std::vector<std::string> with(const std::string& A, const std::string& M, const std::string& s) {
    return {"points.dat", A, M, s, "mean.erg"};
}

const char* const No_pairs = "Messdatenfile enthaelt keine vollstaendigen Messdaten!!\n";
const char* const Wrong_count = "Falsche Anzahl von Parametern!!\n";

// Stands after the strings it copies, since globals of one file are initialized in order and an
// earlier table would copy them before they exist. The rows with 98, 99 and 150 pairs surround the
// limit of 99 points. In WordInTheDataLeavesZeroPointsUpTo99 the word ends the reading after x =
// 1, leaving y = 0 there and 97 points at 0 0: about 4.00086 + 97 * 0.073263 = 11.107, over 99
// points 0.1122. OutputCannotBeCreated fails only after the three points and the result are
// printed.
const std::vector<Case> Cases = {
    {"WorkedExample", with("2", "1", "0.5"), Example_data, std::nullopt, false, false, 3,
     Example_lines, "Ergebnis: 0.005285\n", Example_output},
    {"SeventhNumberIsDropped", with("2", "1", "0.5"), "0 0.3 1 2.1 2 0.2 5\n", std::nullopt, false,
     false, 3, Example_lines, "Ergebnis: 0.005285\n", Example_output},
    {"NinetyEightPairs",
     with("0", "0", "1"),
     pairs(98),
     std::nullopt,
     false,
     false,
     98,
     {"0: 0.000000 1.000000 | 0.000000 ==> Qsum = 1.000000",
      "97: 97.000000 1.000000 | 0.000000 ==> Qsum = 98.000000"},
     "Ergebnis: 1.000000\n",
     "Mittlerer quadrat. Fehler: 1.000000\n"},
    {"NinetyNinePairs",
     with("0", "0", "1"),
     pairs(99),
     std::nullopt,
     false,
     false,
     99,
     {"98: 98.000000 1.000000 | 0.000000 ==> Qsum = 99.000000"},
     "Ergebnis: 1.000000\n",
     "Mittlerer quadrat. Fehler: 1.000000\n"},
    {"HundredFiftyPairsGiveTheFirst99",
     with("0", "0", "1"),
     pairs(150),
     std::nullopt,
     false,
     false,
     99,
     {"98: 98.000000 1.000000 | 0.000000 ==> Qsum = 99.000000"},
     "Ergebnis: 1.000000\n",
     "Mittlerer quadrat. Fehler: 1.000000\n"},
    {"WordInTheDataLeavesZeroPointsUpTo99",
     with("2", "1", "0.5"),
     "0 0.3\n1 abc 2 0.2\n",
     std::nullopt,
     false,
     false,
     99,
     {"0: 0.000000 0.300000 | 0.270671 ==> Qsum = 0.000860",
      "1: 1.000000 0.000000 | 2.000000 ==> Qsum = 4.000860",
      "2: 0.000000 0.000000 | 0.270671 ==> Qsum = 4.074123",
      "98: 0.000000 0.000000 | 0.270671 ==> Qsum = 11.107321"},
     "Ergebnis: 0.112195\n",
     "Mittlerer quadrat. Fehler: 0.112195\n"},
    {"AmplitudeNotANumberGivesZero",
     with("abc", "1", "0.5"),
     Example_data,
     std::nullopt,
     false,
     false,
     3,
     {"0: 0.000000 0.300000 | 0.000000 ==> Qsum = 0.090000",
      "1: 1.000000 2.100000 | 0.000000 ==> Qsum = 4.500000",
      "2: 2.000000 0.200000 | 0.000000 ==> Qsum = 4.539999"},
     "Ergebnis: 1.513333\n",
     "Mittlerer quadrat. Fehler: 1.513333\n"},
    {"ZeroWidthGivesThePeak",
     with("2", "1", "0"),
     Example_data,
     std::nullopt,
     false,
     false,
     3,
     {"0: 0.000000 0.300000 | 0.000000 ==> Qsum = 0.090000",
      "1: 1.000000 2.100000 | 2.000000 ==> Qsum = 0.100000",
      "2: 2.000000 0.200000 | 0.000000 ==> Qsum = 0.140000"},
     "Ergebnis: 0.046667\n",
     "Mittlerer quadrat. Fehler: 0.046667\n"},
    {"FourArguments",
     {"points.dat", "2", "1", "0.5"},
     Example_data,
     std::nullopt,
     false,
     true,
     0,
     {},
     Wrong_count,
     std::nullopt},
    {"SixArguments",
     {"points.dat", "2", "1", "0.5", "mean.erg", "more"},
     Example_data,
     std::nullopt,
     false,
     true,
     0,
     {},
     Wrong_count,
     std::nullopt},
    {"DataFileMissing",
     with("2", "1", "0.5"),
     std::nullopt,
     std::nullopt,
     false,
     true,
     0,
     {},
     "Messdatenfile konnte nicht gelesen werden!!\n",
     std::nullopt},
    {"EmptyDataFile",
     with("2", "1", "0.5"),
     "",
     std::nullopt,
     false,
     true,
     0,
     {},
     No_pairs,
     std::nullopt},
    {"LoneXLeavesEarlierOutput",
     with("2", "1", "0.5"),
     "7\n",
     "old\n",
     false,
     true,
     0,
     {},
     No_pairs,
     "old\n"},
    {"OutputCannotBeCreated", with("2", "1", "0.5"), Example_data, std::nullopt, true, true, 3,
     Example_lines, "Ergebnis: 0.005285\nErgebnisfile konnte nicht geschrieben werden!!\n",
     std::nullopt},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// failures then show the name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PeakprobeProgram : public ::testing::TestWithParam<Case> {
protected:
    // googletest builds a new fixture for each case, so no case sees another's files.
    support::ScratchDir dir;
};

// Compares the number of lines, the exact ending and the samples; with the count fixed, an extra
// line is caught even though only some lines are listed.
void check_console(const Case& c, const std::string& console) {
    EXPECT_EQ(lines_of(console).size(), c.points + lines_of(c.ending).size()) << console;
    // Must stop here on shorter output: the subtraction below is unsigned and would wrap, and
    // substr would throw. The ASSERT leaves this function only, so the caller's checks still run.
    ASSERT_GE(console.size(), c.ending.size());
    EXPECT_EQ(console.substr(console.size() - c.ending.size()), c.ending);
    const auto shown = lines_of(console);
    auto found = shown.begin();
    for (const auto& line : c.samples) {
        // The search goes on from the last hit, which enforces the order; after a miss it stays at
        // the end, so later samples are reported too.
        found = std::find(found, shown.end(), line);
        EXPECT_NE(found, shown.end()) << "missing or out of order: " << line;
    }
}

TEST_P(PeakprobeProgram, RunsAsTheCaseSays) {
    const Case& c = GetParam();
    // No value means the file is not created at all, while "" makes an empty one.
    if (c.data) support::write_file(dir / "points.dat", *c.data);
    if (c.before) support::write_file(dir / "mean.erg", *c.before);
    if (c.output_is_dir) std::filesystem::create_directory(dir / "mean.erg");

    // The cases expected to fail are the ones that pause, so they get the build that logs the
    // pause; the others run the normal program.
    const support::Result result =
        run_in(dir, c.fails ? PEAKPROBE_PAUSELOG : PEAKPROBE_PROGRAM, c.arguments);

    check_console(c, result.out);
    EXPECT_EQ(result.err, c.fails ? "#pause 5\n" : "");
    // The run's -1 arrives as 255, since an exit status keeps its low 8 bits.
    EXPECT_EQ(result.status, c.fails ? 255 : 0);
    // A directory cannot be read back as text; the check is that the failed run left it in place.
    if (c.output_is_dir) {
        EXPECT_TRUE(std::filesystem::is_directory(dir / "mean.erg"));
    } else {
        EXPECT_EQ(content_of(dir, "mean.erg"), c.output);
    }
}

// googletest accepts letters, digits and underscores in these names, and they must be unique.
INSTANTIATE_TEST_SUITE_P(Table, PeakprobeProgram, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return info.param.name; });

TEST(PeakprobeProgram, SecondRunReplacesTheWholeOutput) {
    support::ScratchDir dir;
    support::write_file(dir / "points.dat", Example_data);
    // Longer than the result, so a tail would remain if the file were not cut to zero length
    // first.
    support::write_file(dir / "mean.erg", "a much longer earlier content\nover two lines\n");

    EXPECT_EQ(run_in(dir, PEAKPROBE_PROGRAM, with("2", "1", "0.5")).status, 0);
    EXPECT_EQ(content_of(dir, "mean.erg"), Example_output);
    EXPECT_EQ(run_in(dir, PEAKPROBE_PROGRAM, with("abc", "1", "0.5")).status, 0);
    EXPECT_EQ(content_of(dir, "mean.erg"), "Mittlerer quadrat. Fehler: 1.513333\n");
}

// --help and --version stand alone; every other command line, one that only
// looks like an option included, is read as the five arguments it always was.
struct CommandLineCase {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    std::string out_start;  // how standard output begins
    std::string err;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class PeakprobeCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

const char* const Unreadable = "Messdatenfile konnte nicht gelesen werden!!\n";

// Counting decides: one argument that is not exactly --help or --version, or two, is a wrong
// count, while --version as the first of five is taken as a data file name, and no such file is
// there.
INSTANTIATE_TEST_SUITE_P(
    Table, PeakprobeCommandLine,
    ::testing::Values(CommandLineCase{"version", {"--version"}, 0, "peakprobe 0.1.0\n", ""},
                      CommandLineCase{"help",
                                      {"--help"},
                                      0,
                                      "Usage: peakprobe DATAFILE AMPLITUDE CENTRE WIDTH OUTFILE\n",
                                      ""},
                      CommandLineCase{"short_help", {"-h"}, 255, Wrong_count, "#pause 5\n"},
                      CommandLineCase{
                          "version_with_more", {"--version", "x"}, 255, Wrong_count, "#pause 5\n"},
                      CommandLineCase{"abbreviated", {"--vers"}, 255, Wrong_count, "#pause 5\n"},
                      CommandLineCase{"version_as_data_file",
                                      {"--version", "2", "1", "0.5", "mean.erg"},
                                      255,
                                      Unreadable,
                                      "#pause 5\n"}),
    [](const auto& info) { return info.param.name; });

TEST_P(PeakprobeCommandLine, AnswersOrRunsAsBefore) {
    const CommandLineCase& c = GetParam();
    support::ScratchDir dir;
    const support::Result r = run_in(dir, PEAKPROBE_PAUSELOG, c.arguments);
    EXPECT_EQ(r.status, c.status);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(support::exists(dir / "mean.erg"));
}

TEST(PeakprobeCommandLine, VersionIsTheProjectsAndOneLine) {
    support::ScratchDir dir;
    const support::Result r = run_in(dir, PEAKPROBE_PROGRAM, std::vector<std::string>{"--version"});
    EXPECT_EQ(r.out, "peakprobe " EVOLVO_PROJECT_VERSION "\n");
    // Fixes the number itself; a new project version also needs this line and the version row of
    // the table above changed.
    EXPECT_EQ(r.out, "peakprobe 0.1.0\n");
}

}  // namespace
