/*
 * Fits the model from the user's start and from points spread over the bounds, groups the results
 * into distinct minima and returns the solution with the lowest sum of squares. Each start that
 * ends is appended to a file, from which a later run of the same command line takes the outcomes
 * and fits only the missing starts. The map of outcomes by start number joins what was read back
 * with what is fitted now, and both the grouping and the text work from it. A signal ends the work
 * before the grouping.
 */
#include "fit/multistart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "fit/halton.h"
#include "fit/together.h"
#include "fit/uncertainty.h"

namespace evolvo::fit {

namespace {

// The longest results, such as -1.23457e-308, take 13 characters, well within the buffer.
std::string g6(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

// An infinite bound would make the points of multistart_point infinite or NaN. multistart checks
// this first, before the file is touched or a model is run.
void require_bounds(const Box& box, const std::vector<std::string>& names) {
    for (Eigen::Index k = 0; k < box.lower.size(); ++k)
        if (!std::isfinite(box.lower[k]) || !std::isfinite(box.upper[k]))
            throw MultistartError{"--multistart spreads its starts over the bounds, and " +
                                  names[static_cast<size_t>(k)] +
                                  " has none that is finite; give it finite bounds in the "
                                  "problem file"};
}

// What a file must begin with to belong to this run: the same K, sequence,
// configuration, problem, start and bounds.
std::string identity(const MultistartSettings& ms, const Eigen::VectorXd& start, const Box& box) {
    std::string s = "# evolvo-fit --multistart " + std::to_string(ms.starts) +
                    " halton; configuration " + ms.configuration + "; problem " + ms.problem;
    for (size_t k = 0; k < ms.names.size(); ++k) {
        const auto i = static_cast<Eigen::Index>(k);
        s += "; " + ms.names[k] + " " + g17(start[i]) + " " + g17(box.lower[i]) + " " +
             g17(box.upper[i]);
    }
    return s;
}

// For parameters a and b this gives start,status,sse,s2,calls,a,b,se:a,se:b.
std::string heading(const std::vector<std::string>& names) {
    std::string s = "start,status,sse,s2,calls";
    for (const std::string& n : names) s += "," + n;
    for (const std::string& n : names) s += ",se:" + n;
    return s;
}

// The outcomes that a killed run of the same command line left; none when
// there is no file. A file of another run is refused, never overwritten.
MultistartFile read_back(const MultistartSettings& ms, const std::string& id) {
    std::ifstream in(ms.file);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return read_multistart_file(text.str(), id, ms.names.size(), ms.starts, ms.file);
}

// Any ending but a failed model or a signal counts as ok. Standard errors and s2 stay NaN when the
// start failed or no Jacobian could be had; same_minimum and minima_text both test for that.
StartOutcome outcome_of(long k, const Solution& sol, const Box& box, const MultistartSettings& ms) {
    StartOutcome o;
    o.start = k;
    o.calls = sol.calls;
    o.ok = sol.rule != StopRule::model_failed && sol.rule != StopRule::signal;
    o.x.assign(sol.x.data(), sol.x.data() + sol.x.size());
    o.standard_error.assign(o.x.size(), NAN);
    o.s2 = NAN;
    if (!o.ok) return o;
    o.sse = sol.sse;
    if (sol.J.size() == 0) return o;
    const Uncertainty u = uncertainty(sol.x, sol.J, sol.r, box, ms.singular_limit, ms.absolute);
    o.s2 = u.s2;
    for (size_t i = 0; i < o.x.size(); ++i)
        o.standard_error[i] = u.standard_error[static_cast<Eigen::Index>(i)];
    return o;
}

std::string starts_text(const std::vector<long>& starts) {
    std::string s;
    for (const long k : starts) s += (s.empty() ? "" : ", ") + std::to_string(k);
    return s;
}

// Where the starts go as they end: the outcomes, their file, and the
// solutions fitted in this run.
struct Finished {
    // All three belong to multistart and are only borrowed here, so a Finished must not outlive
    // that call.
    std::map<long, StartOutcome>& done;
    std::ofstream& out;
    std::map<long, Solution>& fitted;
};

// Fits the starts missing from f.done side by side, each on file as it ends,
// so that a kill loses only those still running. False, with the solution of
// the first start that a signal ended, when one did.
bool fit_missing(Model& model, const Eigen::VectorXd& start, const Box& box,
                 const SolverSettings& settings, const MultistartSettings& ms, Finished f,
                 Solution* signalled) {
    std::vector<long> missing;
    // Start 0 is the user's own and 1 to K are spread points, so K = 20 means 21 fits. A start on
    // file as failed is in f.done too and is not tried again.
    for (long k = 0; k <= ms.starts; ++k)
        if (f.done.count(k) == 0) missing.push_back(k);
    std::vector<Solution> solved(missing.size());
    bool stopped = false;
    // Writes only to its own slot of solved, so fits running side by side do not meet there.
    const auto fit = [&](size_t i, Model& lane) {
        const long k = missing[i];
        solved[i] = solve(lane, k == 0 ? start : multistart_point(k, box), box, settings);
    };
    // Changes the maps, the stream and stopped without a lock, so it must be called for one start
    // at a time.
    const auto ended = [&](size_t i) {
        const long k = missing[i];
        // A start cut short by a signal is neither filed nor entered in f.done, so the next run
        // fits it afresh.
        if (solved[i].rule == StopRule::signal) {
            if (!stopped) *signalled = solved[i];
            stopped = true;
            return;
        }
        f.done[k] = outcome_of(k, solved[i], box, ms);
        // Rows stand in the order in which starts end, not by number; each carries its start
        // number.
        f.out << multistart_row(f.done[k]) << std::flush;
        // The move comes last, since outcome_of still reads the solution.
        f.fitted[k] = std::move(solved[i]);
    };
    fit_together(model, missing.size(), static_cast<size_t>(ms.at_once), fit, ended);
    return !stopped;
}

}  // namespace

// Stretches the k-th point of the Halton sequence from the unit cube onto the box: a coordinate of
// 0.25 between bounds 2 and 10 becomes 4. It depends on k and the box alone, so a resumed run gets
// the same starts.
Eigen::VectorXd multistart_point(long k, const Box& box) {
    const auto n = static_cast<unsigned>(box.lower.size());
    const std::vector<double> u = halton_point(static_cast<unsigned long>(k), n);
    Eigen::VectorXd x(box.lower.size());
    for (Eigen::Index i = 0; i < x.size(); ++i)
        x[i] = box.lower[i] + u[static_cast<size_t>(i)] * (box.upper[i] - box.lower[i]);
    return x;
}

bool same_minimum(const StartOutcome& a, const StartOutcome& b, const Box& box) {
    for (size_t k = 0; k < a.x.size(); ++k) {
        const auto i = static_cast<Eigen::Index>(k);
        double tolerance = 1e-4 * (box.upper[i] - box.lower[i]);
        const double e = std::max(a.standard_error[k], b.standard_error[k]);
        if (std::isfinite(e)) tolerance = std::max(tolerance, 0.1 * e);
        // Written as a negation so that a NaN in either point counts as a difference.
        if (!(std::fabs(a.x[k] - b.x[k]) <= tolerance)) return false;
    }
    return true;
}

// Sorting first makes the first member of each group its best and puts the minima in rising order.
// Later outcomes are compared with that best alone, so a chain of near neighbours does not merge
// distant points. On equal sums the order passed in decides, which from multistart is the lower
// start number.
std::vector<Minimum> distinct_minima(std::vector<StartOutcome> outcomes, const Box& box) {
    std::stable_sort(outcomes.begin(), outcomes.end(),
                     [](const StartOutcome& a, const StartOutcome& b) { return a.sse < b.sse; });
    std::vector<Minimum> minima;
    for (const StartOutcome& o : outcomes) {
        if (!o.ok) continue;
        auto m = std::find_if(minima.begin(), minima.end(),
                              [&](const Minimum& q) { return same_minimum(q.best, o, box); });
        if (m == minima.end())
            minima.push_back({o, {o.start}});
        else
            m->starts.push_back(o.start);
    }
    // The starts were added in the order of their sums of squares; the text lists them by number.
    for (Minimum& m : minima) std::sort(m.starts.begin(), m.starts.end());
    return minima;
}

std::string minima_text(const std::vector<Minimum>& minima, const std::vector<std::string>& names,
                        long fitted_now, long read_back, long failed) {
    std::string s = "multistart: " + std::to_string(fitted_now) + " starts fitted now, " +
                    std::to_string(read_back) + " read back, " + std::to_string(failed) +
                    " failed; " + std::to_string(minima.size()) +
                    (minima.size() == 1 ? " distinct minimum\n" : " distinct minima\n");
    for (size_t m = 0; m < minima.size(); ++m) {
        const StartOutcome& b = minima[m].best;
        s += "minimum " + std::to_string(m + 1) + ": sum of squares " + g6(b.sse) + " (starts " +
             starts_text(minima[m].starts) + ")\n";
        for (size_t k = 0; k < names.size(); ++k)
            s += "  " + names[k] + ":  " + g6(b.x[k]) + "  +/-  " +
                 (std::isfinite(b.standard_error[k]) ? g6(b.standard_error[k]) : "none") + "\n";
    }
    if (minima.size() >= 2) {
        const double s2 = minima[0].best.s2;
        const double rise = minima[1].best.sse - minima[0].best.sse;
        // Without a finite s2 the limit is 0, and as the minima are sorted the rise is not below
        // it, so nothing is claimed. With s2 = 0.2 the limit is 0.768: sums of 10.0 and 10.5 count
        // as equally good.
        const double limit = std::isfinite(s2) ? equally_good_factor * s2 : 0;
        if (rise < limit)
            s += "the parameters are not determined uniquely: minima 1 and 2 fit equally well "
                 "(their sums of squares differ by " +
                 g6(rise) + ", less than 3.84 s^2 = " + g6(limit) + ")\n";
    }
    return s;
}

Solution multistart(Model& model, const Eigen::VectorXd& start, const Box& box,
                    const SolverSettings& settings, const MultistartSettings& ms,
                    std::string* text) {
    require_bounds(box, ms.names);
    const std::string id = identity(ms, start, box);
    MultistartFile kept = read_back(ms, id);
    std::map<long, StartOutcome>& done = kept.done;
    const long read = static_cast<long>(done.size());
    std::error_code cut;
    // The torn end must go before the file is opened for appending, or the next row would be
    // joined to a half-written one.
    if (kept.torn_end) std::filesystem::resize_file(ms.file, kept.whole, cut);
    std::ofstream out(ms.file, std::ios::app);
    // Without the file a kill would lose every finished start.
    if (cut || !out) throw MultistartError{ms.file + " cannot be written"};
    if (read == 0) out << id << "\n" << heading(ms.names) << "\n" << std::flush;
    std::map<long, Solution> fitted;
    Solution signalled;
    // On a signal *text is left unset.
    if (!fit_missing(model, start, box, settings, ms, {done, out, fitted}, &signalled))
        return signalled;
    std::vector<StartOutcome> all;
    long failed = 0;
    for (const auto& [k, o] : done) {
        all.push_back(o);
        failed += o.ok ? 0 : 1;
    }
    const std::vector<Minimum> minima = distinct_minima(all, box);
    *text = minima_text(minima, ms.names, static_cast<long>(fitted.size()), read, failed);
    // With no start ok, the caller still needs a solution that tells of the failure: the
    // lowest-numbered one fitted now or, when all were read back, a fresh fit from the user's
    // start.
    if (minima.empty())
        return fitted.empty() ? solve(model, start, box, settings) : fitted.begin()->second;
    const long best = minima[0].best.start;
    if (fitted.count(best) != 0) return fitted[best];
    // The file holds the best start's parameters but not its residuals or Jacobian, so the model
    // is run again at that point without a new fit.
    const Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(
        minima[0].best.x.data(), static_cast<Eigen::Index>(minima[0].best.x.size()));
    return evaluate_at(model, x, box, settings);
}

}  // namespace evolvo::fit
