// A start point from evolvo's result layout: the first block's parameters,
// taken by name.
#include "fit/start_file.h"

#include <gtest/gtest.h>

#include "files.h"

namespace {

// The two blocks list the same names, and block 1 gives 9 for each of them, so a 9 in a result
// shows that values were taken from the wrong block. The title line ahead and the closing printout
// lines belong to neither block's parameters and must not disturb the reading.
const char* const status_erg =
    "Present results of \"Gaussfit\" after 41 generations:\n\n"
    "Coefficients of the individual no. 0: \n"
    "=================================================================\n"
    "Value: 0.011452\n"
    "Parameter name     /    Value +/- remaining variation range:\n"
    "              Amplitude:     4.22208  +/-  7.09454E-05\n"
    "                  Mitte:     5.60347  +/-  7.17715E-05\n"
    "                 Breite:     1.10812  +/-  0.000143115\n\n"
    "Coefficients of the individual no. 1: \n"
    "=================================================================\n"
    "Value: 0.011453\n"
    "Parameter name     /    Value +/- remaining variation range:\n"
    "              Amplitude:     9  +/-  7.09454E-05\n"
    "                  Mitte:     9  +/-  7.17715E-05\n"
    "                 Breite:     9  +/-  0.000143115\n\n"
    "===============================================\nEnd of result printout\n";

TEST(FitStartFile, TheFirstBlocksParametersInTheProblemsOrder) {
    // The request list decides the order of the answer, not the file: Breite stands third in the
    // block but is asked for first, so its 1.10812 comes first.
    EXPECT_EQ(evolvo::fit::parse_start(status_erg, "Status.Erg", {"Breite", "Amplitude", "Mitte"}),
              (std::vector<double>{1.10812, 4.22208, 5.60347}));
}

TEST(FitStartFile, ANameWithAColonOrBlanksAheadIsFound) {
    // The name itself holds a colon, so cutting the line at its first colon would leave only "a"
    // and miss it. Words instead of a number after +/- must not spoil the 2.5.
    const std::string text =
        "Coefficients of the individual no. 0: \nValue: 1\n      a:b:     2.5  +/-  at its lower "
        "bound\n";
    EXPECT_EQ(evolvo::fit::parse_start(text, "f", {"a:b"}), std::vector<double>{2.5});
}

TEST(FitStartFile, RefusalsNameTheFile) {
    // Each text is asked for Hoehe and fails one step later than the one before: no block heading,
    // then a block without that name, then the name with a value that is not finite. The file name
    // in the messages is just the second argument of parse_start, as the text is handed over
    // directly.
    const std::pair<std::string, const char*> cases[] = {
        {"nothing here\n", "f.erg: no block \"Coefficients of the individual no.\""},
        {status_erg, "f.erg: no value for the parameter Hoehe"},
        {"Coefficients of the individual no. 0: \n  Hoehe:     NAN  +/-  0\n",
         "f.erg: the value \"NAN\" of Hoehe is not a finite number"},
    };
    for (const auto& [text, message] : cases) {
        try {
            evolvo::fit::parse_start(text, "f.erg", {"Hoehe"});
            // Reached only when parse_start returns without throwing.
            ADD_FAILURE() << text;
        } catch (const evolvo::fit::StartError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_THROW(evolvo::fit::read_start("/nonexistent/Status.Erg", {"a"}),
                 evolvo::fit::StartError);
}

// A failed evaluation (nan) has no place in the sort; the first block with
// a finite value is the file's best.
TEST(FitStartFile, ABlockWithoutAFiniteValueIsPassedOver) {
    const std::string text =
        "Coefficients of the individual no. 0: \nValue: NAN\n   a:     1  +/-  0\n"
        "Coefficients of the individual no. 1: \nValue: 0.5\n   a:     2  +/-  0\n"
        "Coefficients of the individual no. 2: \nValue: 0.25\n   a:     3  +/-  0\n";
    // The answer is 2, from block 1. Block 2 has the smaller value 0.25 but is not taken: blocks
    // count in file order, and the values are only checked for being finite.
    EXPECT_EQ(evolvo::fit::parse_start(text, "f", {"a"}), std::vector<double>{2});
}

TEST(FitStartFile, AnEndlessOrOverlongStartFileIsRefusedAtTheBound) {
    support::ScratchDir dir;
    support::write_file(dir / "long.erg", "Coefficients of the individual no. 0: \n" +
                                              std::string(70000, 'x') + "\n");
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "/dev/zero:1: the line is longer than 65536 bytes"},
        {dir / "long.erg", dir / "long.erg:2: the line is longer than 65536 bytes"},
    };
    for (const auto& [file, message] : cases) {
        try {
            evolvo::fit::read_start(file, {"a"});
            ADD_FAILURE() << file;
        } catch (const evolvo::fit::StartError& e) {
            // The expected message is a std::string here, so EXPECT_EQ compares the characters;
            // two plain char pointers would need EXPECT_STREQ.
            EXPECT_EQ(e.what(), message);
        }
    }
}

// Status.Erg shows the last population; the result file that strateg.dat
// beside it names holds the run's best. The note comes only where they
// differ.
TEST(FitStartFile, StatusErgIsNotedWhereTheRunsResultFileHoldsABetterOne) {
    support::ScratchDir dir;
    const std::string last = "Coefficients of the individual no. 0: \nValue: 0.99496\n";
    support::write_file(dir / "Status.Erg", last);
    support::write_file(dir / "strateg.dat", "GAV-0.5 minimize\nresult_file result.erg\n");
    // The calls from here on depend on what the directory holds at that moment, so their order
    // matters. strateg.dat already names result.erg, but that file does not exist yet, and this
    // gives an empty note, not an error.
    EXPECT_EQ(evolvo::fit::start_file_note(dir / "Status.Erg", last), "") << "no result file yet";
    support::write_file(dir / "result.erg",
                        "Coefficients of the individual no. 0: \nValue: 1.44372E-08\n");
    EXPECT_EQ(evolvo::fit::start_file_note(dir / "Status.Erg", last),
              dir / "Status.Erg" +
                  " shows the run's last population (best value 0.99496); the run's best (value "
                  "1.44372E-08) is in the result file " +
                  dir / "result.erg" + " that strateg.dat names: give that to --start for it");
    // The values still differ, 0.99496 in the text against 1.44372E-08 on disk, so only the name
    // of the given file keeps the note away.
    EXPECT_EQ(evolvo::fit::start_file_note(dir / "result.erg", last), "") << "not Status.Erg";
    support::write_file(dir / "result.erg", last);
    EXPECT_EQ(evolvo::fit::start_file_note(dir / "Status.Erg", last), "") << "the same best";
    support::write_file(dir / "strateg.dat", "GAV-0.5 minimize\n");
    EXPECT_EQ(evolvo::fit::start_file_note(dir / "Status.Erg", last), "") << "no result_file";
}

}  // namespace
