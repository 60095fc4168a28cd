// The two distributions a fit's report needs: the chance of a sum of
// squares at least as large as the fit's when the errors are the user's
// (chi^2 with the fit's degrees of freedom), and Student's t for the
// confidence intervals. Written out here, since the project carries no
// numerical library beyond Eigen.
#pragma once

namespace evolvo::fit {

// The regularized upper incomplete gamma function Q(a, x) = Γ(a, x)/Γ(a),
// a > 0 and x >= 0; nan outside.
double upper_gamma(double a, double x);

// P(X >= chi2) for X chi^2-distributed with dof degrees of freedom (dof > 0).
double chi2_upper_tail(double chi2, double dof);

// The regularized incomplete beta function I_x(a, b), a, b > 0, 0 <= x <= 1.
double incomplete_beta(double a, double b, double x);

// t with P(T <= t) = p for Student's t with dof degrees of freedom
// (0 < p < 1, dof > 0); nan outside.
double student_t_quantile(double p, double dof);

}  // namespace evolvo::fit
