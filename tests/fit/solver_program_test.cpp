// evolvo-fit with real model processes where the solver used to go wrong:
// a flat start, parameters at or near 0, numbers that overflow, and a pair
// the data cannot tell apart. Each model is a line of awk whose printed
// numbers are observations.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "files.h"
#include "programs.h"

namespace {

// A problem file and a configuration: the command prints "o<i> <value>"
// for i = 0..count-1, value an awk expression in t (= 0.5 i) and the
// parameters; each observation's target is target(t).
void write_fit(const support::ScratchDir& dir, const std::string& parameters,
               const std::string& awk_vars, const std::string& value, const char* format, int count,
               double (*target)(double)) {
    int lines = 0;
    for (char c : parameters) lines += c == '\n';
    support::write_file(dir / "conditio.dat", "Faults\nParameterzahl: " + std::to_string(lines) +
                                                  "\nName Start Unten Oben\n" + parameters);
    std::string cfg = "command awk " + awk_vars + " 'BEGIN { for (i = 0; i < " +
                      std::to_string(count) + "; i++) { t = 0.5 * i; printf \"o%d " + format +
                      "\\n\", i, " + value + " } }'\n";
    for (int i = 0; i < count; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "observation o%d %.17g 1 stdout regex ^o%d (\\S+)\n", i,
                      target(0.5 * i), i);
        cfg += line;
    }
    support::write_file(dir / "evolvo-sim.cfg", cfg);
}

double estimate(const std::string& result, const std::string& name) {
    const size_t at = result.find(name + ":     ");
    return at == std::string::npos ? NAN : std::atof(result.c_str() + at + name.size() + 6);
}

long model_calls(const std::string& result) {
    const size_t at = result.find("Model calls: ");
    return at == std::string::npos ? -1 : std::atol(result.c_str() + at + 13);
}

double decay_data(double t) { return 3 * std::exp(-0.4 * t); }

TEST(FitSolverProgram, APlateauStartReachesTheOptimum) {
    // From b = 20 the curve is flat beyond t = 0: unbounded steps went where
    // awk's exp overflows and took 67 runs in-process.
    support::ScratchDir dir;
    write_fit(dir, "a 1 -1e6 1e6\nb 20 -1e6 1e6\n", "-v a={{a}} -v b={{b}}", "a * exp(-b * t)",
              "%.15g", 20, decay_data);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--max-evaluations 40");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = support::read_file(dir / "evolvo-fit.erg");
    EXPECT_NEAR(estimate(result, "a"), 3, 1e-6) << result;
    EXPECT_NEAR(estimate(result, "b"), 0.4, 1e-7) << result;
}

double line_data(double t) { return 1.5 + 2 * t; }

TEST(FitSolverProgram, AParameterNearZeroWithSixDigitsMoves) {
    // 1 + p + q t printed with six digits: the old step 1e-10 for p = 1e-6
    // changed no digit, so p's column was 0 and the fit ended singular. In
    // ±100 the floor gives 1e-5; in [0, 10] its 1e-6 changes no digit either
    // and the column is taken again with 1e-4.
    for (const char* p : {"p 1e-6 -100 100\n", "p 1e-6 0 10\n"}) {
        support::ScratchDir dir;
        write_fit(dir, std::string(p) + "q 1 -10 10\n", "-v p={{p}} -v q={{q}}", "1 + p + q * t",
                  "%g", 10, line_data);
        const auto r = support::run(EVOLVO_FIT, dir.path(), "");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string result = support::read_file(dir / "evolvo-fit.erg");
        EXPECT_NEAR(estimate(result, "p"), 0.5, 1e-4) << p << result;
        EXPECT_EQ(result.find("singular"), std::string::npos) << p << result;
    }
}

TEST(FitSolverProgram, AParameterAtZeroInAWideBoxMoves) {
    // a exp(-k t) from k = 0 in ±1e10: the step taken from the box, 2000,
    // sent exp out of range on one side and the fit wandered.
    support::ScratchDir dir;
    write_fit(dir, "a 1 0 10\nk 0 -1e10 1e10\n", "-v a={{a}} -v k={{k}}", "a * exp(-k * t)",
              "%.15g", 20, decay_data);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = support::read_file(dir / "evolvo-fit.erg");
    EXPECT_NEAR(estimate(result, "k"), 0.4, 1e-7) << result;
    EXPECT_LE(model_calls(result), 60) << result;
}

double zero(double) { return 0; }

TEST(FitSolverProgram, NumbersThatOverflowEndWithTheTrueReasonAndStatusOne) {
    struct Case {
        const char* name;
        const char* value;
        const char* err;
    };
    const Case cases[] = {
        {"sum", "1e155 * (1 + p)",
         "evolvo-fit: the sum of squares of the residuals is not a finite number (the residuals "
         "are too large to square and add, or not numbers); no estimate after 1 model run\n"},
        {"normal matrix", "1e153 * exp(20 * (p - 0.5))",
         "evolvo-fit: J^T J is not a finite number (the Jacobian's columns are too large to "
         "multiply, or not numbers); no estimate after 2 model runs\n"},
    };
    for (const Case& c : cases) {
        support::ScratchDir dir;
        write_fit(dir, "p 0.5 -1 1\n", "-v p={{p}}", c.value, "%.15g", 2, zero);
        const auto r = support::run(EVOLVO_FIT, dir.path(), "");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_FALSE(support::exists(dir / "evolvo-fit.erg")) << c.name;
    }
}

TEST(FitSolverProgram, APairTheDataCannotTellApartIsNamed) {
    // exp(-(k1 + k2) t): only the sum is seen.
    support::ScratchDir dir;
    write_fit(dir, "k1 0.1 0 5\nk2 0.5 0 5\n", "-v k1={{k1}} -v k2={{k2}}", "exp(-(k1 + k2) * t)",
              "%.15g", 10, [](double t) { return std::exp(-0.8 * t); });
    const auto r = support::run(EVOLVO_FIT, dir.path(), "");
    ASSERT_EQ(r.status, 0) << r.err;
    // 1 within the differences' error.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nNot identifiable: k1 and k2; the data fix only k1 \\+ "
                          "(1|1\\.0000\\d*|0\\.9999\\d*)\\*k2\n")))
        << r.out;
    EXPECT_NE(r.out.find("\nk1          0.19"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("not identifiable\nk2 "), std::string::npos) << r.out;
    EXPECT_NE(support::read_file(dir / "evolvo-fit.erg").find("Not identifiable: k1 and k2"),
              std::string::npos);
}

// Moré, Garbow and Hillstrom's problems whose residuals the model prints
// with six digits (or format): forward differences of 1e-4 change only the
// last one or two, the columns are mostly rounding, and the fit used to end
// for a short step far from the optimum. Each residual is an observation
// with target 0.
void write_six_digit_problem(const support::ScratchDir& dir, const std::string& parameters,
                             const std::string& residuals, int count,
                             const std::string& format = "%.6g") {
    int n = 0;
    std::string vars;
    for (size_t at = 0; at < parameters.size(); at = parameters.find('\n', at) + 1, ++n)
        vars += " -v x" + std::to_string(n + 1) + "={{x" + std::to_string(n + 1) + "}}";
    support::write_file(dir / "conditio.dat", "MGH\nParameterzahl: " + std::to_string(n) +
                                                  "\nName Start Unten Oben\n" + parameters);
    std::string cfg = "command awk" + vars + " 'BEGIN { " + residuals +
                      "; for (i = 1; i <= " + std::to_string(count) + "; i++) printf \"r%d " +
                      format + "\\n\", i, r[i] }'\n";
    for (int i = 1; i <= count; ++i)
        cfg += "observation r" + std::to_string(i) + " 0 1 stdout regex ^r" + std::to_string(i) +
               " (\\S+)\n";
    support::write_file(dir / "evolvo-sim.cfg", cfg);
}

double sum_of_squares(const std::string& result) {
    const size_t at = result.find("Sum of squares: ");
    return at == std::string::npos ? NAN : std::atof(result.c_str() + at + 16);
}

TEST(FitSolverProgram, ASixDigitModelEndsAtItsNoiseWithoutRunsItCannotTellApart) {
    // Jennrich-Sampson: 17 runs went on steps that the rounding could not
    // tell apart, and the fit ended "the step fell below" after 52 runs.
    // With Broyden's updates (the default) the way there takes 29.
    const struct {
        const char* options;
        long runs;
    } cases[] = {{"--jacobian full", 42}, {"", 29}};
    for (const auto& c : cases) {
        support::ScratchDir dir;
        write_six_digit_problem(
            dir, "x1 0.3 -1e6 1e6\nx2 0.4 -1e6 1e6\n",
            "for (i = 1; i <= 10; i++) r[i] = 2 + 2 * i - (exp(i * x1) + exp(i * x2))", 10);
        const auto r = support::run(EVOLVO_FIT, dir.path(), c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string result = support::read_file(dir / "evolvo-fit.erg");
        EXPECT_LT(sum_of_squares(result), 124.362182355 * (1 + 1e-5)) << c.options << result;
        EXPECT_NE(
            result.find("Stopped: the sum of squares is at its noise: the next step promised "),
            std::string::npos)
            << c.options << result;
        EXPECT_EQ(model_calls(result), c.runs) << c.options << result;
    }
}

const char* const kowalik_osborne =
    "split(\"0.1957 0.1947 0.1735 0.1600 0.0844 0.0627 0.0456 0.0342 0.0323 0.0235 0.0246\", "
    "y, \" \"); split(\"4 2 1 0.5 0.25 0.167 0.125 0.1 0.0833 0.0714 0.0625\", u, \" \"); "
    "for (i = 1; i <= 11; i++) r[i] = y[i] - x1 * (u[i] * u[i] + u[i] * x2) / "
    "(u[i] * u[i] + u[i] * x3 + x4)";

TEST(FitSolverProgram, AStepThatFailsPromisingLessThanTheToleranceEndsTheFit) {
    // Kowalik-Osborne printed with nine digits: at the optimum a step that
    // promised 6e-13 of the sum failed, and halving it again and again
    // spent 8 more runs (56) for a fall below 1e-8 relative.
    support::ScratchDir dir;
    write_six_digit_problem(
        dir, "x1 0.25 -1e6 1e6\nx2 0.39 -1e6 1e6\nx3 0.415 -1e6 1e6\nx4 0.39 -1e6 1e6\n",
        kowalik_osborne, 11, "%.9g");
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--jacobian full");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = support::read_file(dir / "evolvo-fit.erg");
    EXPECT_LT(sum_of_squares(result), 3.07505603849e-4 * (1 + 1e-8)) << result;
    EXPECT_NE(result.find("Stopped: a step that failed promised to lower the sum of squares by "
                          "less than 1e-08 relative (6.31e-13); a shorter one promises less"),
              std::string::npos)
        << result;
    EXPECT_EQ(model_calls(result), 48) << result;
}

TEST(FitSolverProgram, StepsThatRaiseTheSumByMoreThanTheyPromiseEndAtTheNoise) {
    // Bard with six digits: near the optimum each shorter step raised the
    // sum by more than it promised to lower it, and the fit walked the step
    // down to its tolerance: 38 runs, 12 of them for nothing.
    support::ScratchDir dir;
    write_six_digit_problem(
        dir, "x1 1 -1e6 1e6\nx2 1 -1e6 1e6\nx3 1 -1e6 1e6\n",
        "split(\"0.14 0.18 0.22 0.25 0.29 0.32 0.35 0.39 0.37 0.58 0.73 0.96 1.34 2.10 4.39\", "
        "y, \" \"); for (i = 1; i <= 15; i++) { v = 16 - i; w = i < v ? i : v; "
        "r[i] = y[i] - (x1 + i / (x2 * v + x3 * w)) }",
        15);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--jacobian full");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = support::read_file(dir / "evolvo-fit.erg");
    EXPECT_LT(sum_of_squares(result), 8.21487730658e-3 * (1 + 5e-6)) << result;
    EXPECT_NE(result.find("Stopped: the sum of squares is at the model's noise: two steps in a "
                          "row raised it by more than they promised to lower it (the last "
                          "promised 6.48e-08, raised "),
              std::string::npos)
        << result;
    EXPECT_EQ(model_calls(result), 26) << result;
}

// The standard error printed after "+/-" on name's line of the result.
double standard_error(const std::string& result, const std::string& name) {
    const size_t line = result.find(name + ":     ");
    const size_t at = line == std::string::npos ? line : result.find("+/-", line);
    return at == std::string::npos ? NAN : std::atof(result.c_str() + at + 3);
}

TEST(FitSolverProgram, BroydensUpdatesByDefaultReachTheOptimumInFewerRuns) {
    // Osborne 1 printed in full: an estimate of J at each point took 139
    // runs; updates between estimates reach the same sum in 85, and the
    // error bars, from an estimate at the end, agree.
    const struct {
        const char* options;
        long runs;
    } cases[] = {{"--jacobian full", 139}, {"", 85}};
    double errors[2][5];
    for (size_t k = 0; k < 2; ++k) {
        support::ScratchDir dir;
        write_six_digit_problem(
            dir,
            "x1 0.5 -1e6 1e6\nx2 1.5 -1e6 1e6\nx3 -1 -1e6 1e6\nx4 0.01 -1e6 1e6\n"
            "x5 0.02 -1e6 1e6\n",
            "split(\"0.844 0.908 0.932 0.936 0.925 0.908 0.881 0.850 0.818 0.784 0.751 0.718 "
            "0.685 0.658 0.628 0.603 0.580 0.558 0.538 0.522 0.506 0.490 0.478 0.467 0.457 "
            "0.448 0.438 0.431 0.424 0.420 0.414 0.411 0.406\", y, \" \"); "
            "for (i = 1; i <= 33; i++) { t = 10 * (i - 1); "
            "r[i] = y[i] - (x1 + x2 * exp(-t * x4) + x3 * exp(-t * x5)) }",
            33, "%.17g");
        const auto r = support::run(EVOLVO_FIT, dir.path(), cases[k].options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string result = support::read_file(dir / "evolvo-fit.erg");
        EXPECT_LT(sum_of_squares(result), 5.46489469748e-5 * (1 + 1e-7)) << result;
        EXPECT_EQ(model_calls(result), cases[k].runs) << cases[k].options << result;
        for (int j = 0; j < 5; ++j)
            errors[k][j] = standard_error(result, "x" + std::to_string(j + 1));
    }
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(errors[1][j], errors[0][j], 1e-3 * errors[0][j]) << j;
}

TEST(FitSolverProgram, NoiseAtTheEndFirstTakesTheBlurredColumnsWider) {
    // Kowalik-Osborne printed with six digits: steps that raised the sum by
    // more than they promised ended the fit after 74 runs 1.9e-4 from the
    // optimum in x3; the columns taken again with ten times their step,
    // centrally, lead on to within 4e-5 of it in every parameter.
    support::ScratchDir dir;
    write_six_digit_problem(
        dir, "x1 0.25 -1e6 1e6\nx2 0.39 -1e6 1e6\nx3 0.415 -1e6 1e6\nx4 0.39 -1e6 1e6\n",
        kowalik_osborne, 11);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string result = support::read_file(dir / "evolvo-fit.erg");
    // The optimum, from the residuals printed with nine digits.
    const double optimum[] = {0.1928078487, 0.1912695884, 0.1230577018, 0.1360559424};
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(estimate(result, "x" + std::to_string(j + 1)), optimum[j], 6e-5) << j;
    EXPECT_NE(result.find("Stopped: the sum of squares is at the model's noise: "),
              std::string::npos)
        << result;
    EXPECT_EQ(model_calls(result), 106) << result;
}

}  // namespace
