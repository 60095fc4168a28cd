// A start point from a file of evolvo's result layout: its Status.Erg, its
// result file, or evolvo-fit's own result file. The parameters of the first
// block ("individual no. 0", the best) are taken, by name.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace evolvo::fit {

struct StartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The values of the named parameters in the first block, in the order of
// names. Throws StartError naming the file when a name is missing or its
// value is not a finite number.
std::vector<double> parse_start(const std::string& text, const std::string& file,
                                const std::vector<std::string>& names);
std::vector<double> read_start(const std::string& file, const std::vector<std::string>& names);

}  // namespace evolvo::fit
