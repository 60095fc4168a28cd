// The evaluations of a run as the journal or evolvo-sim's log records them.
#pragma once

#include <string>
#include <vector>

namespace evolvo::plot {

struct Evaluation {
    int generation = -1;  // -1 where the source does not say
    long long kennzahl = 0;
    std::vector<double> parameters;
    std::vector<double> observed;  // each observation's number, nan where none
    double value = 0;              // nan for a failed evaluation
    double seconds = -1;           // how long it took; -1 where the source does not say
};

// Evaluations in the order they were done, with the parameters' names.
struct EvaluationSeries {
    std::string label;  // "" for the whole run, "instance K" for one of a parallel run
    std::vector<std::string> names;
    std::vector<Evaluation> evaluations;
};

}  // namespace evolvo::plot
