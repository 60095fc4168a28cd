/*
 * Reads a problem file into a Problem: its name, then for each parameter a name, start, lower and
 * upper bound. The text after the first line is split into words that remember their line, and the
 * parameters are then picked by position, so line breaks between them carry no meaning. The first
 * violation throws a ProblemError that names the file and, where known, the line.
 */
#include "fit/problem.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace evolvo::fit {

namespace {

struct Word {
    std::string text;
    int line;
};

ProblemError error_at(const std::string& file, int line, const std::string& what) {
    return ProblemError(file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what);
}

double number_of(const Word& w, const std::string& file, const std::string& what) {
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(w.text.c_str(), &end);
    // The whole word must be used up, so "1.5x" fails; "inf" and "nan" parse but are not finite.
    // errno is cleared above because strtod sets it but does not reset it.
    if (end == w.text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(x))
        throw error_at(file, w.line, what + " \"" + w.text + "\" is not a finite number");
    return x;
}

}  // namespace

Problem parse_problem(const std::string& text, const std::string& file) {
    Problem p;
    p.file = file;
    std::istringstream in(text);
    std::vector<Word> words;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        if (++number == 1) {
            p.name = line;
            // Only the name needs this: in later lines the carriage return counts as white space
            // and is dropped by >>.
            if (!p.name.empty() && p.name.back() == '\r') p.name.pop_back();
            continue;
        }
        std::istringstream ws(line);
        for (std::string w; ws >> w;) words.push_back({w, number});
    }
    if (words.size() < 2 || words[0].text != "Parameterzahl:")
        throw error_at(file, 2, "\"Parameterzahl: N\" expected after the problem's name");
    char* end = nullptr;
    // "abc" gives 0 and an overflowing number the largest long, so the range test refuses both.
    const long count = std::strtol(words[1].text.c_str(), &end, 10);
    // More parameters than evolvo's individuals hold make no sense for a fit of
    // a few model runs per parameter either; the bound keeps a typo from
    // asking for millions of runs.
    if (*end != '\0' || count < 1 || count > 1000)
        throw error_at(
            file, words[1].line,
            "the parameter count \"" + words[1].text + "\" is not a number from 1 to 1000");
    // Six words come before the parameters, of which only the first two are read. Two parameters
    // need 14 words, at 6 to 9 and 10 to 13; further words are ignored.
    const size_t needed = 6 + 4 * static_cast<size_t>(count);
    if (words.size() < needed)
        throw error_at(file, words.back().line,
                       "the file ends before the " + std::to_string(count) + " parameters");
    for (long i = 0; i < count; ++i) {
        const Word* w = &words[6 + 4 * static_cast<size_t>(i)];
        FitParameter q;
        q.name = w[0].text;
        q.line = w[0].line;
        q.start = number_of(w[1], file, "the start of " + q.name);
        q.lower = number_of(w[2], file, "the lower bound of " + q.name);
        q.upper = number_of(w[3], file, "the upper bound of " + q.name);
        // Equal bounds pass.
        if (q.lower > q.upper)
            throw error_at(file, q.line, "the lower bound of " + q.name + " lies above its upper");
        for (const FitParameter& other : p.parameters)
            if (other.name == q.name)
                throw error_at(file, q.line, "the parameter " + q.name + " is named twice");
        p.parameters.push_back(q);
    }
    return p;
}

Problem read_problem(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw error_at(file, 0, std::string("cannot be read: ") + std::strerror(errno));
    std::ostringstream text;
    // An empty file gives an empty text, which parse_problem refuses for its missing count.
    text << in.rdbuf();
    return parse_problem(text.str(), file);
}

}  // namespace evolvo::fit
