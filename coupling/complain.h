// evolvo-sim's own lines on standard error, each under the program's name.
#pragma once

#include <iostream>
#include <string>

namespace evolvo::coupling {

inline void complain(const std::string& what) { std::cerr << "evolvo-sim: " << what << std::endl; }

}  // namespace evolvo::coupling
