#include "fit/statistics.h"

#include <cmath>
#include <limits>

namespace evolvo::fit {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double epsilon = 1e-15;
constexpr int most_terms = 10000;
constexpr double tiny = 1e-300;

// Γ(a, x)/Γ(a) by the series of the lower part, for x < a + 1, where it
// converges quickly.
double lower_by_series(double a, double x) {
    double term = 1 / a, sum = term;
    for (int n = 1; n < most_terms; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * epsilon) break;
    }
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// The upper part by its continued fraction (modified Lentz), for x >= a + 1.
double upper_by_fraction(double a, double x) {
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < most_terms; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < epsilon) break;
    }
    return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

// The continued fraction of I_x(a, b) (modified Lentz).
double beta_fraction(double a, double b, double x) {
    double c = 1, d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m < most_terms; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        for (int half = 0; half < 2; ++half) {
            d = 1 + aa * d;
            if (std::fabs(d) < tiny) d = tiny;
            c = 1 + aa / c;
            if (std::fabs(c) < tiny) c = tiny;
            d = 1 / d;
            h *= d * c;
            aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        }
        if (std::fabs(d * c - 1) < epsilon) break;
    }
    return h;
}

// P(T <= t) for Student's t.
double student_t_cdf(double t, double dof) {
    const double tail = 0.5 * incomplete_beta(dof / 2, 0.5, dof / (dof + t * t));
    return t >= 0 ? 1 - tail : tail;
}

}  // namespace

double upper_gamma(double a, double x) {
    if (!(a > 0) || !(x >= 0) || std::isinf(a)) return nan;
    if (x == 0) return 1;
    if (std::isinf(x)) return 0;
    return x < a + 1 ? 1 - lower_by_series(a, x) : upper_by_fraction(a, x);
}

double chi2_upper_tail(double chi2, double dof) {
    if (!(dof > 0)) return nan;
    return upper_gamma(dof / 2, std::fmax(chi2, 0) / 2);
}

double incomplete_beta(double a, double b, double x) {
    if (!(a > 0) || !(b > 0) || !(x >= 0) || !(x <= 1)) return nan;
    if (x == 0 || x == 1) return x;
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly on the side of the mean, the other
    // side by symmetry.
    if (x < (a + 1) / (a + b + 2)) return front * beta_fraction(a, b, x) / a;
    return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

// Bisection on the distribution function: slow beside Newton's method but
// sure for every dof, and a report asks for a handful.
double student_t_quantile(double p, double dof) {
    if (!(p > 0) || !(p < 1) || !(dof > 0)) return nan;
    if (p == 0.5) return 0;
    double low = 0, high = 1;
    const double upper = p > 0.5 ? p : 1 - p;
    while (student_t_cdf(high, dof) < upper && high < 1e300) high *= 2;
    for (int i = 0; i < 200 && high - low > 1e-14 * high; ++i) {
        const double mid = 0.5 * (low + high);
        (student_t_cdf(mid, dof) < upper ? low : high) = mid;
    }
    const double t = 0.5 * (low + high);
    return p > 0.5 ? t : -t;
}

}  // namespace evolvo::fit
