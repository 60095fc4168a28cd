/*
 * Formats evaluations as CSV and appends them to the log. log_heading and log_line must keep the
 * same column order, since append_log writes the heading only once, into an empty file.
 */
#include "coupling/evaluation_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace evolvo::coupling {

namespace {

// A field in quotes when it holds a separator, a quote or a line break.
std::string field(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        // A quote is doubled and a line break becomes a blank, so that one evaluation stays one
        // line: a"b is written as "a""b".
        out += c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

// One number in a format; the result is checked, so that a number wider than
// the buffer is never cut short silently.
std::string number(const char* format, double x) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, format, x);
    // snprintf returns the length it needed: 1e300 in "%.6f" takes over 300 characters, so it
    // becomes "nan" and not a shorter, wrong number.
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) return "nan";
    return text;
}

}  // namespace

std::string log_heading(const std::vector<evolvo::sim::Parameter>& parameters,
                        const std::vector<std::string>& observation_names) {
    std::string out = "Kennzahl";
    for (const auto& p : parameters) out += "," + field(p.name);
    for (const auto& name : observation_names) out += "," + field(observation_prefix + name);
    for (const char* column : runfiles::log_trailing_columns) out += std::string(",") + column;
    return out + "\n";
}

std::string log_line(const LogLine& l) {
    std::string out = std::to_string(l.kennzahl);
    for (const auto& p : l.parameters) out += "," + p.value_text;
    // The names set the number of columns; a missing number is written as nan, so that later
    // columns stay under their headings.
    for (size_t i = 0; i < l.observation_names.size(); ++i)
        out += "," + number("%.15g", i < l.observed.size() ? l.observed[i] : NAN);
    return out + "," + number("%.15g", l.value) + "," + l.exit_status + "," +
           number("%.6f", l.seconds) + "," + field(l.failure) + "\n";
}

bool append_log(const std::string& file, const LogLine& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st {};
    std::string text = log_line(line);
    if (::fstat(fd, &st) == 0 && st.st_size == 0)
        text = log_heading(line.parameters, line.observation_names) + text;
    // Heading and line go out in a single write at the file's end; a partial write counts as a
    // failure.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first, so that the descriptor is closed even when the write failed.
    return ::close(fd) == 0 && ok;
}

}  // namespace evolvo::coupling
