// Reading evolvo's history file. Each run appends a heading
//   Active problem: "NAME":
// and an empty line, then one line for every new best value
//   Gen =    3,  Val = 0.381953;    present sleep time 0
// so a file that several runs appended to holds several runs, and a
// generation without a new best has no line.
#pragma once

#include <string>
#include <vector>

namespace evolvo::plot {

struct BestValue {
    int generation = 0;
    double value = 0;
};

struct HistoryRun {
    std::string problem;
    std::size_t offset = 0;  // where its heading begins in the file
    std::vector<BestValue> best;
};

struct History {
    std::vector<HistoryRun> runs;
    // Lines that are neither a heading nor a best value (counted from 1),
    // lines before the first heading included.
    std::vector<int> malformed_lines;
};

History read_history(const std::string& text);

}  // namespace evolvo::plot
