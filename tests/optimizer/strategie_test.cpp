// The population sizes covariance matrix adaptation takes from the strategy
// file, and the method's defaults when the file's are out of its range.
#include "strategie.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct SizeCase {
    std::string name;
    int n, individual_number, best;
    int lambda, mu;
    bool taken;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class CmaSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CmaSizes, TakeTheFileOrTheDefaults) {
    const SizeCase& c = GetParam();
    const evolvo::Kovarianzgroessen g =
        evolvo::Kovarianzgroessen_fuer(c.n, c.individual_number, c.best);
    EXPECT_EQ(g.lambda, c.lambda);
    EXPECT_EQ(g.mu, c.mu);
    EXPECT_EQ(g.eigene, c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmaSizes,
    ::testing::Values(SizeCase{"thirty_coordinates_defaults_as_given", 30, 21, 7, 14, 7, true},
                      SizeCase{"large_population", 10, 100, 15, 85, 15, true},
                      SizeCase{"mu_one", 5, 11, 1, 10, 1, true},
                      SizeCase{"mu_half_of_odd_lambda", 5, 10, 3, 7, 3, true},
                      SizeCase{"mu_above_half_lambda", 2, 4, 2, 2, 1, false},
                      SizeCase{"lambda_one", 2, 3, 2, 6, 2, false},
                      SizeCase{"lambda_one_mu_above_default", 2, 5, 4, 6, 3, false},
                      SizeCase{"thousand_parameters", 1000, 2, 1, 24, 1, false},
                      SizeCase{"every_parameter_fixed", 0, 2, 1, 4, 1, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
