/*
 * Works out which files belong to a run. An option's file name comes first; otherwise names come
 * from strateg.dat and the simulator's configuration and are resolved against the run directory.
 * locate_run_files checks the directory, reads strateg.dat, settles the history file and then
 * collects the lock, configuration, journal and logs. An unreadable history, or an unreadable
 * journal or log named by option, throws PlotError, while a journal or log that is merely not
 * found leaves its field empty.
 */
#include "plot/run_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "plot/error.h"
#include "plot/evaluation_log.h"
#include "runfiles/strategy_words.h"

namespace evolvo::plot {

namespace {

namespace fs = std::filesystem;

// evolvo starts at most 64 instances.
constexpr int most_instances = 64;

// With run_dir "runs/a", "x.log" becomes "runs/a/x.log", while "/tmp/x.log" stays as it is.
std::string in_run_dir(const Options& o, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return o.run_dir + "/" + name;
}

// The type is checked before the file is opened, because opening a named pipe could block.
// Directories and devices count as not readable.
bool readable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::ifstream(path).good();
}

std::string value_of(const std::vector<std::string>& w, const std::string& key) {
    return runfiles::strategy_value(w, key);
}

// strateg.dat's words within its bounds; false when it cannot be read. A
// file beyond the bounds (a device, an endless stream) is refused where the
// run's files are looked for and taken as missing elsewhere.
bool strategy_of(const Options& o, std::vector<std::string>& words, bool refuse_fault = false) {
    const runfiles::Reading r =
        runfiles::read_bounded(in_run_dir(o, "strateg.dat"), runfiles::strategy_file_limits);
    // A file that could not be opened does not throw even here: the result is then false, and
    // --history can still supply the name that strateg.dat would have given.
    if (refuse_fault && r.opened && !r.fault.empty()) throw PlotError(r.fault);
    const bool read = r.opened && r.fault.empty();
    words = read ? runfiles::strategy_words(r.text) : std::vector<std::string>{};
    return read;
}

// evolvo-sim.cfg, or a configuration that is itself the simulator
// ("#!/path/evolvo-sim" as its first line).
SimConfiguration configuration_of(const Options& o, const std::vector<std::string>& strategy) {
    // An empty path is taken to mean that no configuration was found, and only then is the
    // simulator itself tried.
    SimConfiguration c = read_sim_configuration(in_run_dir(o, "evolvo-sim.cfg"));
    if (!c.path.empty()) return c;
    const std::string simulator = value_of(strategy, "simulator_name");
    const std::string path = in_run_dir(o, simulator);
    if (!simulator.empty() && runs_evolvo_sim(path)) return read_sim_configuration(path);
    return {};
}

// A log named by option is used alone and must be readable. Otherwise the logs are optional, and
// finding none is no error. f.configuration must be filled in before this call, since the log's
// name comes from it.
void find_logs(const Options& o, RunFiles& f) {
    if (!o.evaluations.empty()) {
        if (!readable_file(o.evaluations))
            throw PlotError(o.evaluations + ": the evaluation log cannot be read");
        f.logs.push_back({"", o.evaluations});
        return;
    }
    const std::string log = in_run_dir(o, f.configuration.log);
    // Every number is tried without stopping at a gap, so if only instances 1 and 3 left logs,
    // both are found and labelled with their own numbers.
    for (int k = 1; k <= most_instances; ++k) {
        const std::string name = instance_log_name(log, k);
        if (readable_file(name)) f.logs.push_back({"instance " + std::to_string(k), name});
    }
    // The plain log is considered only when there is no instance log, so the two kinds are never
    // drawn together.
    if (f.logs.empty() && readable_file(log)) f.logs.push_back({"", log});
}

void find_journal(const Options& o, RunFiles& f) {
    if (!o.journal.empty()) {
        if (!readable_file(o.journal)) throw PlotError(o.journal + ": the journal cannot be read");
        f.journal = o.journal;
        return;
    }
    std::vector<std::string> found;
    // With an error code passed, a directory that cannot be opened gives an empty loop instead of
    // an exception, and the run counts as having no journal.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(o.run_dir, ec))
        if (entry.path().extension() == ".journal" && readable_file(entry.path().string()))
            found.push_back(entry.path().string());
    if (found.empty()) return;
    // Newest first by modification time, so that front() is the one drawn; the order in which a
    // directory lists its entries is unspecified.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return fs::last_write_time(a) > fs::last_write_time(b);
    });
    f.journal = found.front();
    if (found.size() > 1)
        f.notes.push_back(std::to_string(found.size()) + " journals in " + o.run_dir +
                          "; drawing the newest, " + f.journal + " (--journal FILE for another)");
}

// An option's name is returned untouched, relative to the current directory, and strateg.dat need
// not be readable then. A name from strateg.dat, or the default one, is relative to the run
// directory.
std::string history_of(const Options& o, const std::vector<std::string>& strategy, bool read) {
    if (!o.history.empty()) return o.history;
    if (!read)
        throw PlotError(in_run_dir(o, "strateg.dat") +
                        " cannot be read to name the history file; name it with --history FILE");
    const std::string named = value_of(strategy, "history_file");
    return in_run_dir(o, named.empty() ? default_history_file : named);
}

}  // namespace

// A directory where only evolvo-fit ran holds the configuration it was given,
// by the name the examples and the docs use for it.
SimConfiguration sim_configuration(const Options& o) {
    std::vector<std::string> strategy;
    // The result is ignored on purpose: without strateg.dat the words are empty, and the
    // configuration files with fixed names can still be found.
    strategy_of(o, strategy);
    SimConfiguration c = configuration_of(o, strategy);
    if (c.path.empty()) return read_sim_configuration(in_run_dir(o, "evolvo-fit.cfg"));
    return c;
}

// The run's other pictures do not need the configuration: they are drawn,
// and the user is told why the fit's are not.
std::string refusal_note(const SimConfiguration& c) {
    if (c.refusal.empty()) return "";
    return c.refusal + "; the fit pictures are left out and the evaluation log is looked for as " +
           default_log_file;
}

// Reads strateg.dat again on its own, so it can be called without locate_run_files. transfer_dir
// is put in front as written, with no slash added: "tmp/" gives tmp/evolvo.lock in the run
// directory, and an absolute one stays absolute.
std::string lock_file(const Options& o) {
    std::vector<std::string> strategy;
    strategy_of(o, strategy);
    const std::string transfer = value_of(strategy, "transfer_dir");
    return in_run_dir(o, (transfer.empty() ? "./" : transfer) + "evolvo.lock");
}

RunFiles locate_run_files(const Options& o) {
    // Checked first, so that a mistyped directory is reported as such and not as an unreadable
    // strateg.dat.
    struct stat st {};
    if (::stat(o.run_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw PlotError(o.run_dir + ": not a run directory");
    std::vector<std::string> strategy;
    const bool read = strategy_of(o, strategy, true);
    RunFiles f;
    f.history = history_of(o, strategy, read);
    if (!readable_file(f.history))
        throw PlotError::pending(f.history + ": no history file to draw");
    // The direction is found by its position as the second word, not by a key. With fewer words or
    // any other word there, f.direction is left unset.
    if (strategy.size() > 1 && (strategy[1] == "minimize" || strategy[1] == "maximize"))
        f.direction = strategy[1];
    f.lock = lock_file(o);
    f.configuration = configuration_of(o, strategy);
    find_journal(o, f);
    find_logs(o, f);
    const std::string refused = refusal_note(f.configuration);
    if (!refused.empty()) f.notes.push_back(refused);
    return f;
}

}  // namespace evolvo::plot
