// The parameters to fit, as evolvo reads them from its problem file
// (conditio.dat): the problem's name, then "Parameterzahl: N", a heading of
// four words, and name, start, lower and upper bound of each parameter.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace evolvo::fit {

struct ProblemError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FitParameter {
    std::string name;
    double start = 0, lower = 0, upper = 0;
    int line = 0;
};

struct Problem {
    std::string name;
    std::string file;
    std::vector<FitParameter> parameters;
};

// Throws ProblemError "FILE:LINE: what is wrong" on a file evolvo would not
// run with: a count that is not a positive number, too few lines, a number
// that does not convert, a lower bound above the upper one.
Problem parse_problem(const std::string& text, const std::string& file);
Problem read_problem(const std::string& file);

}  // namespace evolvo::fit
