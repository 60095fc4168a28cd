// evolvo-fit's run: the command line, the configuration and the problem
// file, the fit, its error bars and the files it leaves.
#pragma once

#include "fit/seam.h"

namespace evolvo::fit {

// Exit statuses: 0 fitted (whichever stop rule fired), 1 the model gave no
// residuals at the start or no Jacobian, 2 a usage error or a configuration,
// problem or start file that cannot be used, 128 + N on signal N.
int run_program(int argc, char** argv, Seam& seam);

}  // namespace evolvo::fit
