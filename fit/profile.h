// Profile intervals: each chosen parameter is held at values stepped out
// from its estimate on both sides, the others fitted again at each, until
// the sum of squares passes S·(1 + F(1, m − n)/(m − n)), S the fit's sum of
// squares and F the confidence level's quantile; with known errors, where
// the sum of squares is χ², S + χ²₁'s quantile (3.84 at 95%). For a model linear in its
// parameters that is exactly the estimate ± t·SE; for a curved one the
// interval is where the data, not the linearization, put it.
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

#include "fit/levenberg_marquardt.h"
#include "fit/together.h"
#include "fit/uncertainty.h"

namespace evolvo::fit {

// S·(1 + t²/dof), t the (1 + confidence)/2 quantile with dof degrees of
// freedom: t² is F(1, dof)'s confidence quantile. With known errors
// (absolute) S + z², z the normal quantile: z² is χ²₁'s.
double profile_threshold(double sse, long dof, double confidence, bool absolute = false);

// The p quantile of the standard normal distribution (0 < p < 1).
double normal_quantile(double p);

struct ProfilePoint {
    double value = 0, sse = 0;
};

// One end of a profile interval.
struct ProfileEnd {
    double value = 0;
    bool open = false;    // the bound (or the last step) came before the threshold
    std::string failure;  // not empty: no end, and why
};

struct Profile {
    Eigen::Index parameter = 0;
    std::string skipped;               // not empty: no profile, and why
    std::vector<ProfilePoint> points;  // in the order they were fitted
    ProfileEnd lower, upper;
};

struct ProfileRun {
    double confidence = 0.95;
    double threshold = 0;
    long dof = 0;
    bool absolute = false;  // known errors: the χ² threshold
    std::vector<Profile> profiles;
    int signal = 0;  // a signal ended the profiles
};

// best: the fit's solution; chosen: the parameters to profile. Both sides of
// each, at_once of them side by side (fit/together.h).
ProfileRun profile(Model& model, const Solution& best, const Box& box,
                   const SolverSettings& settings, const Uncertainty& u,
                   const std::vector<Eigen::Index>& chosen, double confidence,
                   long at_once = default_fits_at_once);

// The indices of wanted in names, all of names when wanted is empty; the
// first name not among them in *unknown, and nothing chosen.
std::vector<Eigen::Index> chosen_parameters(const std::vector<std::string>& wanted,
                                            const std::vector<std::string>& names,
                                            std::string* unknown);

// After the fit: the profiles at the confidence level, their intervals on
// standard output, their points in file. The exit status: 0, 1 when the
// file cannot be written, 128 + the signal that ended the profiles.
int report_profiles(Model& model, const Solution& best, const Box& box,
                    const SolverSettings& settings, const Uncertainty& u,
                    const std::vector<Eigen::Index>& chosen, const std::vector<std::string>& names,
                    const std::string& file, double confidence,
                    long at_once = default_fits_at_once);

// The intervals beside the linear ones, for standard output.
std::string profile_text(const ProfileRun& run, const Solution& best, const Uncertainty& u,
                         const std::vector<std::string>& names);

// name,value,sse per line, the estimate first in each profile, then the
// threshold's row (runfiles/profile_points.h has the layout).
bool write_profile_points(const std::string& file, const ProfileRun& run, const Solution& best,
                          const std::vector<std::string>& names);

}  // namespace evolvo::fit
