#include "fit/multistart_file.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace evolvo::fit {

namespace {

// As std::stod, but a number below the smallest normal double is taken as
// it is: the writer writes those too, and std::stod refuses them.
double number(const std::string& s) {
    errno = 0;
    char* end = nullptr;
    const double x = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) throw std::invalid_argument(s);
    if (errno == ERANGE && std::fabs(x) > DBL_MIN) throw std::out_of_range(s);
    return x;
}

bool read_row(const std::string& line, size_t n, long starts, StartOutcome* o) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string w; std::getline(in, w, ',');) f.push_back(w);
    if (f.size() != 5 + 2 * n || (f[1] != "ok" && f[1] != "failed")) return false;
    try {
        o->start = std::stol(f[0]);
        o->ok = f[1] == "ok";
        o->sse = number(f[2]);
        o->s2 = number(f[3]);
        o->calls = std::stol(f[4]);
        o->x.clear();
        o->standard_error.clear();
        for (size_t k = 0; k < n; ++k) o->x.push_back(number(f[5 + k]));
        for (size_t k = 0; k < n; ++k) o->standard_error.push_back(number(f[5 + n + k]));
    } catch (const std::exception&) {
        return false;
    }
    return o->start >= 0 && o->start <= starts;
}

}  // namespace

std::string g17(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

std::string multistart_row(const StartOutcome& o) {
    std::string s = std::to_string(o.start) + (o.ok ? ",ok," : ",failed,") + g17(o.sse) + "," +
                    g17(o.s2) + "," + std::to_string(o.calls);
    for (const double x : o.x) s += "," + g17(x);
    for (const double e : o.standard_error) s += "," + g17(e);
    return s + "\n";
}

MultistartFile read_multistart_file(const std::string& text, const std::string& id, size_t n,
                                    long starts, const std::string& file) {
    MultistartFile f;
    if (text.empty()) return f;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != id)
        throw MultistartError{file +
                              " belongs to another multistart run (another K, configuration, "
                              "problem, start or bounds); remove it or run elsewhere"};
    std::getline(in, line);  // the heading
    // A kill tears at most the last row, and a torn row may still have all
    // its fields, its last number cut short: only whole lines count.
    f.whole = text.rfind('\n') + 1;
    f.torn_end = f.whole != text.size();
    for (StartOutcome o; std::getline(in, line) && !in.eof();)
        if (read_row(line, n, starts, &o)) f.done[o.start] = o;
    return f;
}

}  // namespace evolvo::fit
