// evolvo-plot as a whole: the command line, then one drawing or --watch.
#pragma once

#include <ostream>

#include "plot/seam.h"

namespace evolvo::plot {

// The exit status.
int run_program(int argc, char** argv, const Seam& seam, std::ostream& out, std::ostream& err);

}  // namespace evolvo::plot
