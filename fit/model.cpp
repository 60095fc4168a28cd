/*
 * Turns points in parameter space into residual vectors by running the user's command in a
 * directory per point. A batch passes through three stages: directories, filled templates and job
 * lines are prepared; the seam runs the jobs; the outcomes are read back, then logged and cleaned
 * up in the points' order. Failures travel as text in Evaluation::failure, so a bad point does not
 * end its batch. The priors' residuals are appended after the run's own, and exact_rows relies on
 * finding them there when it overwrites their differenced derivatives.
 */
#include "fit/model.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "coupling/evaluation_dir.h"
#include "coupling/evaluation_log.h"
#include "coupling/model_output.h"
#include "coupling/residuals.h"
#include "exchange/simulator_side/simulator_side.h"

namespace evolvo::fit {

namespace {

// Inside single quotes the shell treats only the quote itself specially, so each quote closes the
// string, adds an escaped one and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The stream drops trailing zeros, so 90 reads 90 where std::to_string would give 90.000000.
std::string seconds_text(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

// What went wrong with a run, worded as evolvo-sim words it; empty when the
// command ended well.
std::string run_failure(const coupling::Finished& f, double time_limit) {
    // The first match wins, so a run that was stopped or timed out is reported as that and not by
    // its exit status.
    if (f.stopped) return "evolvo-fit was told to end";
    if (f.timed_out)
        return "the command ran longer than the time limit of " + seconds_text(time_limit) +
               " s and was ended";
    if (f.status != 0) return "the command ended with exit status " + std::to_string(f.status);
    return "";
}

}  // namespace

std::string job_command(const std::string& command, long kennzahl, const std::string& launcher) {
    // A separate assignment and export, not a prefix to the command, so that the number holds for
    // the whole of a compound command: in VAR=7 a && b only a would see it.
    const std::string env =
        "EVOLVO_SIM_KENNZAHL=" + std::to_string(kennzahl) + "; export EVOLVO_SIM_KENNZAHL; ";
    if (launcher.empty()) return env + command;
    // The command goes in as one quoted argument, so its pipes and redirections belong to the
    // inner shell under the launcher. The launcher itself is unquoted and may bring arguments of
    // its own.
    return env + launcher + " /bin/sh -c " + shell_quoted(command);
}

// setup and seam are kept by reference and must outlive the model. names gives the order of the
// coordinates in each point.
CoupledModel::CoupledModel(const coupling::Setup& setup, std::vector<std::string> names, Seam& seam,
                           int jobs, std::string launcher)
    : setup_(setup),
      names_(std::move(names)),
      seam_(seam),
      jobs_(jobs),
      launcher_(std::move(launcher)) {
    if (setup_.config.keep_best)
        best_ = coupling::start_best(setup_.work, setup_.config.series.table, fit_best_dir);
}

Written CoupledModel::as_written(const Eigen::VectorXd& x) {
    Written w{x, Eigen::VectorXd::Zero(x.size())};
    for (Eigen::Index k = 0; k < x.size() && static_cast<size_t>(k) < names_.size(); ++k) {
        const coupling::Written c = coupling::written(setup_.templates, setup_.command,
                                                      names_[static_cast<size_t>(k)], x[k]);
        w.value[k] = c.value;
        w.unit[k] = c.unit;
    }
    return w;
}

// A failed evaluation is left alone, since its residuals are not used. The priors must go last, as
// exact_rows counts their rows from the end.
void CoupledModel::add_priors(const Eigen::VectorXd& x, Evaluation& e) {
    if (!e.ok() || setup_.config.priors.empty()) return;
    const Eigen::VectorXd seen = as_written(x).value;
    const std::vector<double> r = coupling::prior_residuals(
        setup_.config, names_, std::vector<double>(seen.data(), seen.data() + seen.size()));
    e.residuals.insert(e.residuals.end(), r.begin(), r.end());
}

// d/dx_k (x_k - VALUE)/SIGMA = 1/SIGMA, in the column of the prior's
// parameter where the differences moved it (a fixed parameter's column
// stays 0); 0 in every other column.
void CoupledModel::exact_rows(Eigen::MatrixXd& J) const {
    const std::vector<coupling::Prior>& priors = setup_.config.priors;
    // With 10 rows and 2 priors the priors' rows are 8 and 9. A Jacobian with fewer rows than
    // priors, such as an empty one, is left as it is.
    const Eigen::Index first = J.rows() - known_rows();
    if (first < 0) return;
    for (size_t i = 0; i < priors.size(); ++i) {
        const Eigen::Index row = first + static_cast<Eigen::Index>(i);
        for (Eigen::Index k = 0; k < J.cols(); ++k) {
            const bool own = static_cast<size_t>(k) < names_.size() &&
                             names_[static_cast<size_t>(k)] == priors[i].name;
            // J must already hold the differences, since a nonzero entry is the sign that the
            // column was moved: with a sigma of 0.5 an entry of 1.98 becomes 2, while 0 stays 0.
            J(row, k) = own && J(row, k) != 0 ? 1 / priors[i].sigma : 0;
        }
    }
}

// The directories are prepared one after the other and the log is written
// in the points' order after the batch, so that a batch run side by side
// leaves the same files as one run in turn.
std::vector<Evaluation> CoupledModel::evaluate(const std::vector<Eigen::VectorXd>& points) {
    const coupling::Configuration& c = setup_.config;
    std::vector<Evaluation> out(points.size());
    std::vector<coupling::LogLine> lines(points.size());
    std::vector<std::string> dirs(points.size());
    std::vector<Job> jobs;
    // Leads from a job back to its point, as points that fail in preparation get no job: if point
    // 1 of 0, 1, 2 fails, job_of is {0, 2}.
    std::vector<size_t> job_of;
    for (size_t i = 0; i < points.size(); ++i) {
        coupling::LogLine& line = lines[i];
        // Counted on across batches and before anything can fail, so a failed point uses up its
        // number and no directory name comes twice from this model.
        line.kennzahl = ++last_kennzahl_;
        for (const coupling::Observation& o : c.observations)
            line.observation_names.push_back(o.name);
        for (size_t k = 0; k < names_.size(); ++k) {
            evolvo::sim::Parameter p;
            p.name = names_[k];
            p.value = points[i][static_cast<Eigen::Index>(k)];
            p.value_text = evolvo::sim::number_text(p.value);
            line.parameters.push_back(p);
        }
        // An exception here spoils only its own point. dirs[i] stays empty when the directory
        // could not be prepared, which the last loop checks before it touches the directory.
        try {
            dirs[i] = coupling::prepare_directory_at(
                c, setup_.work + "/" + fit_dir_prefix + std::to_string(line.kennzahl), nullptr);
            for (size_t t = 0; t < setup_.templates.size(); ++t)
                coupling::write_whole(dirs[i] + "/" + c.templates[t].target,
                                      coupling::render(setup_.templates[t], line.parameters));
            jobs.push_back({job_command(coupling::render(setup_.command, line.parameters),
                                        line.kennzahl, launcher_),
                            dirs[i], dirs[i] + "/evolvo-sim.stdout", c.time_limit,
                            c.stderr_file.empty() ? "" : dirs[i] + "/" + c.stderr_file});
            job_of.push_back(i);
        } catch (const std::exception& e) {
            out[i].failure = e.what();
        }
    }
    const std::vector<Ran> ran = seam_.run(jobs, jobs_);
    for (size_t j = 0; j < ran.size() && j < job_of.size(); ++j) {
        const size_t i = job_of[j];
        lines[i].exit_status = coupling::status_text(ran[j].finished);
        lines[i].seconds = ran[j].seconds;
        out[i].failure = run_failure(ran[j].finished, c.time_limit);
        if (!out[i].failure.empty()) continue;
        coupling::ResidualVector r =
            coupling::residuals_in(c, setup_.measured, dirs[i], &lines[i].observed);
        out[i].residuals = std::move(r.values);
        out[i].failure = r.failure;
        add_priors(points[i], out[i]);
    }
    for (size_t i = 0; i < points.size(); ++i) {
        coupling::LogLine& line = lines[i];
        line.failure = out[i].failure;
        line.value = out[i].ok() ? coupling::value_of(c, setup_.measured.size(), out[i].residuals)
                                 : std::nan("");
        // Once a signal has come, failed runs are not announced one by one on standard error;
        // their failure still goes into the log.
        if (!out[i].ok() && seam_.stop_signal() == 0)
            std::cerr << "evolvo-fit: evaluation " << line.kennzahl << ": " << line.failure
                      << "; taken as failed"
                      << (c.stderr_file.empty() || dirs[i].empty()
                              ? ""
                              : coupling::stderr_tail(dirs[i] + "/" + c.stderr_file))
                      << std::endl;
        if (!coupling::append_log(setup_.log, line))
            std::cerr << "evolvo-fit: the evaluation log " << setup_.log << " cannot be written"
                      << std::endl;
        // In the points' order, so that -j N keeps the table -j 1 keeps.
        if (c.keep_best && out[i].ok()) {
            const std::string failed =
                coupling::keep_if_better(best_, dirs[i], line.kennzahl, line.value);
            if (!failed.empty())
                std::cerr << "evolvo-fit: the best table is not kept: " << failed << std::endl;
        }
        // Comes last because the tail of standard error and the best table are both taken from
        // this directory.
        if (!c.keep_directories && !dirs[i].empty()) coupling::remove_directory(dirs[i]);
    }
    return out;
}

}  // namespace evolvo::fit
