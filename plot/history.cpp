#include "history.h"

#include <regex>

#include "text_lines.h"

namespace evolvo::plot {

namespace {

const std::regex heading(R"re(^Active problem: "(.*)":\s*$)re");
const std::regex best_line(
    R"(^Gen\s*=\s*(-?[0-9]+),\s*Val\s*=\s*([^;\s]+);\s*present sleep time\s+-?[0-9]+\s*$)");

bool read_best(const std::string& line, BestValue& best) {
    std::smatch m;
    if (!std::regex_match(line, m, best_line)) return false;
    try {
        best.generation = std::stoi(m[1].str());
    } catch (const std::exception&) {
        return false;
    }
    return as_number(m[2].str(), best.value);
}

}  // namespace

History read_history(const std::string& text) {
    History h;
    int number = 0;
    for (const TextLine& line : text_lines(text)) {
        ++number;
        std::smatch m;
        BestValue best;
        if (std::regex_match(line.text, m, heading)) {
            h.runs.push_back({m[1].str(), line.offset, {}});
        } else if (!h.runs.empty() && line.complete && read_best(line.text, best)) {
            h.runs.back().best.push_back(best);
        } else if (line.complete && line.text.find_first_not_of(" \t") != std::string::npos) {
            h.malformed_lines.push_back(number);
        }
    }
    return h;
}

}  // namespace evolvo::plot
