// evolvo-sim --check: one evaluation of the start values, shown step by step.
#pragma once

#include <string>

namespace evolvo::coupling {

// The start values of the problem file evaluated once, in <work_dir>/check,
// kept, with every step printed on standard output. 0 when a finite value
// came out, 1 when not, 2 for a configuration mistake.
int check_coupling(const std::string& config_file);

}  // namespace evolvo::coupling
