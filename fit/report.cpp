/*
 * Turns a finished Report into text: a summary for the terminal, the contents of the result file,
 * and the sentence that says why the solver stopped. Summary and result file share the helpers for
 * figures, matrices, correlated pairs and intervals, so both draw on the same fields, though the
 * digits may differ. error_text() chooses between a standard error and the reason there is none,
 * and the interval table falls back on it. write_result() writes a temporary file first and
 * renames it when it is complete.
 */
#include "fit/report.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "exchange/simulator_side/simulator_side.h"
#include "fit/statistics.h"

namespace evolvo::fit {

namespace {

// f must hold exactly one conversion for a double; text beyond 63 characters is cut.
std::string format(const char* f, double x) {
    char text[64];
    std::snprintf(text, sizeof text, f, x);
    return text;
}

// Leaves at least one blank after the text: at width 12, "Tau1" gets eight, and a text of 12
// characters or more gets one and pushes the rest of its line to the right.
std::string padded(const std::string& s, size_t width) {
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// A free parameter gives an empty text; error_text() deals with that case itself before it would
// ask.
std::string standing_text(Standing s) {
    switch (s) {
        case Standing::fixed:
            return "fixed (equal bounds)";
        case Standing::at_lower:
            return "at its lower bound";
        case Standing::at_upper:
            return "at its upper bound";
        case Standing::free:
            break;
    }
    return "";
}

// Each column as wide as its widest name or entry and two blanks, so that a
// minus sign never joins an entry to the one before it.
std::string matrix_text(const Report& r, const Eigen::MatrixXd& m, const char* f) {
    // Never narrower than 12; a name of 14 characters makes every column 16 wide. The entries are
    // measured with the same format they are printed in, as the width would otherwise not fit
    // them.
    size_t width = 12;
    for (const std::string& n : r.names) width = std::max(width, n.size() + 2);
    for (Eigen::Index a = 0; a < m.rows(); ++a)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            if (std::isfinite(m(a, c))) width = std::max(width, format(f, m(a, c)).size() + 2);
    // The empty corner above the row names, so that the headings stand over their columns.
    std::string out = padded("", width);
    for (const std::string& n : r.names) out += padded(n, width);
    out += "\n";
    for (size_t a = 0; a < r.names.size(); ++a) {
        out += padded(r.names[a], width);
        for (size_t c = 0; c < r.names.size(); ++c) {
            const double v = m(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(c));
            // Entries that are not finite become a dash, so the columns keep their places.
            out += padded(std::isfinite(v) ? format(f, v) : "-", width);
        }
        out += "\n";
    }
    return out;
}

// "Not identifiable: Tau1 and Tau2; the data fix only Tau1 + 1.00002*Tau2"
std::string identifiability_text(const Report& r) {
    std::string out;
    for (const Confounded& c : r.uncertainty.confounded) {
        const std::string& a = r.names[static_cast<size_t>(c.a)];
        const std::string& b = r.names[static_cast<size_t>(c.b)];
        // The sign is taken out of the factor and written between the names: -2 gives "Tau1 -
        // 2*Tau2", not "Tau1 + -2*Tau2".
        out += "Not identifiable: " + a + " and " + b + "; the data fix only " + a +
               (c.factor < 0 ? " - " : " + ") + format("%.6g", std::fabs(c.factor)) + "*" + b +
               "\n";
    }
    return out;
}

// "Strongly correlated: Tau1 and Tau2 (0.9955)" for each pair beyond the
// report's limit.
std::string correlated_text(const Report& r) {
    const Uncertainty& u = r.uncertainty;
    std::string out;
    // The correlation matrix is not read unless the uncertainty was determined.
    if (!u.determined) return out;
    for (size_t a = 0; a < r.names.size(); ++a)
        for (size_t c = a + 1; c < r.names.size(); ++c) {
            const double q =
                u.correlation(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(c));
            // Must use the same test as warn_of_correlations() in fit/program.cpp, or terminal
            // warnings and summary would name different pairs.
            if (std::isfinite(q) && std::fabs(q) > r.correlation_warning)
                out += "Strongly correlated: " + r.names[a] + " and " + r.names[c] + " (" +
                       format("%.4f", q) + ")\n";
        }
    return out;
}

std::string number_or_none(const char* f, double x) {
    return std::isfinite(x) ? format(f, x) : "none";
}

// With the user's errors the sum of squares is χ², and how likely one as
// large is says whether model and errors fit together.
std::string chi2_text(const Uncertainty& u) {
    // s2 is printed in both modes under different names: a sum of 30 over 25 degrees of freedom is
    // 1.2 either way, as an estimated variance here or as a reduced chi^2 below.
    if (!u.absolute) return "s^2 = SSE/(m - n): " + number_or_none("%.10g", u.s2) + "\n";
    return "Chi^2: " + format("%.10g", u.sse) + "\n" +
           "Reduced chi^2 = chi^2/(m - n): " + number_or_none("%.10g", u.s2) + "\n" +
           "P-value of chi^2: " + number_or_none("%.6g", u.p_value) + "\n";
}

// Goes into both the summary and the result file, so a change to a line here changes both.
std::string figures_text(const Report& r) {
    const Uncertainty& u = r.uncertainty;
    std::string out;
    out += "Sum of squares: " + format("%.10g", u.sse) + "\n";
    out += "Residuals: " + std::to_string(u.residuals) + "\n";
    out += "Free parameters: " + std::to_string(u.free) + "\n";
    out += "Degrees of freedom: " + std::to_string(u.degrees_of_freedom) + "\n";
    out += chi2_text(u);
    out += "Model calls: " + std::to_string(r.solution.calls) + "\n";
    out += "Iterations: " + std::to_string(r.solution.iterations) + "\n";
    out += "Wall time: " + format("%.3f", r.seconds) + " s\n";
    out += "Stopped: " + r.solution.why + "\n";
    return out;
}

// Parameters are counted from 0 in the Solution and from 1 in the message: index 0 is reported as
// parameter 1.
std::string jacobian_failure_text(const Solution& s) {
    return "the model failed at the difference point of parameter " +
           std::to_string(s.failed_parameter + 1) + " and on its other side: " + s.failure;
}

}  // namespace

// The limits in the text are taken from st, so it must be the settings the solver ran with;
// otherwise the sentence would quote a tolerance or budget that did not end the fit.
std::string stop_text(const Solution& s, const SolverSettings& st) {
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // an Ending added later without a text.
    switch (s.ending) {
        case Ending::residuals_zero:
            return "the residuals are all 0";
        case Ending::none_free:
            return "every parameter is fixed or at a bound that the gradient pushes against";
        case Ending::gradient:
            return "the gradient fell below " + format("%g", st.gtol) +
                   " (no free parameter lowers the sum of squares)";
        case Ending::sum_of_squares:
            return "the sum of squares fell by less than " + format("%g", st.ftol) +
                   " relative in the last step";
        case Ending::step:
            return "the step fell below " + format("%g", st.xtol) + " relative to the parameters";
        case Ending::budget:
            return "the budget of " + std::to_string(st.max_evaluations) +
                   " model runs leaves no room for another step and its Jacobian";
        case Ending::signal:
            return "a signal (" + std::to_string(s.signal) + ") asked to end";
        case Ending::start_failed:
            return "the model failed at the start point: " + s.failure;
        case Ending::jacobian_failed:
            return jacobian_failure_text(s);
        case Ending::start_only:
            return "only the Jacobian at the start was asked for";
        case Ending::sum_not_finite:
            return "the sum of squares of the residuals is not a finite number (the residuals are "
                   "too large to square and add, or not numbers)";
        case Ending::normal_not_finite:
            return "J^T J is not a finite number (the Jacobian's columns are too large to "
                   "multiply, or not numbers)";
        case Ending::no_lower_step:
            return "no step lowered the sum of squares (the damping grew past " +
                   format("%g", st.damping.largest) + ")";
        case Ending::noise_floor:
            return "the sum of squares is at its noise: the next step promised " +
                   format("%.3g", s.promised) +
                   " less, where the digits the model prints leave it " + format("%.3g", s.noise) +
                   " uncertain";
        case Ending::noise_rise:
            // For this ending s.noise carries the amount by which the last step raised the sum,
            // whereas for noise_floor it is the uncertainty of the sum itself.
            return "the sum of squares is at the model's noise: two steps in a row raised it "
                   "by more than they promised to lower it (the last promised " +
                   format("%.3g", s.promised) + ", raised " + format("%.3g", s.noise) + ")";
        case Ending::promise_small:
            return "a step that failed promised to lower the sum of squares by less than " +
                   format("%g", st.ftol) + " relative (" + format("%.3g", s.promised) +
                   "); a shorter one promises less";
    }
    // Reached only by a value that matches none of the cases.
    return "";
}

namespace {

// A number for parameter k would be the noise's, however small, where the
// data do not fix it.
bool confounded(const Uncertainty& u, size_t k) {
    // A pair counts for both of its members, so neither of the two gets a number.
    for (const Confounded& c : u.confounded)
        if (static_cast<size_t>(c.a) == k || static_cast<size_t>(c.b) == k) return true;
    return false;
}

// True in exactly the cases where error_text() gives a number. The two must change together, or
// the table would print limits around a parameter whose error column gives a reason instead.
bool has_error_bar(const Uncertainty& u, size_t k) {
    return u.standing[k] == Standing::free && u.determined && !confounded(u, k);
}

}  // namespace

// The order of the tests decides which reason is shown: a bound first, even when no uncertainty
// was determined, then the general label, then a confounded pair. The standard error is read only
// when none of these applies.
std::string error_text(const Report& r, size_t k) {
    const Uncertainty& u = r.uncertainty;
    if (u.standing[k] != Standing::free) return standing_text(u.standing[k]);
    if (!u.determined) return u.label;
    if (confounded(u, k)) return "not identifiable";
    return format("%.6G", u.standard_error[static_cast<Eigen::Index>(k)]);
}

std::string intervals_text(const Report& r) {
    const Uncertainty& u = r.uncertainty;
    // The negated comparison also turns away NaN; a confidence of 0 means that no intervals are
    // printed.
    if (!(r.confidence > 0) || !u.determined) return "";
    const double dof = static_cast<double>(u.degrees_of_freedom);
    // Both tails are cut, so 0.95 asks for the 0.975 quantile. With 10 degrees of freedom t is
    // about 2.228, and an estimate of 5 with a standard error of 0.5 gives about 3.886 to 6.114.
    const double t = student_t_quantile(0.5 + r.confidence / 2, dof);
    std::string out = format("%g", 100 * r.confidence) +
                      "% confidence intervals (estimate +/- t * standard error, Student's t of " +
                      std::to_string(u.degrees_of_freedom) +
                      " degrees of freedom, t = " + format("%.6g", t) + "):\n";
    size_t width = 12;
    for (const std::string& n : r.names) width = std::max(width, n.size() + 2);
    for (size_t k = 0; k < r.names.size(); ++k) {
        const auto i = static_cast<Eigen::Index>(k);
        const double e = u.standard_error[i];
        // Where there is no error bar, the row gives the reason in place of the limits, so each
        // parameter still has its line.
        out += padded(r.names[k], width) +
               (has_error_bar(u, k) ? format("%.10g", r.solution.x[i] - t * e) + " to " +
                                          format("%.10g", r.solution.x[i] + t * e)
                                    : error_text(r, k)) +
               "\n";
    }
    return out;
}

std::string summary_text(const Report& r) {
    size_t width = 12;
    for (const std::string& n : r.names) width = std::max(width, n.size() + 2);
    std::string out = "Fit of \"" + r.problem + "\":\n";
    // A number in %.10g takes at most 17 characters, sign and three-digit exponent included, so a
    // width of 20 keeps the error column aligned.
    out += padded("Parameter", width) + padded("Estimate", 20) + "Standard error\n";
    for (size_t k = 0; k < r.names.size(); ++k)
        out += padded(r.names[k], width) +
               padded(format("%.10g", r.solution.x[static_cast<Eigen::Index>(k)]), 20) +
               error_text(r, k) + "\n";
    if (r.uncertainty.determined)
        out += "Correlation:\n" + matrix_text(r, r.uncertainty.correlation, "%.4f");
    else
        out += "No error bars: " + r.uncertainty.why_not + "\n";
    // Each of these returns an empty string when it has nothing to say, so no headings without
    // content appear.
    out += identifiability_text(r) + correlated_text(r) + intervals_text(r);
    out += "Value: " + format("%.10g", r.value) + "\n";
    return out + figures_text(r);
}

// Holds the same findings as the summary in a fixed layout, with more digits in the matrices and
// with the covariance added.
std::string result_text(const Report& r) {
    std::string out = "Present results of \"" + r.problem + "\" after " +
                      std::to_string(r.solution.iterations) + " iterations:\n\n";
    out += "Coefficients of the individual no. 0: \n";
    out += "=================================================================\n";
    out += "Value: " + format("%.10G", r.value) + "\n";
    out += "Parameter name     /    Value +/- standard error:\n";
    for (size_t k = 0; k < r.names.size(); ++k) {
        char line[512];
        // Names are set flush right in 23 characters, so the colons line up for names up to that
        // length.
        std::snprintf(line, sizeof line, "%23s:     %s  +/-  %s\n", r.names[k].c_str(),
                      format("%.10G", r.solution.x[static_cast<Eigen::Index>(k)]).c_str(),
                      error_text(r, k).c_str());
        out += line;
    }
    out += "\n===============================================\n";
    out += "End of result printout\n\n";
    // States which covariance formula applies, by the same flag that chooses between s^2 and chi^2
    // in figures_text().
    out += r.uncertainty.absolute
               ? "Standard errors from the covariance (J^T J)^-1, the residuals in units of the "
                 "given standard errors\n"
               : "Standard errors from the covariance s^2 (J^T J)^-1, s^2 = SSE/(m - n)\n";
    out += figures_text(r);
    if (r.uncertainty.determined) {
        out += "Covariance:\n" + matrix_text(r, r.uncertainty.covariance, "%.6e");
        out += "Correlation:\n" + matrix_text(r, r.uncertainty.correlation, "%.6f");
    } else {
        // Without a determined uncertainty one line with the reason takes the place of both
        // matrices.
        out += "Covariance: none: " + r.uncertainty.why_not + "\n";
    }
    return out + identifiability_text(r) + correlated_text(r) + intervals_text(r);
}

bool write_result(const std::string& file, const Report& r) {
    // Lies in the same directory as the result file and so normally on the same file system, which
    // rename needs.
    const std::string temporary = file + ".part";
    if (!evolvo::sim::write_file(temporary, result_text(r))) return false;
    // On POSIX systems rename replaces an existing file in one step, so a reader finds either the
    // earlier result or the complete new one, never half a file.
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        // A failed rename leaves an earlier result file as it was; the temporary one is removed so
        // that it does not stay behind.
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace evolvo::fit
