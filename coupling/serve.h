// evolvo-sim's serving: each request taken, evaluated and answered, until
// the stop message.
#pragma once

#include "coupling/setup.h"

namespace evolvo::coupling {

// The exit status: 0 after the stop message, 1 when evolvo seems gone or a
// request or an answer fails, the stop status after a signal. Throws
// ConfigError when the first request's names do not fit the templates.
int serve(const Setup& s);

}  // namespace evolvo::coupling
