/*
 * Turns a run's files into pictures: the files are located, the history is parsed and one run
 * chosen, evaluations are added from the journal or else from the logs, and the whole becomes one
 * gnuplot script whose output is moved into place. What the user should know gathers as notes
 * along the way, while what makes drawing impossible is thrown as PlotError. The run is chosen
 * early because its index decides whether the journal, the logs and the fit pictures belong to it.
 * Where no history can be located, a fit may still be drawn by itself.
 */
#include "plot/drawing.h"

#include <sys/stat.h>

#include <cstdio>

#include "plot/error.h"
#include "plot/evaluation_log.h"
#include "plot/fit.h"
#include "plot/fit_run.h"
#include "plot/gnuplot_script.h"
#include "plot/history.h"
#include "plot/journal.h"
#include "plot/pictures.h"
#include "plot/residuals.h"
#include "plot/run_files.h"
#include "plot/text_lines.h"

namespace evolvo::plot {

namespace {

// The word in what names the file's role, so a failure reads "PATH: the journal cannot be read".
std::string read_or_fail(const std::string& path, const std::string& what) {
    std::string text;
    if (!read_whole_file(path, text)) throw PlotError(path + ": the " + what + " cannot be read");
    return text;
}

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Turns the run number, which counts from 1, into an index from 0, with 0 standing for the last
// run. Of three runs, 2 gives index 1, and 0 gives index 2 with a note. An empty history is a
// pending error, which --watch can wait out; a number beyond the last run is a plain one.
std::size_t chosen_run(const Options& o, const History& h, const std::string& file,
                       std::vector<std::string>& notes) {
    const std::size_t n = h.runs.size();
    if (n == 0) throw PlotError::pending(file + ": no run in the history file yet");
    if (o.run > 0 && static_cast<std::size_t>(o.run) > n)
        throw PlotError(file + ": " + std::to_string(n) + (n == 1 ? " run" : " runs") +
                        " in the history file, no run " + std::to_string(o.run));
    if (o.run == 0 && n > 1)
        notes.push_back(file + ": " + std::to_string(n) +
                        " runs in the history file; drawing the " + "last, run " +
                        std::to_string(n) + " (--run N for another)");
    return o.run > 0 ? static_cast<std::size_t>(o.run) - 1 : n - 1;
}

void note_malformed(const History& h, const std::string& file, std::vector<std::string>& notes) {
    if (h.malformed_lines.empty()) return;
    const std::size_t n = h.malformed_lines.size();
    notes.push_back(file + ": " + std::to_string(n) + (n == 1 ? " line" : " lines") +
                    " that are no history lines skipped (the first: line " +
                    std::to_string(h.malformed_lines.front()) + ")");
}

// The run a journal belongs to: the first whose heading stands at or after
// the length the history file had when the journal began.
std::size_t journal_run(const History& h, long long length) {
    // With headings at offsets 0, 500 and 900, a length of 500 gives index 1. A length beyond the
    // last heading gives the number of runs, which equals no index, so take_journal then refuses
    // the journal.
    for (std::size_t i = 0; i < h.runs.size(); ++i)
        if (static_cast<long long>(h.runs[i].offset) >= length) return i;
    return h.runs.size();
}

// The journal's evaluations, when it is one and belongs to the chosen run.
bool take_journal(const Options& o, const RunFiles& f, const History& h, std::size_t run,
                  RunData& d, std::vector<std::string>& notes, bool& ended) {
    const Journal j = read_journal(read_or_fail(f.journal, "journal"));
    if (!j.recognised) {
        // A journal the user named must be one; one that was merely found is passed over with a
        // note.
        if (!o.journal.empty()) throw PlotError(f.journal + ": not an evolvo journal");
        notes.push_back(f.journal + ": not an evolvo journal, not drawn");
        return false;
    }
    if (j.damaged_lines > 0)
        notes.push_back(f.journal + ": " + std::to_string(j.damaged_lines) +
                        " damaged lines skipped");
    // Only the file names are compared, so the journal still matches when the run directory is
    // reached by another path. A journal that names no history file passes.
    const bool same_file =
        j.history_file.empty() || base_name(j.history_file) == base_name(f.history);
    // A negative length skips the position test, and the journal is then accepted for whichever
    // run was chosen.
    if (!same_file || (j.history_length >= 0 && journal_run(h, j.history_length) != run)) {
        notes.push_back(f.journal + ": the journal of another run, not drawn with run " +
                        std::to_string(run + 1) + " of " + f.history);
        return false;
    }
    // Nothing in d changes before this point, so after a false return the caller can still fill it
    // from the logs.
    d.series.push_back(j.series);
    d.last_generation = j.last_generation;
    // Replaces the direction that draw() took from the located files; a journal without one leaves
    // that standing.
    if (!j.direction.empty()) d.direction = j.direction;
    ended = j.ended;
    return true;
}

// evolvo-sim's log holds every run it served, with nothing between them, so
// it is drawn with the last run only.
void take_logs(const RunFiles& f, const History& h, std::size_t run, RunData& d,
               std::vector<std::string>& notes) {
    if (f.logs.empty()) return;
    if (run + 1 != h.runs.size()) {
        notes.push_back(f.logs[0].path + ": the evaluation log is drawn with the last run only");
        return;
    }
    for (const LogFile& file : f.logs) {
        // A log that cannot be read or exceeds a bound throws here and ends the drawing; text that
        // is no log is only noted, and the remaining logs are still taken.
        const EvaluationLog log = read_evaluation_log(evaluation_log_text(file.path));
        if (!log.recognised) {
            notes.push_back(file.path + ": not an evaluation log of evolvo-sim, not drawn");
            continue;
        }
        if (log.malformed_lines > 0)
            notes.push_back(file.path + ": " + std::to_string(log.malformed_lines) +
                            " malformed lines skipped");
        EvaluationSeries s = log.series;
        s.label = file.label;
        d.series.push_back(s);
    }
}

// The history has a line only for a generation that brought a new best, so
// a young run, or one that never bettered its first parents, has none.
void note_no_best(const RunData& d, const std::string& file, std::size_t run,
                  std::vector<std::string>& notes) {
    if (!d.run.best.empty()) return;
    const std::string none =
        file + ": run " + std::to_string(run + 1) + " has no new best value yet";
    bool evaluations = false;
    for (const EvaluationSeries& s : d.series) evaluations = evaluations || !s.evaluations.empty();
    // Without evaluations there is nothing to draw yet, so the error is pending. With some, the
    // other pictures go on and only best.png is missing. The test looks through d.series, so the
    // journal or the logs must have been taken before.
    if (!evaluations) throw PlotError::pending(none);
    notes.push_back(none + "; best.png not drawn");
}

// The pictures go to the run directory unless another was given. The directory must exist already,
// as none is created here.
std::string output_dir(const Options& o) {
    std::string dir = o.output.empty() ? o.run_dir : o.output;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw PlotError(dir + ": no directory for the pictures");
    return dir;
}

// Runs the script and renames each finished part file to its picture's path, returning the paths
// put in place. A picture from an earlier drawing therefore stays until a finished new one
// replaces it.
std::vector<std::string> run_gnuplot(const Script& script, const Seam& seam,
                                     const std::string& gnuplot, std::ostream& err) {
    const Finished f = seam.run(gnuplot, script.text);
    // Passed on before the status is looked at, so gnuplot's own message is seen even when this
    // throws.
    err << f.err;
    std::vector<std::string> written;
    for (const PictureFile& p : script.files) {
        struct stat st {};
        const bool there = ::stat(p.part.c_str(), &st) == 0 && st.st_size > 0;
        // After a nonzero status even a complete part file is discarded, and a part file that is
        // empty or cannot be renamed is removed too, so no leftovers gather in the directory.
        if (f.status == 0 && there && std::rename(p.part.c_str(), p.path.c_str()) == 0)
            written.push_back(p.path);
        else
            std::remove(p.part.c_str());
    }
    if (f.status != 0)
        throw PlotError("gnuplot failed (exit status " + std::to_string(f.status) + ")",
                        status_gnuplot);
    // Exit status 0 is not enough: each picture the script lists must have been put in place.
    // Those already renamed stay there when this throws.
    if (written.size() != script.files.size())
        throw PlotError("gnuplot left out a picture", status_gnuplot);
    return written;
}

}  // namespace

void note_panels(const std::string& picture, std::size_t count, const std::string& what,
                 std::vector<std::string>& notes) {
    // A count equal to the limit is drawn in full and gets no note.
    if (count > most_parameter_panels)
        notes.push_back(picture + ": the first " + std::to_string(most_parameter_panels) + " of " +
                        std::to_string(count) + " " + what + " drawn");
}

// What a fit leaves beside fit.png: the residuals of the series drawn
// there, and evolvo-fit's own files: the observations beside their targets
// (and their residuals), the profiles and the progress of its last run.
void add_fit_pictures(const Options& o, const SimConfiguration& configuration, Pictures& p,
                      std::vector<std::string>& notes) {
    p.fit = read_fit(o.run_dir, configuration.series, notes);
    choose_axes(p.fit, o.log_x, o.log_y, notes);
    const Residuals series = series_residuals(p.fit, notes);
    if (!series.points.empty()) p.residuals.push_back(series);
    // Read once for two pictures: the observations and the progress both come from this log.
    const FitLog log = read_fit_log(o.run_dir, notes);
    p.observations = observation_fit(configuration.observations, log, notes);
    // A series and observations may stand in one configuration: a panel each.
    const Residuals observed = observation_residuals(p.observations, notes);
    if (!observed.points.empty()) p.residuals.push_back(observed);
    p.fit_progress = fit_progress(log, o.scale, notes);
    p.profiles = read_profiles(o.run_dir, notes);
    note_panels("observations.png", p.observations.values.size(), "observations", notes);
    note_panels("profiles.png", p.profiles.curves.size(), "profiles", notes);
}

// The series fit needs both its measured and its simulated points, while each of the other three
// is enough alone. Residuals are not asked about, since they are derived from the fit and the
// observations.
bool fit_drawn(const Pictures& p) {
    return (!p.fit.measured.empty() && !p.fit.simulated.empty()) ||
           !p.observations.values.empty() || !p.profiles.curves.empty() ||
           !p.fit_progress.values.empty();
}

// evolvo-fit leaves no history, only its own files and, with "keep_best
// yes", the kept table: its fit is drawn alone. Only where no file was
// named, so that a named file that cannot be read is never passed over.
bool draw_fit_alone(const Options& o, const Seam& seam, const std::string& gnuplot,
                    std::ostream& err, Drawn& drawn) {
    if (!o.history.empty() || !o.journal.empty() || !o.evaluations.empty()) return false;
    Pictures p;
    // Held apart from drawn.notes until there is something to draw, so that a false return leaves
    // drawn as it was.
    std::vector<std::string> notes;
    const SimConfiguration configuration = sim_configuration(o);
    const std::string refused = refusal_note(configuration);
    if (!refused.empty()) notes.push_back(refused);
    add_fit_pictures(o, configuration, p, notes);
    if (!fit_drawn(p)) return false;
    const bool series = !p.fit.measured.empty() && !p.fit.simulated.empty();
    drawn.notes.push_back("no history file in " + o.run_dir + ": " +
                          (series ? "fit.png" : "evolvo-fit's pictures") + " drawn alone");
    drawn.notes.insert(drawn.notes.end(), notes.begin(), notes.end());
    drawn.pictures = run_gnuplot(gnuplot_script(p, output_dir(o)), seam, gnuplot, err);
    return true;
}

Drawn draw(const Options& o, const Seam& seam, const std::string& gnuplot, std::ostream& err) {
    Drawn drawn;
    RunFiles f;
    try {
        f = locate_run_files(o);
    } catch (const PlotError&) {
        // When no fit can be drawn either, the first error is rethrown as it was, with its pending
        // flag, so --watch can still wait for a history file.
        if (draw_fit_alone(o, seam, gnuplot, err, drawn)) return drawn;
        throw;
    }
    drawn.notes = f.notes;
    const History h = read_history(read_or_fail(f.history, "history file"));
    note_malformed(h, f.history, drawn.notes);
    const std::size_t run = chosen_run(o, h, f.history, drawn.notes);
    RunData d;
    d.run = h.runs[run];
    if (h.runs.size() > 1)
        d.run_label = "run " + std::to_string(run + 1) + " of " + std::to_string(h.runs.size());
    d.direction = f.direction;
    const bool journal =
        !f.journal.empty() && take_journal(o, f, h, run, d, drawn.notes, drawn.run_ended);
    // The logs are the fallback: once a journal is taken they are not read, so that the same
    // evaluations are not drawn twice.
    if (!journal) take_logs(f, h, run, d, drawn.notes);
    note_no_best(d, f.history, run, drawn.notes);
    Pictures p = make_pictures(d, o.scale);
    // evolvo-sim keeps the best of the run it serves, the last one.
    if (run + 1 == h.runs.size()) {
        // The note list is a member of the very p that is being filled, so add_fit_pictures may
        // append to it and set other members but must not assign p as a whole.
        add_fit_pictures(o, f.configuration, p, p.notes);
    }
    drawn.notes.insert(drawn.notes.end(), p.notes.begin(), p.notes.end());
    drawn.pictures = run_gnuplot(gnuplot_script(p, output_dir(o)), seam, gnuplot, err);
    return drawn;
}

}  // namespace evolvo::plot
