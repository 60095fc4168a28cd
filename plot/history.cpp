/*
 * Sorts the lines of a history into headings, best values, blank lines and malformed ones, trying
 * the heading first. A heading opens a run, and the best values after it go to the run opened
 * last. A line not marked complete can still be a heading, but it is neither read as a best value
 * nor reported as malformed.
 */
#include "plot/history.h"

#include <cstdio>
#include <cstring>

#include "plot/text_lines.h"

namespace evolvo::plot {

namespace {

constexpr const char* heading_start = "Active problem: \"";

// The problem's name of a heading line.
bool read_heading(const std::string& line, std::string& problem) {
    // Only the last two characters before trailing blanks have to close the name, so it may
    // contain quotes itself. The length test lets an empty name through.
    const std::size_t start = std::strlen(heading_start);
    const std::size_t end = line.find_last_not_of(" \t");
    if (line.rfind(heading_start, 0) != 0 || end == std::string::npos || end < start + 1 ||
        line.compare(end - 1, 2, "\":") != 0)
        return false;
    problem = line.substr(start, end - 1 - start);
    return true;
}

// "Gen = %4d,  Val = %G;    present sleep time %d", blanks as they come.
bool read_best(const std::string& line, BestValue& best) {
    // The %n at the end tells how much was consumed: text after the sleep time leaves used short
    // of the line's length, and the line is refused. The value is taken as text and judged by
    // as_number.
    char value[64] = "";
    int sleep = 0, used = 0;
    if (std::sscanf(line.c_str(), "Gen = %d , Val = %63[^;]; present sleep time %d %n",
                    &best.generation, value, &sleep, &used) != 3 ||
        static_cast<std::size_t>(used) != line.size())
        return false;
    std::string word = value;
    word.erase(word.find_last_not_of(" \t") + 1);
    return as_number(word, best.value);
}

}  // namespace

History read_history(const std::string& text) {
    History h;
    int number = 0;
    for (const TextLine& line : text_lines(text)) {
        ++number;
        std::string problem;
        BestValue best;
        if (read_heading(line.text, problem)) {
            h.runs.push_back({problem, line.offset, {}});
        } else if (!h.runs.empty() && line.complete && read_best(line.text, best)) {
            h.runs.back().best.push_back(best);
        } else if (line.complete && line.text.find_first_not_of(" \t") != std::string::npos) {
            h.malformed_lines.push_back(number);
        }
    }
    return h;
}

}  // namespace evolvo::plot
