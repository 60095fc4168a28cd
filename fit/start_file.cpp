#include "fit/start_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace evolvo::fit {

namespace {

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

// A parameter line is "%23s:     %G  +/-  %G": the name right-aligned before
// the last colon ahead of the value, which is the first word after it.
std::vector<double> parse_start(const std::string& text, const std::string& file,
                                const std::vector<std::string>& names) {
    std::istringstream in(text);
    std::map<std::string, std::string> found;
    bool in_block = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Coefficients of the individual no.", 0) == 0) {
            if (in_block) break;  // the first block only
            in_block = true;
            continue;
        }
        if (!in_block || line.rfind("Value:", 0) == 0) continue;
        const size_t plus = line.find("+/-");
        const size_t colon = line.rfind(':', plus);
        if (plus == std::string::npos || colon == std::string::npos) continue;
        const std::string name = trimmed(line.substr(0, colon));
        std::istringstream rest(line.substr(colon + 1));
        std::string value;
        if (rest >> value && !found.count(name)) found[name] = value;
    }
    if (!in_block) throw StartError(file + ": no block \"Coefficients of the individual no.\"");
    std::vector<double> start;
    for (const std::string& name : names) {
        const auto f = found.find(name);
        if (f == found.end()) throw StartError(file + ": no value for the parameter " + name);
        char* end = nullptr;
        errno = 0;
        const double x = std::strtod(f->second.c_str(), &end);
        if (end == f->second.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(x))
            throw StartError(file + ": the value \"" + f->second + "\" of " + name +
                             " is not a finite number");
        start.push_back(x);
    }
    return start;
}

std::vector<double> read_start(const std::string& file, const std::vector<std::string>& names) {
    std::ifstream in(file);
    if (!in) throw StartError(file + ": cannot be read: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return parse_start(text.str(), file, names);
}

}  // namespace evolvo::fit
