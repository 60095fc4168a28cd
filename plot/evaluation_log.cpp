#include "plot/evaluation_log.h"

#include <vector>

#include "plot/text_lines.h"

namespace evolvo::plot {

namespace {

// Trailing columns after the parameters and observations: value,
// exit_status, seconds, failure.
constexpr std::size_t trailing_columns = 4;

constexpr const char* observation_prefix = "obs:";

std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

bool is_heading(const std::vector<std::string>& f) {
    return f.size() > trailing_columns + 1 && f[0] == "Kennzahl" && f[f.size() - 4] == "value" &&
           f[f.size() - 3] == "exit_status" && f[f.size() - 2] == "seconds" &&
           f[f.size() - 1] == "failure";
}

// count parameters, then observed columns that are not drawn.
bool read_line(const std::vector<std::string>& f, std::size_t count, std::size_t observed,
               Evaluation& e) {
    double kennzahl = 0;
    if (f.size() != count + observed + 1 + trailing_columns || !as_number(f[0], kennzahl))
        return false;
    e.kennzahl = static_cast<long long>(kennzahl);
    e.parameters.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        if (!as_number(f[1 + i], e.parameters[i])) return false;
    const std::size_t value = 1 + count + observed;
    if (!as_number(f[value + 2], e.seconds) || !(e.seconds >= 0)) e.seconds = -1;
    return as_number(f[value], e.value);
}

}  // namespace

EvaluationLog read_evaluation_log(const std::string& text) {
    EvaluationLog log;
    for (const TextLine& line : text_lines(text)) {
        const std::vector<std::string> f = csv_fields(line.text);
        if (line.offset == 0) {
            log.recognised = is_heading(f);
            if (!log.recognised) return log;
            auto end = f.end() - trailing_columns;
            while (end > f.begin() + 1 && (end - 1)->rfind(observation_prefix, 0) == 0) --end;
            log.series.names.assign(f.begin() + 1, end);
            for (auto o = end; o != f.end() - trailing_columns; ++o)
                log.observations.push_back(o->substr(std::string(observation_prefix).size()));
            continue;
        }
        if (!line.complete) continue;  // still being written
        Evaluation e;
        if (read_line(f, log.series.names.size(), log.observations.size(), e))
            log.series.evaluations.push_back(e);
        else if (!is_heading(f))
            ++log.malformed_lines;
    }
    return log;
}

std::string instance_log_name(const std::string& log, int instance) {
    const std::string k = std::to_string(instance);
    const std::size_t dot = log.find_last_of('.');
    const std::size_t slash = log.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return log + "." + k;
    return log.substr(0, dot) + "." + k + log.substr(dot);
}

}  // namespace evolvo::plot
