// A start point from evolvo's result layout: the first block's parameters,
// taken by name.
#include "fit/start_file.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(evolvo::fit::parse_start(status_erg, "Status.Erg", {"Breite", "Amplitude", "Mitte"}),
              (std::vector<double>{1.10812, 4.22208, 5.60347}));
}

TEST(FitStartFile, ANameWithAColonOrBlanksAheadIsFound) {
    const std::string text =
        "Coefficients of the individual no. 0: \nValue: 1\n      a:b:     2.5  +/-  at its lower "
        "bound\n";
    EXPECT_EQ(evolvo::fit::parse_start(text, "f", {"a:b"}), std::vector<double>{2.5});
}

TEST(FitStartFile, RefusalsNameTheFile) {
    const std::pair<std::string, const char*> cases[] = {
        {"nothing here\n", "f.erg: no block \"Coefficients of the individual no.\""},
        {status_erg, "f.erg: no value for the parameter Hoehe"},
        {"Coefficients of the individual no. 0: \n  Hoehe:     NAN  +/-  0\n",
         "f.erg: the value \"NAN\" of Hoehe is not a finite number"},
    };
    for (const auto& [text, message] : cases) {
        try {
            evolvo::fit::parse_start(text, "f.erg", {"Hoehe"});
            ADD_FAILURE() << text;
        } catch (const evolvo::fit::StartError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_THROW(evolvo::fit::read_start("/nonexistent/Status.Erg", {"a"}),
                 evolvo::fit::StartError);
}

}  // namespace
