// The result file in evolvo's layout with the standard errors, read back as
// a start, and the words that stand where there is no error bar.
#include "fit/report.h"

#include <gtest/gtest.h>

#include "files.h"
#include "fit/start_file.h"
#include "function_model.h"

namespace {

using evolvo::fit::Report;

// Builds a finished report by hand, without running the solver: calls, iterations, the stop reason
// and the time are fixed figures that the tests expect to see printed again. The box reaches only
// the uncertainty, so x must already lie where the test wants it, on a bound or inside.
Report line_fit(const evolvo::fit::Box& b, const Eigen::VectorXd& x) {
    Report r;
    r.problem = "Line";
    r.names = {"Offset", "Slope"};
    r.solution.x = x;
    r.solution.r = fit_test::vec(*fit_test::line_residuals(x));
    r.solution.J = Eigen::MatrixXd(4, 2);
    // The line is linear in both parameters, so this Jacobian holds at every x: ones for Offset, 0
    // to 3 for Slope.
    r.solution.J << 1, 0, 1, 1, 1, 2, 1, 3;
    r.solution.calls = 9;
    r.solution.iterations = 2;
    r.solution.why = "the sum of squares fell by less than 1e-08 relative in the last step";
    // Taken from x, J and r as they stand here; a test that changes one of them afterwards has to
    // compute the uncertainty again.
    r.uncertainty = evolvo::fit::uncertainty(x, r.solution.J, r.solution.r, b, 1e-6);
    // 2.7 is the sum of squares at x = (1.1, 1.1); it stays the same for any other x.
    r.value = 2.7;
    r.seconds = 0.25;
    return r;
}

TEST(FitReport, TheResultFileHasEvolvosLayoutWithTheErrorsAndTheCovariance) {
    const Report r = line_fit(fit_test::box({-10, -10}, {10, 10}), fit_test::vec({1.1, 1.1}));
    const std::string text = evolvo::fit::result_text(r);
    const std::string head =
        "Present results of \"Line\" after 2 iterations:\n\n"
        "Coefficients of the individual no. 0: \n"
        "=================================================================\n"
        "Value: 2.7\n"
        "Parameter name     /    Value +/- standard error:\n"
        "                 Offset:     1.1  +/-  0.972111\n"
        "                  Slope:     1.1  +/-  0.519615\n\n"
        "===============================================\n"
        "End of result printout\n";
    // Only the head is compared character for character; what follows it is searched for piece by
    // piece, so its order is left open.
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The covariance entry is 1.35 * -0.3 = -0.405, and the correlation -0.3 / sqrt(0.7 * 0.2) =
    // -0.801784, in which s^2 cancels.
    for (const char* part :
         {"Sum of squares: 2.7\n", "Residuals: 4\n", "Degrees of freedom: 2\n",
          "s^2 = SSE/(m - n): 1.35\n", "Model calls: 9\n", "Wall time: 0.250 s\n", "Covariance:\n",
          "-4.050000e-01", "Correlation:\n", "-0.801784"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(FitReport, AResultFileServesAsAStart) {
    const Report r = line_fit(fit_test::box({-10, -10}, {10, 10}), fit_test::vec({1.1, 1.1}));
    support::ScratchDir dir;
    ASSERT_TRUE(evolvo::fit::write_result(dir / "fit.erg", r));
    // After a successful write no partial file may remain beside the result.
    EXPECT_FALSE(support::exists(dir / "fit.erg.part"));
    EXPECT_EQ(evolvo::fit::read_start(dir / "fit.erg", {"Slope", "Offset"}),
              (std::vector<double>{1.1, 1.1}));
}

TEST(FitReport, WordsWhereThereIsNoErrorBar) {
    // Slope sits on its upper bound of 0.8 and counts as fixed, which leaves one free parameter.
    // The sum of squares here is 3.15, so s^2 = 3.15 / (4 - 1) = 1.05, and Offset's error is
    // sqrt(1.05 / 4) = 0.512348.
    const Report bound = line_fit(fit_test::box({-10, -10}, {10, 0.8}), fit_test::vec({1.55, 0.8}));
    EXPECT_EQ(evolvo::fit::error_text(bound, 0), "0.512348");
    EXPECT_EQ(evolvo::fit::error_text(bound, 1), "at its upper bound");
    EXPECT_NE(evolvo::fit::result_text(bound).find("Slope:     0.8  +/-  at its upper bound\n"),
              std::string::npos);

    Report singular = line_fit(fit_test::box({-10, -10}, {10, 10}), fit_test::vec({1.1, 1.1}));
    // A second column that is twice the first leaves J with rank 1, so J^T J has no inverse.
    singular.solution.J.col(1) = 2 * singular.solution.J.col(0);
    singular.uncertainty =
        evolvo::fit::uncertainty(singular.solution.x, singular.solution.J, singular.solution.r,
                                 fit_test::box({-10, -10}, {10, 10}), 1e-6);
    // Offset gets the word too, although its own column is not zero: without the inverse no
    // parameter has an error.
    EXPECT_EQ(evolvo::fit::error_text(singular, 0), "singular");
    const std::string text = evolvo::fit::result_text(singular);
    EXPECT_NE(text.find("Covariance: none: J^T J is singular"), std::string::npos);
    EXPECT_NE(evolvo::fit::summary_text(singular).find("No error bars: J^T J is singular"),
              std::string::npos);
}

TEST(FitReport, AnUnwritableResultFileIsFalse) {
    const Report r = line_fit(fit_test::box({-10, -10}, {10, 10}), fit_test::vec({1.1, 1.1}));
    // The directory is expected not to exist, so the file cannot be created; the failure comes
    // back as false, not as an exception.
    EXPECT_FALSE(evolvo::fit::write_result("/nonexistent/fit.erg", r));
}

// With the user's errors: the covariance unscaled, chi^2 and its p-value in
// place of s^2, the intervals from Student's t and the strongly correlated
// pair named; the covariance's columns apart where entries are negative.
TEST(FitReport, ErrorsOfTheUsersOwnWithIntervalsAndCorrelations) {
    Report r = line_fit(fit_test::box({-10, -10}, {10, 10}), fit_test::vec({1.1, 1.1}));
    // The last argument, true, takes the residuals as already divided by the user's errors, so the
    // uncertainty from line_fit is replaced by one without the factor s^2.
    r.uncertainty = evolvo::fit::uncertainty(r.solution.x, r.solution.J, r.solution.r,
                                             fit_test::box({-10, -10}, {10, 10}), 1e-6, true);
    r.confidence = 0.95;
    // Just below the pair's correlation of 0.8018 in size, so that the pair is named.
    r.correlation_warning = 0.8;
    const std::string text = evolvo::fit::result_text(r);
    // (JᵀJ)⁻¹ of J = [1 0; 1 1; 1 2; 1 3]: [0.7 -0.3; -0.3 0.2], not times s^2 = 1.35.
    EXPECT_EQ(evolvo::fit::error_text(r, 0), "0.83666");
    // sqrt(0.2), the Slope entry of the unscaled inverse.
    EXPECT_EQ(evolvo::fit::error_text(r, 1), "0.447214");
    for (const char* part : {
             "Standard errors from the covariance (J^T J)^-1, the residuals in units of the given "
             "standard errors\n",
             "Chi^2: 2.7\nReduced chi^2 = chi^2/(m - n): 1.35\n",
             // P(chi^2_2 >= 2.7) = exp(-1.35).
             "P-value of chi^2: 0.25924\n",
             "Covariance:\n               Offset         Slope          \n"
             "Offset         7.000000e-01   -3.000000e-01  \n",
             "Strongly correlated: Offset and Slope (-0.8018)\n",
             // t(0.975, 2) = 4.302653: 1.1 -/+ 4.302653 * 0.83666.
             "95% confidence intervals (estimate +/- t * standard error, Student's t of 2 degrees "
             "of freedom, t = 4.30265):\nOffset      -2.499857547 to 4.699857547\n",
             "Slope       -0.8242047975 to 3.024204797\n",
         })
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(text.find("s^2 = SSE"), std::string::npos);
    // Now above 0.8018, so the same pair goes unnamed; the threshold is applied when the text is
    // made, and the uncertainty need not be computed again.
    r.correlation_warning = 0.95;
    EXPECT_EQ(evolvo::fit::summary_text(r).find("Strongly correlated"), std::string::npos);

    // A parameter without an error bar has no interval either, but the words.
    Report bound = line_fit(fit_test::box({-10, -10}, {10, 0.8}), fit_test::vec({1.55, 0.8}));
    bound.confidence = 0.95;
    const std::string summary = evolvo::fit::summary_text(bound);
    // The fixed Slope gives its degree of freedom back: 4 residuals less 1 free parameter make 3,
    // and t falls from 4.30265 to 3.18245.
    EXPECT_NE(summary.find("of 3 degrees of freedom, t = 3.18245):\nOffset      "),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("\nSlope       at its upper bound\n"), std::string::npos) << summary;
}

}  // namespace
