#include "fit/start_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "coupling/setup.h"
#include "runfiles/bounded_read.h"
#include "runfiles/result_file.h"
#include "runfiles/strategy_words.h"

namespace evolvo::fit {

namespace {

const runfiles::ResultBlock& best_block(const runfiles::ResultFile& f) {
    for (const runfiles::ResultBlock& b : f.blocks) {
        double value = 0;
        if (runfiles::finite_value(b, value)) return b;
    }
    return f.blocks.front();
}

const runfiles::ResultParameter* find(const runfiles::ResultBlock& b, const std::string& name) {
    for (const runfiles::ResultParameter& p : b.parameters)
        if (p.name == name) return &p;
    return nullptr;
}

double start_value(const runfiles::ResultBlock& b, const std::string& file,
                   const std::string& name) {
    const runfiles::ResultParameter* p = find(b, name);
    if (!p) throw StartError(file + ": no value for the parameter " + name);
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(p->value.c_str(), &end);
    if (end == p->value.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(x))
        throw StartError(file + ": the value \"" + p->value + "\" of " + name +
                         " is not a finite number");
    return x;
}

}  // namespace

std::vector<double> parse_start(const std::string& text, const std::string& file,
                                const std::vector<std::string>& names) {
    const runfiles::ResultFile f = runfiles::parse_result_file(text);
    if (f.blocks.empty())
        throw StartError(file + ": no block \"" + runfiles::result_block_heading + "\"");
    const runfiles::ResultBlock& best = best_block(f);
    std::vector<double> start;
    for (const std::string& name : names) start.push_back(start_value(best, file, name));
    return start;
}

std::vector<double> read_start(const std::string& file, const std::vector<std::string>& names,
                               std::string* note, const formats::Halt& halt) {
    const runfiles::Reading r = runfiles::read_bounded(file, runfiles::result_file_limits, halt);
    if (!r.opened && r.error == EINTR) throw coupling::SetUpStopped{};
    if (!r.opened) throw StartError(file + ": cannot be read: " + std::strerror(r.error));
    if (!r.fault.empty()) throw StartError(r.fault);
    std::vector<double> start = parse_start(r.text, file, names);
    if (note) *note = start_file_note(file, r.text);
    return start;
}

namespace {

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The text of a file within the bounds, "" when it cannot be read whole.
std::string bounded_text(const std::string& path, const runfiles::ReadLimits& limits) {
    runfiles::Reading r = runfiles::read_bounded(path, limits);
    return r.opened && r.fault.empty() ? std::move(r.text) : "";
}

// The value of the best block, "" where the text holds none.
std::string best_value(const std::string& text) {
    const runfiles::ResultFile f = runfiles::parse_result_file(text);
    return f.blocks.empty() ? "" : best_block(f).value;
}

}  // namespace

// evolvo rewrites its result file on every new best of the run, restarts
// included, and writes Status.Erg once at the stop from the last
// generation's parents: under comma selection, and after a restart, those
// may all be worse than the run's best, and nothing in Status.Erg says so.
// Beside strateg.dat, in the run's directory, the result file it names
// tells.
std::string start_file_note(const std::string& file, const std::string& text) {
    if (base_name(file) != "Status.Erg") return "";
    const std::string dir = directory_of(file);
    const std::string named = runfiles::strategy_value(
        runfiles::strategy_words(bounded_text(dir + "strateg.dat", runfiles::strategy_file_limits)),
        "result_file");
    if (named.empty()) return "";
    const std::string result = named[0] == '/' ? named : dir + named;
    const std::string run_best = best_value(bounded_text(result, runfiles::result_file_limits));
    const std::string last_best = best_value(text);
    if (run_best.empty() || run_best == last_best || base_name(result) == "Status.Erg") return "";
    return file + " shows the run's last population (best value " + last_best +
           "); the run's best (value " + run_best + ") is in the result file " + result +
           " that strateg.dat names: give that to --start for it";
}

}  // namespace evolvo::fit
