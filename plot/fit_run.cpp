/*
 * Prepares the pictures that come from evolvo-fit's own files. read_fit_log cuts the log down to
 * its last run, and the resulting FitLog feeds both observation_fit, which sets the best model run
 * beside the targets, and fit_progress, which follows the values over the run. read_profiles works
 * from a separate file and needs neither. A file that is missing or cannot be used gives an empty
 * result instead of an error, so the other pictures can still be drawn.
 */
#include "plot/fit_run.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sstream>
#include <utility>

#include "plot/evaluation_log.h"
#include "runfiles/evaluation_log.h"
#include "runfiles/profile_points.h"

namespace evolvo::plot {

namespace {

std::string counted(std::size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string value_text(double x) {
    std::ostringstream out;
    out << x;
    return out.str();
}

// evolvo-fit numbers its model runs from 1 on each run and appends them:
// where the numbering does not rise, a run begins.
std::size_t last_run_begins(const std::vector<Evaluation>& e, int& runs) {
    std::size_t begins = 0;
    runs = e.empty() ? 0 : 1;
    // Numbers 1 2 3 1 2 give two runs, the last beginning at index 3. Equal numbers count as a new
    // beginning too, so that 1 1 2 is a run of one evaluation followed by a run of two.
    for (std::size_t i = 1; i < e.size(); ++i)
        if (e[i].kennzahl <= e[i - 1].kennzahl) {
            begins = i;
            ++runs;
        }
    return begins;
}

// The lowest finite value's evaluation, the first of equal ones; nullptr
// where none is finite.
const Evaluation* best_of(const std::vector<Evaluation>& evaluations) {
    const Evaluation* best = nullptr;
    for (const Evaluation& e : evaluations)
        if (std::isfinite(e.value) && (!best || e.value < best->value)) best = &e;
    return best;
}

// A name that is not there gives names.size(), so the result must be tested before it is used as
// an index.
std::size_t column_of(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

}  // namespace

FitLog read_fit_log(const std::string& run_dir, std::vector<std::string>& notes) {
    FitLog f;
    f.path = run_dir + "/" + fit_log_file;
    runfiles::Reading r = runfiles::read_bounded(f.path, runfiles::evaluation_log_limits);
    // A log that does not exist is passed over in silence, since evolvo-fit need not have been
    // run; any other failure to open it is noted.
    if (!r.opened && r.error == ENOENT) return f;
    if (!r.opened || !r.fault.empty()) {
        notes.push_back((r.opened ? r.fault : f.path + ": evolvo-fit's log cannot be read") +
                        "; not drawn");
        return f;
    }
    const EvaluationLog log = read_evaluation_log(r.text);
    if (!log.recognised) {
        notes.push_back(f.path + ": not an evaluation log of evolvo-fit, not drawn");
        return f;
    }
    if (log.malformed_lines > 0)
        notes.push_back(f.path + ": " + std::to_string(log.malformed_lines) +
                        " malformed lines skipped");
    const std::vector<Evaluation>& all = log.series.evaluations;
    const std::size_t begins = last_run_begins(all, f.runs);
    // Earlier runs are dropped here, while f.runs still counts them for the note and the progress
    // label.
    f.evaluations.assign(all.begin() + static_cast<std::ptrdiff_t>(begins), all.end());
    f.observations = log.observations;
    // Set only once the log has proved usable; observation_fit and fit_progress return empty
    // results without it.
    f.present = true;
    if (f.runs > 1)
        notes.push_back(f.path + ": " + std::to_string(f.runs) +
                        " runs of evolvo-fit in the log; drawing the last");
    return f;
}

ObservationFit observation_fit(const std::vector<ObservationRule>& rules, const FitLog& log,
                               std::vector<std::string>& notes) {
    ObservationFit fit;
    if (rules.empty() || !log.present) return fit;
    const Evaluation* best = best_of(log.evaluations);
    if (!best) {
        notes.push_back("observations.png not drawn: no model run in " + log.path +
                        " gave a value yet");
        return fit;
    }
    for (const ObservationRule& r : rules) {
        ObservedValue v{r.name, r.target, 0, r.sigma > 0, NAN};
        // A given sigma is the error itself; otherwise a weight w stands for an error of
        // 1/sqrt(w), so a weight of 4 gives 0.5. With neither, the error is 0. The flag set above
        // tells a given sigma from a derived error.
        v.error = r.sigma > 0 ? r.sigma : r.weight > 0 ? 1 / std::sqrt(r.weight) : 0;
        const std::size_t at = column_of(log.observations, r.name);
        // For an absent column the index equals the number of names and so lies past a record with
        // one number for each name. The value then stays nan, but the observation keeps its place
        // in the list.
        if (at < best->observed.size())
            v.fitted = best->observed[at];
        else
            notes.push_back("observations.png: " + log.path + " has no column obs:" + r.name);
        fit.values.push_back(v);
    }
    fit.fitted_label = "best evaluation " + std::to_string(best->kennzahl) +
                       " of evolvo-fit (value " + value_text(best->value) + ")";
    return fit;
}

FitProgress fit_progress(const FitLog& log, Scale scale, std::vector<std::string>& notes) {
    FitProgress p;
    if (!log.present) return p;
    std::size_t failed = 0;
    for (const Evaluation& e : log.evaluations) {
        const Point here{static_cast<double>(e.kennzahl), e.value};
        if (!std::isfinite(e.value)) {
            ++failed;
            continue;
        }
        p.values.push_back(here);
        // A point is added only where the value falls: 5, 7, 3 in model runs 1 to 3 give (1, 5)
        // and (3, 3).
        if (p.best_so_far.empty() || e.value < p.best_so_far.back().y)
            p.best_so_far.push_back(here);
    }
    // Carries the lowest value on to the last run that gave one: 5, 3, 4 give (1, 5), (2, 3) and
    // then (3, 3). The first finite value always enters both lists, so back() has a point to
    // return.
    if (!p.values.empty() && p.values.back().x > p.best_so_far.back().x)
        p.best_so_far.push_back({p.values.back().x, p.best_so_far.back().y});
    // Decided on all finite values, before those that a logarithmic axis cannot show are taken
    // out.
    p.log = logarithmic_axis(p.values, scale);
    if (p.log) {
        const auto before = p.values.size();
        p.values.erase(std::remove_if(p.values.begin(), p.values.end(),
                                      [](const Point& q) { return !(q.y > 0); }),
                       p.values.end());
        if (p.values.size() < before)
            notes.push_back("fit-progress.png: " + counted(before - p.values.size(), "value") +
                            " of 0 or below not drawn on a logarithmic axis");
        // These points repeat values already counted above, so they get no note of their own.
        p.best_so_far.erase(std::remove_if(p.best_so_far.begin(), p.best_so_far.end(),
                                           [](const Point& q) { return !(q.y > 0); }),
                            p.best_so_far.end());
    }
    if (failed > 0)
        notes.push_back("fit-progress.png: " + counted(failed, "failed model run") + " not drawn");
    // The last run is the one drawn, so its number equals the count, as in "run 3 of 3".
    if (log.runs > 1)
        p.label = "run " + std::to_string(log.runs) + " of " + std::to_string(log.runs);
    return p;
}

Profiles read_profiles(const std::string& run_dir, std::vector<std::string>& notes) {
    Profiles out;
    const std::string path = run_dir + "/" + profile_points_file;
    runfiles::Reading r = runfiles::read_bounded(path, runfiles::profile_points_limits);
    // A file that cannot be opened means no profiles, whatever the reason, and passes without a
    // note.
    if (!r.opened) return out;
    if (!r.fault.empty()) {
        notes.push_back(r.fault + "; profiles.png not drawn");
        return out;
    }
    const runfiles::ProfilePointsFile f = runfiles::parse_profile_points(r.text);
    if (!f.recognised) {
        notes.push_back(path + ": not evolvo-fit's profile points, not drawn");
        return out;
    }
    if (f.malformed_lines > 0)
        notes.push_back(path + ": " + std::to_string(f.malformed_lines) +
                        " malformed lines skipped");
    for (const runfiles::ParameterProfile& p : f.profiles) {
        ProfileCurve c{p.name, {p.estimate.value, p.estimate.sse}, {}};
        c.points.push_back(c.estimate);
        for (const runfiles::ProfilePoint& q : p.points) c.points.push_back({q.value, q.sse});
        // The estimate went in first, so it has to be sorted into place for the curve to run from
        // left to right: estimate 2 with points 1 and 3 becomes 1, 2, 3. The stable sort keeps it
        // ahead of a point at the same parameter value.
        std::stable_sort(c.points.begin(), c.points.end(),
                         [](const Point& a, const Point& b) { return a.x < b.x; });
        out.curves.push_back(c);
    }
    // The curves are drawn with or without a threshold; its absence is noted only when there is a
    // curve to miss it.
    if (f.has_threshold) {
        out.threshold = f.threshold;
        out.confidence = f.confidence;
    } else if (!out.curves.empty()) {
        notes.push_back("profiles.png: " + path +
                        " gives no threshold; the intervals' line is not drawn");
    }
    return out;
}

}  // namespace evolvo::plot
