/*
 * Turns the text of an evaluation log into records. parse_evaluation_log splits each line with
 * csv_fields; the first has to be the heading, from which read_heading takes the parameter and
 * observation names. Their counts fix the number of fields read_record asks of the lines after it.
 * A misfit among those does not end the parsing. instance_log_name stands apart and only forms a
 * file name.
 */
#include "runfiles/evaluation_log.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

namespace evolvo::runfiles {

namespace {

constexpr std::size_t trailing_columns = std::size(log_trailing_columns);

std::vector<std::string> csv_fields(const std::string& line) {
    // There is one field from the start, so an empty line gives one empty field and not none.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a doubled quote stands for one: the field "a,""b""" is read as a,"b" and
        // its comma separates nothing.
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

// A whole word as a number, nan and inf included.
bool as_number(const std::string& word, double& number) {
    if (word.empty()) return false;
    char* end = nullptr;
    number = std::strtod(word.c_str(), &end);
    return *end == '\0';
}

bool is_heading(const std::vector<std::string>& f) {
    // With four trailing columns the shortest heading has 6 fields, "Kennzahl" and one name before
    // them. The size check also keeps the index below in range.
    if (f.size() <= trailing_columns + 1 || f[0] != "Kennzahl") return false;
    for (std::size_t i = 0; i < trailing_columns; ++i)
        if (f[f.size() - trailing_columns + i] != log_trailing_columns[i]) return false;
    return true;
}

void read_heading(const std::vector<std::string>& f, EvaluationLogFile& log) {
    const auto trailing = f.end() - static_cast<std::ptrdiff_t>(trailing_columns);
    // Walks back from "value" over the observations: in Kennzahl,a,b,obs:c,value,... it stops
    // after b, which leaves the parameters a and b and the observation c. Field 0 is never
    // reached.
    auto end = trailing;
    while (end > f.begin() + 1 && (end - 1)->rfind(observation_prefix, 0) == 0) --end;
    log.parameters.assign(f.begin() + 1, end);
    for (auto o = end; o != trailing; ++o)
        log.observations.push_back(o->substr(std::string(observation_prefix).size()));
}

// count parameters, then observed columns; an observed field that is no
// number (the writer's "nan" where a run failed) does not spoil the record.
bool read_record(const std::vector<std::string>& f, std::size_t count, std::size_t observed,
                 LogRecord& r) {
    double kennzahl = 0;
    // Two parameters and one observation ask for 2 + 1 + 1 + 4 = 8 fields.
    if (f.size() != count + observed + 1 + trailing_columns || !as_number(f[0], kennzahl))
        return false;
    // A forged number beyond long long's range would not convert; no run
    // comes near 2^62 evaluations.
    if (!(std::fabs(kennzahl) < 0x1p62) || kennzahl != std::trunc(kennzahl)) return false;
    // The negated comparison above refuses nan as well, so only a whole number within range is
    // converted.
    r.kennzahl = static_cast<long long>(kennzahl);
    r.parameters.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        if (!as_number(f[1 + i], r.parameters[i])) return false;
    r.observed.resize(observed);
    for (std::size_t i = 0; i < observed; ++i)
        if (!as_number(f[1 + count + i], r.observed[i])) r.observed[i] = NAN;
    // With two parameters and one observation the value is field 4 and the seconds field 6;
    // exit_status and failure are not looked at.
    const std::size_t value = 1 + count + observed;
    // Written as a negation so that nan becomes -1 like a negative time; the record is kept either
    // way.
    if (!as_number(f[value + 2], r.seconds) || !(r.seconds >= 0)) r.seconds = -1;
    // A value that is no number spoils the record, while the "nan" of a failed evaluation is read
    // as a number.
    return as_number(f[value], r.value);
}

}  // namespace

EvaluationLogFile parse_evaluation_log(const std::string& text) {
    EvaluationLogFile log;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, (end == std::string::npos ? text.size() : end) - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = csv_fields(line);
        // The first line is judged even without its line break. If it is no heading, nothing
        // further is read, since the widths of the records would be unknown.
        if (start == 0) {
            log.recognised = is_heading(f);
            if (!log.recognised) return log;
            read_heading(f, log);
        } else if (end != std::string::npos) {
            // A line that repeats the heading is passed over without being counted as malformed.
            LogRecord r;
            if (read_record(f, log.parameters.size(), log.observations.size(), r))
                log.records.push_back(r);
            else if (!is_heading(f))
                ++log.malformed_lines;
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return log;
}

std::string instance_log_name(const std::string& log, const std::string& instance) {
    // A dot before the last slash belongs to a directory: for instance 3 "run.1/log" becomes
    // "run.1/log.3", and "out/sim.csv" becomes "out/sim.3.csv".
    const std::size_t dot = log.find_last_of('.');
    const std::size_t slash = log.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return log + "." + instance;
    return log.substr(0, dot) + "." + instance + log.substr(dot);
}

}  // namespace evolvo::runfiles
