/*
 * Steps one parameter at a time away from the fitted estimate, refits the others at each value,
 * and turns the sums of squares into interval ends. profile() sets the threshold and decides which
 * parameters can be walked, walk_all() runs the two sides of each as separate jobs and merges them
 * in a fixed order, and walk() does the stepping for one side. report_profiles() drives this,
 * prints the intervals, warns of points better than the estimate and writes the points to a file.
 * A signal is handed up from walk() through Side to ProfileRun and ends as the exit status.
 */
#include "fit/profile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "fit/statistics.h"
#include "fit/together.h"
#include "runfiles/profile_points.h"

namespace evolvo::fit {

namespace {

// The crossing of the threshold between two profile points, interpolated
// in the root of the rise, which is linear in the distance for a quadratic
// profile: exact where the model is linear.
double crossing(const ProfilePoint& a, const ProfilePoint& b, double best_sse, double threshold) {
    // A refit may end slightly below the estimate's sum of squares; without the clamp at 0 the
    // root would be NaN.
    const double za = std::sqrt(std::fmax(a.sse - best_sse, 0.0));
    const double zb = std::sqrt(std::fmax(b.sse - best_sse, 0.0));
    // With a best of 10, a at 2 with 10, b at 3 with 14 and a threshold of 11, the roots are 0, 2
    // and 1, and the crossing is 2.5.
    const double goal = std::sqrt(threshold - best_sse);
    // Written as a negation so that NaN ends here too; without a rise between the points there is
    // nothing to divide by, and the farther point is taken.
    if (!(zb > za)) return b.value;
    return a.value + (b.value - a.value) * (goal - za) / (zb - za);
}

// Enough for a profile ten times as wide as its linear interval; beyond
// that the end is called open rather than walked for ever.
constexpr int most_steps = 30;

// Holds references, so the model, solution and settings must outlive the walk. signal is an
// output: 0 unless a signal ended a refit.
struct Walk {
    Model& model;
    const Solution& best;
    const SolverSettings& settings;
    double threshold;
    int signal = 0;
};

// Takes box by value because it pins parameter k by setting both of its bounds to the value held;
// the caller's box keeps the real bounds. The result is a crossing, an open end, or an end with a
// failure text, and the points fitted so far stay in points in each case.
ProfileEnd walk(Walk& w, Box box, Eigen::Index k, double first_step, int direction,
                std::vector<ProfilePoint>& points) {
    // Read before the loop, which overwrites both bounds of k.
    const double bound = direction < 0 ? box.lower[k] : box.upper[k];
    ProfilePoint last{w.best.x[k], w.best.sse};
    Eigen::VectorXd x = w.best.x;
    double step = first_step;
    // Steps grow by half each time: a first step of 0.5 standard errors puts the points at
    // distances 0.5, 1.25, 2.375 and 4.0625 from the estimate.
    for (int i = 0; i < most_steps; ++i, step *= 1.5) {
        double v = last.value + direction * step;
        // Multiplying by direction lets one test serve both sides. Going down to a bound of 0, v =
        // -0.2 gives 0.2 and is set to the bound exactly, which the equality test further down
        // relies on.
        if (direction * (v - bound) >= 0) v = bound;
        box.lower[k] = box.upper[k] = x[k] = v;
        const Solution s = solve(w.model, x, box, w.settings);
        if (s.rule == StopRule::signal) {
            w.signal = s.signal;
            return {v, false, "ended by signal " + std::to_string(s.signal)};
        }
        if (s.rule == StopRule::model_failed) return {v, false, s.why};
        const ProfilePoint here{v, s.sse};
        points.push_back(here);
        // Tested before the bound, so that a point on the bound that reaches the threshold still
        // gives a closed end.
        if (s.sse >= w.threshold) return {crossing(last, here, w.best.sse, w.threshold), false, ""};
        if (v == bound) return {bound, true, ""};
        last = here;
        // The next refit starts from this one's parameters, so the others follow the profile from
        // step to step instead of setting out from the estimate again.
        x = s.x;
    }
    // The steps ran out below the threshold: the last value fitted is reported as an open end.
    return {last.value, true, ""};
}

std::string number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

// Gives, for instance, "0.25", "0.25 (open below)" or "none (ended by signal 15)"; a failure takes
// precedence over the value, which then is no interval end.
std::string end_text(const ProfileEnd& e, const char* side) {
    if (!e.failure.empty()) return std::string("none (") + e.failure + ")";
    return number(e.value) + (e.open ? std::string(" (open ") + side + ")" : "");
}

// A profile point below the estimate's sum of squares means the fit ended
// short of its minimum, or beside a second one: the intervals then measure
// from the wrong place, and the user should hear of it.
void warn_of_better_points(const ProfileRun& run, const Solution& best,
                           const std::vector<std::string>& names) {
    // The relative margin keeps rounding in the refits from raising the warning: with a best of
    // 100, a point must lie below 99.9999.
    for (const Profile& p : run.profiles)
        for (const ProfilePoint& q : p.points)
            if (q.sse < best.sse * (1 - 1e-6)) {
                std::cerr << "evolvo-fit: the profile of "
                          << names[static_cast<size_t>(p.parameter)] << " fits better at "
                          << number(q.value) << " (sum of squares " << number(q.sse) << " below "
                          << number(best.sse)
                          << "): the fit did not end at the least sum of squares" << std::endl;
                // Leaves the loop over this profile's points, so a parameter is named at most
                // once.
                break;
            }
}

// One side of one profile, as it is walked.
struct Side {
    // An index into run.profiles, not the parameter's own index.
    size_t profile = 0;
    int direction = 1;
    // Tells a side that walk() has returned from apart from one that was never begun, whose end
    // holds nothing but defaults.
    bool walked = false;
    int signal = 0;
    ProfileEnd end;
    std::vector<ProfilePoint> points;
};

// Walks both sides of every profile not skipped, side by side
// (fit/together.h); each profile's points below the estimate come first, as
// when they were walked one after the other.
void walk_all(Model& model, const Solution& best, const Box& box, const SolverSettings& settings,
              const Uncertainty& u, long at_once, ProfileRun& run) {
    // Filled completely before the jobs start, because they keep references to its elements, which
    // a growing vector would move.
    std::vector<Side> sides;
    for (size_t i = 0; i < run.profiles.size(); ++i)
        if (run.profiles[i].skipped.empty())
            for (const int direction : {-1, 1}) {
                sides.emplace_back();
                sides.back().profile = i;
                sides.back().direction = direction;
            }
    // Each call writes to its own Side and otherwise reads shared data, so sides that run at the
    // same time do not touch each other's results. The refits must use lane, the model handed to
    // this call, not the outer one.
    const auto fit = [&](size_t i, Model& lane) {
        Side& side = sides[i];
        const Eigen::Index k = run.profiles[side.profile].parameter;
        Walk w{lane, best, settings, run.threshold};
        side.end = walk(w, box, k, 0.5 * u.standard_error[k], side.direction, side.points);
        side.walked = true;
        side.signal = w.signal;
    };
    fit_together(model, sides.size(), static_cast<size_t>(at_once), fit, [](size_t) {});
    // Sides are left unwalked only after a signal, which may have come just
    // as the last running side ended well.
    for (const Side& side : sides)
        if (run.signal == 0) run.signal = side.walked ? side.signal : model.stop_signal();
    // Merges in the order of sides, not the order in which they finished. With an estimate of 10
    // and a standard error of 2, a profile lists 9, 7.5 and so on, then 11, 12.5 and so on.
    for (const Side& side : sides) {
        Profile& p = run.profiles[side.profile];
        ProfileEnd& end = side.direction < 0 ? p.lower : p.upper;
        end = side.walked ? side.end
                          : ProfileEnd{NAN, false, "ended by signal " + std::to_string(run.signal)};
        p.points.insert(p.points.end(), side.points.begin(), side.points.end());
    }
    // After a signal, the profiles so far: none that no side of was begun.
    size_t kept = run.profiles.size();
    // Keeps everything up to the last profile with a walked side: if a side of profile 1 was
    // walked and none of profile 2, two profiles remain. An unwalked side among them carries the
    // signal as its failure.
    if (run.signal != 0) {
        kept = 0;
        for (const Side& side : sides)
            if (side.walked) kept = std::max(kept, side.profile + 1);
    }
    // Must follow the merge, which still indexes the full list.
    run.profiles.resize(kept);
}

}  // namespace

// Finds the quantile by bisection between 0 and 40; lower halves are mirrored, so 0.025 gives the
// negative of the result for 0.975, about -1.96.
double normal_quantile(double p) {
    if (p == 0.5) return 0;
    if (p < 0.5) return -normal_quantile(1 - p);
    double low = 0, high = 40;
    for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
        // Half of erfc(mid / sqrt 2) is the probability above mid. While it exceeds 1 - p, mid is
        // too small and becomes the lower end.
        const double mid = 0.5 * (low + high);
        (0.5 * std::erfc(mid / std::sqrt(2.0)) > 1 - p ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

// The confidence is split over two tails, so 0.95 asks for the 0.975 quantile. A sum of squares of
// 20 gives about 23.84 with known errors, and about 29.93 with 10 degrees of freedom, where t is
// about 2.228.
double profile_threshold(double sse, long dof, double confidence, bool absolute) {
    if (absolute) {
        const double z = normal_quantile(0.5 * (1 + confidence));
        return sse + z * z;
    }
    const double t = student_t_quantile(0.5 * (1 + confidence), static_cast<double>(dof));
    return sse * (1 + t * t / static_cast<double>(dof));
}

ProfileRun profile(Model& model, const Solution& best, const Box& box,
                   const SolverSettings& settings, const Uncertainty& u,
                   const std::vector<Eigen::Index>& chosen, double confidence, long at_once) {
    ProfileRun run;
    run.confidence = confidence;
    run.dof = u.degrees_of_freedom;
    // Without a degree of freedom the threshold stays 0, each parameter is skipped below, and the
    // points file gets no threshold row.
    if (run.dof > 0) run.threshold = profile_threshold(best.sse, run.dof, confidence, u.absolute);
    run.absolute = u.absolute;
    for (const Eigen::Index k : chosen) {
        Profile p;
        p.parameter = k;
        // The standard errors are read only where they were determined; NaN otherwise fails the
        // same test as a zero or infinite one.
        const double se = u.determined ? u.standard_error[k] : NAN;
        if (run.dof <= 0)
            p.skipped = "no degree of freedom is left";
        else if (!(std::isfinite(se) && se > 0))
            p.skipped = "no standard error to step from (" +
                        (u.determined ? std::string("at a bound or fixed") : u.why_not) + ")";
        // Skipped parameters are kept as well, so that the printed text can give the reason.
        run.profiles.push_back(p);
    }
    walk_all(model, best, box, settings, u, at_once, run);
    return run;
}

std::string profile_text(const ProfileRun& run, const Solution& best, const Uncertainty& u,
                         const std::vector<std::string>& names) {
    if (run.profiles.empty()) return "";
    const double p = 0.5 * (1 + run.confidence);
    // Uses the same quantile as the threshold, so that the linear interval printed beside each
    // profile is for the same confidence.
    const double t = run.absolute  ? normal_quantile(p)
                     : run.dof > 0 ? student_t_quantile(p, static_cast<double>(run.dof))
                                   : NAN;
    const std::string rule = run.absolute ? "chi^2 + chi^2_1 quantile"
                                          : "S*(1 + F(1, " + std::to_string(run.dof) + ")/" +
                                                std::to_string(run.dof) + ")";
    std::string out = "\nProfile intervals (" + number(100 * run.confidence) +
                      "%, sum of squares up to " + number(run.threshold) + " = " + rule + "):\n";
    for (const Profile& p : run.profiles) {
        const std::string& name = names[static_cast<size_t>(p.parameter)];
        if (!p.skipped.empty()) {
            out += "  " + name + ": no profile, " + p.skipped + "\n";
            continue;
        }
        // An estimate of 10 with a standard error of 2 and t = 2.228 gives a linear interval of
        // 5.544 to 14.456.
        const double x = best.x[p.parameter], half = t * u.standard_error[p.parameter];
        out += "  " + name + ": " + end_text(p.lower, "below") + " to " +
               end_text(p.upper, "above") + "; linear " + number(x - half) + " to " +
               number(x + half) + "\n";
    }
    return out;
}

bool write_profile_points(const std::string& file, const ProfileRun& run, const Solution& best,
                          const std::vector<std::string>& names) {
    std::ofstream out(file);
    out << "name,value,sse\n";
    char line[96];
    for (const Profile& p : run.profiles) {
        if (p.points.empty()) continue;
        const std::string& name = names[static_cast<size_t>(p.parameter)];
        // 17 significant digits let a reader get back exactly the same double; the printed text
        // makes do with six.
        std::snprintf(line, sizeof line, ",%.17g,%.17g\n", best.x[p.parameter], best.sse);
        out << name << line;
        for (const ProfilePoint& q : p.points) {
            std::snprintf(line, sizeof line, ",%.17g,%.17g\n", q.value, q.sse);
            out << name << line;
        }
    }
    // Where the intervals end, so that a drawing of the profiles need not work it out again.
    std::snprintf(line, sizeof line, ",%.17g,%.17g\n", run.confidence, run.threshold);
    if (run.threshold > 0) out << runfiles::profile_threshold_name << line;
    // Closing flushes what is still buffered, so a write that fails at the end shows in the state
    // returned.
    out.close();
    return static_cast<bool>(out);
}

// Keeps the order in which the names were asked for and drops repeats: b, a, b among the names a,
// b gives 1, 0.
std::vector<Eigen::Index> chosen_parameters(const std::vector<std::string>& wanted,
                                            const std::vector<std::string>& names,
                                            std::string* unknown) {
    std::vector<Eigen::Index> chosen;
    for (size_t k = 0; k < names.size(); ++k)
        if (wanted.empty()) chosen.push_back(static_cast<Eigen::Index>(k));
    for (const std::string& one : wanted) {
        size_t k = 0;
        while (k < names.size() && names[k] != one) ++k;
        if (k == names.size()) {
            *unknown = one;
            return {};
        }
        bool again = false;
        for (const Eigen::Index c : chosen) again = again || c == static_cast<Eigen::Index>(k);
        if (!again) chosen.push_back(static_cast<Eigen::Index>(k));
    }
    return chosen;
}

int report_profiles(Model& model, const Solution& best, const Box& box,
                    const SolverSettings& settings, const Uncertainty& u,
                    const std::vector<Eigen::Index>& chosen, const std::vector<std::string>& names,
                    const std::string& file, double confidence, long at_once) {
    // The intervals are printed and flushed before any warning or error, so they are seen even
    // when a signal or a failed write decides the status. After a signal no points file is
    // written.
    const ProfileRun run = profile(model, best, box, settings, u, chosen, confidence, at_once);
    std::fputs(profile_text(run, best, u, names).c_str(), stdout);
    std::fflush(stdout);
    warn_of_better_points(run, best, names);
    if (run.signal != 0) {
        std::cerr << "evolvo-fit: the profiles ended by signal " << run.signal << std::endl;
        return 128 + run.signal;
    }
    if (!write_profile_points(file, run, best, names)) {
        std::cerr << "evolvo-fit: the profile file " << file
                  << " cannot be written: " << std::strerror(errno) << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace evolvo::fit
