/*
 * Runs one fit from command line to exit status. run_program() reads the options and turns the
 * exceptions it knows into messages and a status; fit() does the work in between. fit() reads
 * configuration and problem, settles start, bounds and solver settings, and then evaluates, solves
 * or runs a multistart on one CoupledModel. A Report collects the solution, value and uncertainty,
 * from which the summary, the result file and any profiles are made. The Seam supplies the clock
 * and the stop signal; messages go to standard error, results to standard output.
 */
#include "fit/program.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "coupling/loop.h"
#include "coupling/residuals.h"
#include "fit/levenberg_marquardt.h"
#include "fit/model.h"
#include "fit/multistart.h"
#include "fit/options.h"
#include "fit/profile.h"
#include "fit/report.h"
#include "fit/start_file.h"
#include "fit/uncertainty.h"

namespace evolvo::fit {

namespace {

void complain(const std::string& what) { std::cerr << "evolvo-fit: " << what << std::endl; }

// Thrown for input that was read but that a fit cannot use; run_program() prints the text and
// returns 2. It does not derive from std::exception, so it needs its own handler.
struct Refusal {
    std::string what;
};

using formats::Problem;
using formats::ProblemParameter;

// The option wins over EVOLVO_SIM_CONFIG, and that over the default name; a variable set to an
// empty string counts as not set.
std::string config_file_of(const Options& o) {
    if (!o.config_file.empty()) return o.config_file;
    const char* named = std::getenv("EVOLVO_SIM_CONFIG");
    return named && *named ? named : "evolvo-sim.cfg";
}

// evolvo-fit is one process with one log and one work directory: what
// evolvo sets for a simulator instance does not apply to it.
const char* environment(const char* name) {
    // nullptr is what getenv returns for an unset variable, so the setup sees these two as unset
    // whatever evolvo exported.
    if (std::strcmp(name, "EVOLVO_INSTANCE") == 0 || std::strcmp(name, "EVOLVO_TRANSFER") == 0)
        return nullptr;
    return std::getenv(name);
}

coupling::Setup set_up(const std::string& config_file, Seam& seam) {
    coupling::Setup s =
        coupling::set_up(config_file, environment, [&seam] { return seam.stop_signal() != 0; });
    // Refused here, before a model is created, since the solver needs a vector of residuals and
    // not one number.
    if (s.config.rule == coupling::Rule::value)
        throw Refusal{s.config.file +
                      ": a \"value\" rule gives one number per run and no residuals to fit; "
                      "use \"series\" or \"observation\" rules, or optimize the value with "
                      "evolvo and evolvo-sim"};
    return s;
}

// Keeps the order of the problem's parameters. Start vector, box and names all use that order, so
// index k means the same parameter in each of them.
std::vector<std::string> names_of(const Problem& p) {
    std::vector<std::string> names;
    for (const ProblemParameter& q : p.parameters) names.push_back(q.name);
    return names;
}

// The problem file evolvo-sim has read with its configuration; a fit needs
// one, also where evolvo-sim on its own can do without.
const Problem& problem_of(const coupling::Setup& s) {
    if (!s.problem) throw Refusal{s.config.problem_file + ": " + s.problem_unread};
    // The reference points into the setup, which must therefore outlive it; fit() keeps its Setup
    // until it returns.
    return *s.problem;
}

// Takes the start from the problem, or from a start file where one is named, and moves it into the
// bounds.
Eigen::VectorXd start_of(const Options& o, const Problem& p, const Box& box, Seam& seam) {
    const Eigen::Index n = static_cast<Eigen::Index>(p.parameters.size());
    Eigen::VectorXd x(n);
    if (o.start_file.empty()) {
        for (Eigen::Index k = 0; k < n; ++k) x[k] = p.parameters[static_cast<size_t>(k)].start;
    } else {
        std::string note;
        const std::vector<double> v = read_start(o.start_file, names_of(p), &note,
                                                 [&seam] { return seam.stop_signal() != 0; });
        if (!note.empty()) complain(note);
        for (Eigen::Index k = 0; k < n; ++k) x[k] = v[static_cast<size_t>(k)];
    }
    // x is kept unchanged beside the moved copy, so that the loop can name each parameter that was
    // moved, with both numbers.
    Eigen::VectorXd inside = into_box(x, box);
    for (Eigen::Index k = 0; k < n; ++k)
        if (inside[k] != x[k])
            complain("the start " + evolvo::sim::number_text(x[k]) + " of " +
                     p.parameters[static_cast<size_t>(k)].name +
                     " lies outside its bounds; starting at " +
                     evolvo::sim::number_text(inside[k]));
    return inside;
}

// Two parameters whose estimates move together this closely are hardly
// told apart, also where the model prints too few digits for J to be
// singular; named at the report's limit, so that the terminal and the
// summary flag the same pairs.
void warn_of_correlations(const Report& r) {
    if (!r.uncertainty.determined) return;
    // c starts after a, so each pair is named once and the diagonal of ones is left out.
    for (size_t a = 0; a < r.names.size(); ++a)
        for (size_t c = a + 1; c < r.names.size(); ++c) {
            const double q = r.uncertainty.correlation(static_cast<Eigen::Index>(a),
                                                       static_cast<Eigen::Index>(c));
            // The size of the correlation counts, not its sign: with a limit of 0.99, -0.995 is
            // reported too. Entries that are not finite are passed over.
            if (std::isfinite(q) && std::fabs(q) > r.correlation_warning) {
                char text[32];
                std::snprintf(text, sizeof text, "%.6f", q);
                complain(r.names[a] + " and " + r.names[c] + " are correlated by " + text +
                         ": the data hardly tell them apart");
            }
        }
}

std::string runs_text(long calls) {
    return std::to_string(calls) + (calls == 1 ? " model run" : " model runs");
}

// With the automatic mode the configuration decides, otherwise the option. Multistart and the
// final uncertainty both ask here, so they treat the errors alike.
bool absolute_sigma(const Options& o, const coupling::Setup& s) {
    if (o.sigma == SigmaMode::automatic) return coupling::errors_given(s.config);
    return o.sigma == SigmaMode::absolute;
}

MultistartSettings multistart_settings(const Options& o, const coupling::Setup& s,
                                       const Problem& p) {
    MultistartSettings ms;
    ms.starts = o.multistart;
    ms.configuration = s.config.file;
    ms.problem = p.name;
    ms.names = names_of(p);
    // This limit and the error mode below are the same that fit() passes to uncertainty() for the
    // final solution.
    ms.singular_limit = o.singular_limit;
    ms.absolute = absolute_sigma(o, s);
    ms.at_once = o.fits_at_once;
    return ms;
}

int fit(const Options& o, Seam& seam) {
    // Taken before the setup, so the wall time includes reading the files.
    const double began = seam.now();
    coupling::Setup s = set_up(config_file_of(o), seam);
    // The configuration's log is the search's, which a polish in the
    // search's directory must leave as the search wrote it.
    s.log = o.log_file;
    const Problem& p = problem_of(s);
    const Eigen::Index n = static_cast<Eigen::Index>(p.parameters.size());
    Box box{Eigen::VectorXd(n), Eigen::VectorXd(n)};
    for (Eigen::Index k = 0; k < n; ++k) {
        box.lower[k] = p.parameters[static_cast<size_t>(k)].lower;
        box.upper[k] = p.parameters[static_cast<size_t>(k)].upper;
    }
    const Eigen::VectorXd start = start_of(o, p, box, seam);
    SolverSettings st;
    st.diff_step = o.diff_step;
    st.central = o.central;
    st.broyden = o.broyden;
    st.ftol = o.ftol;
    st.xtol = o.xtol;
    st.gtol = o.gtol;
    // Model runs for one Jacobian by differences: one for each parameter, or two when central.
    const long columns = o.central ? 2 * n : n;
    // With three parameters the default budget is 400 runs; the least accepted is 4, or 7 with
    // central differences.
    st.max_evaluations = o.max_evaluations > 0 ? o.max_evaluations : 100 * (n + 1);
    if (st.max_evaluations < 1 + columns)
        throw Refusal{"--max-evaluations " + std::to_string(st.max_evaluations) +
                      " is less than the start and its Jacobian need (" +
                      std::to_string(1 + columns) + ")"};
    // Changes this process's own environment, which programs started from it later inherit; the
    // final 1 replaces a value already there.
    setenv("EVOLVO_SIM_HOME", s.home.c_str(), 1);
    std::string unknown;
    // Looked up before the fit, so that a mistyped name is refused at once and not after all the
    // model runs.
    const std::vector<Eigen::Index> profiled =
        chosen_parameters(o.profile_names, names_of(p), &unknown);
    if (!unknown.empty()) throw Refusal{"--profile: " + p.name + " has no parameter " + unknown};
    CoupledModel model(s, names_of(p), seam, o.jobs, o.launcher);
    Report r;
    r.problem = p.name;
    r.names = names_of(p);
    std::string minima;
    // An evaluation for the uncertainty alone takes precedence over multistart, and that over a
    // single solve. minima stays empty unless multistart fills it, and printing it then adds
    // nothing.
    r.solution = o.uncertainty_only ? evaluate_at(model, start, box, st)
                 : o.multistart > 0
                     ? multistart(model, start, box, st, multistart_settings(o, s, p), &minima)
                     : solve(model, start, box, st);
    r.seconds = seam.now() - began;
    const Solution& sol = r.solution;
    // Both early returns come before anything uses the residuals and the Jacobian as results.
    // Signal 15, for example, gives status 143.
    if (sol.rule == StopRule::signal) {
        complain("ended by signal " + std::to_string(sol.signal) + " after " +
                 runs_text(sol.calls) + "; no result file");
        return 128 + sol.signal;
    }
    if (sol.rule == StopRule::model_failed) {
        complain(sol.why + "; no estimate after " + runs_text(sol.calls));
        return 1;
    }
    // value_of takes a std::vector, so the residuals are copied out of the Eigen vector's
    // contiguous storage.
    r.value = coupling::value_of(s.config, s.measured.size(),
                                 std::vector<double>(sol.r.data(), sol.r.data() + sol.r.size()));
    r.uncertainty = uncertainty(sol.x, sol.J, sol.r, box, o.singular_limit, absolute_sigma(o, s));
    r.confidence = o.confidence;
    r.correlation_warning = o.correlation_warning;
    complain("stopped: " + sol.why);
    if (!r.uncertainty.determined) complain("no error bars: " + r.uncertainty.why_not);
    warn_of_correlations(r);
    std::fputs(minima.c_str(), stdout);
    std::fputs(summary_text(r).c_str(), stdout);
    // The summary is out, but a fit whose result file is missing must not
    // look finished to a script that goes on to read it.
    if (!write_result(o.result_file, r)) {
        complain("the result file " + o.result_file +
                 " cannot be written: " + std::strerror(errno));
        return 1;
    }
    // Without --confidence the profiles take the customary 95%.
    if (o.profile)
        return report_profiles(model, sol, box, st, r.uncertainty, profiled, r.names,
                               o.profile_file, o.confidence > 0 ? o.confidence : 0.95,
                               o.fits_at_once);
    // Reached when no profiles were asked for. With them the status is that of report_profiles();
    // the result file is already written by then, so a signal during the profiles does not cost
    // it.
    return 0;
}

}  // namespace

int run_program(int argc, char** argv, Seam& seam) {
    const CommandLine c = read_command_line(argc, argv);
    // The command line alone settled the run; its status is passed on unchanged.
    if (!c.go_on) return c.status;
    try {
        return fit(c.options, seam);
    } catch (const coupling::ConfigError& e) {
        complain(e.what());
    } catch (const StartError& e) {
        complain(e.what());
    } catch (const Refusal& e) {
        complain(e.what);
    } catch (const MultistartError& e) {
        complain(e.what);
    } catch (const coupling::SetUpStopped&) {
        complain("ended by signal " + std::to_string(seam.stop_signal()) +
                 " before the first model run; no result file");
        // A signal during the setup has its own status and so returns here, while the handlers
        // above fall through to the 2 below.
        return 128 + seam.stop_signal();
    }
    return 2;
}

}  // namespace evolvo::fit
