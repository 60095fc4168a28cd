/*
 * Turns the text of a profile points file into one record per parameter, with the threshold row's
 * numbers kept apart. The parser cuts the text into complete lines, holds the first against the
 * heading and hands the later ones to take_row, which splits, checks and files them in the shared
 * result. A wrong heading ends the parse at once, while a refused row is only counted and reading
 * goes on.
 */
#include "runfiles/profile_points.h"

#include <cmath>
#include <cstdlib>

namespace evolvo::runfiles {

namespace {

bool finite_number(const std::string& word, double& number) {
    if (word.empty()) return false;
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "1.5x" leaves end on the x and is
    // refused below. It also accepts "nan" and "inf", which isfinite then refuses.
    number = std::strtod(word.c_str(), &end);
    return *end == '\0' && std::isfinite(number);
}

struct Row {
    std::string name;
    ProfilePoint point;
};

// NAME,VALUE,SSE with NAME all before the last two commas.
bool read_row(const std::string& line, Row& row) {
    const std::size_t second = line.rfind(',');
    // A comma at position 0 must stop here, since second - 1 would wrap round and the next search
    // would cover the whole line.
    if (second == std::string::npos || second == 0) return false;
    const std::size_t first = line.rfind(',', second - 1);
    if (first == std::string::npos || first == 0) return false;
    row.name = line.substr(0, first);
    return finite_number(line.substr(first + 1, second - first - 1), row.point.value) &&
           finite_number(line.substr(second + 1), row.point.sse);
}

bool seen(const ProfilePointsFile& f, const std::string& name) {
    for (const ParameterProfile& p : f.profiles)
        if (p.name == name) return true;
    return false;
}

// One complete line after the heading; false when it is no row.
bool take_row(const std::string& line, ProfilePointsFile& f) {
    Row row;
    if (f.has_threshold || !read_row(line, row)) return false;
    if (row.name == profile_threshold_name) {
        if (!(row.point.value > 0 && row.point.value < 1 && row.point.sse > 0)) return false;
        f.has_threshold = true;
        f.confidence = row.point.value;
        f.threshold = row.point.sse;
        return true;
    }
    if (!f.profiles.empty() && f.profiles.back().name == row.name) {
        f.profiles.back().points.push_back(row.point);
        return true;
    }
    // The name was filed earlier but is not the latest one: rows a, b, a refuse the second a.
    if (seen(f, row.name)) return false;
    f.profiles.push_back({row.name, row.point, {}});
    return true;
}

}  // namespace

ProfilePointsFile parse_profile_points(const std::string& text) {
    ProfilePointsFile f;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Later lines start at 1 or beyond, so this holds for the first line only; an empty text
        // leaves recognised false.
        if (start == 0) {
            f.recognised = line == profile_points_heading;
            if (!f.recognised) return f;
        } else if (!take_row(line, f)) {
            ++f.malformed_lines;
        }
        start = end + 1;
    }
    return f;
}

}  // namespace evolvo::runfiles
