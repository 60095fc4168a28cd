// evolvo-sim's run: set up from the configuration, then take each request,
// evaluate it through the user's program and answer, until the stop message.
#pragma once

#include "coupling/check.h"
#include "coupling/evaluation.h"
#include "coupling/names.h"
#include "coupling/setup.h"

namespace evolvo::coupling {

int run_program(int argc, char** argv);

}  // namespace evolvo::coupling
