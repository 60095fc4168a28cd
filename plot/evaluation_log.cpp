/*
 * Adapts the shared log reader to the plot's types: text is read within the reader's limits,
 * parsed, and each record copied into an Evaluation.
 */
#include "plot/evaluation_log.h"

#include <utility>

#include "plot/error.h"
#include "runfiles/evaluation_log.h"

namespace evolvo::plot {

EvaluationLog read_evaluation_log(const std::string& text) {
    const runfiles::EvaluationLogFile file = runfiles::parse_evaluation_log(text);
    EvaluationLog log;
    log.recognised = file.recognised;
    log.series.names = file.parameters;
    log.observations = file.observations;
    log.malformed_lines = file.malformed_lines;
    // The generation is not set and keeps its -1, the mark for a source that does not say.
    for (const runfiles::LogRecord& r : file.records) {
        Evaluation e;
        e.kennzahl = r.kennzahl;
        e.parameters = r.parameters;
        e.observed = r.observed;
        e.value = r.value;
        e.seconds = r.seconds;
        log.series.evaluations.push_back(e);
    }
    return log;
}

std::string evaluation_log_text(const std::string& path) {
    runfiles::Reading r = runfiles::read_bounded(path, runfiles::evaluation_log_limits);
    if (!r.opened) throw PlotError(path + ": the evaluation log cannot be read");
    // The fault already names file and line, so no path is put before it.
    if (!r.fault.empty()) throw PlotError(r.fault);
    return std::move(r.text);
}

std::string instance_log_name(const std::string& log, int instance) {
    return runfiles::instance_log_name(log, std::to_string(instance));
}

}  // namespace evolvo::plot
