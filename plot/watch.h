// --watch: the pictures drawn again whenever the run's files change, until
// the run has ended or a signal asks evolvo-plot to end.
#pragma once

#include <ostream>
#include <string>

#include "plot/options.h"
#include "plot/seam.h"

namespace evolvo::plot {

// The run has ended when its journal records the end, or when evolvo's lock
// file is gone or names a process that is gone. SIGINT, SIGTERM and SIGHUP
// end the watch after one more drawing if the files changed. Status 0 once
// something was drawn; a drawing's fault ends the watch with its status,
// except the faults of a run that is still young, which are waited out.
int watch(const Options& o, const Seam& seam, const std::string& gnuplot, std::ostream& out,
          std::ostream& err);

// Whether the run is over, from its lock file alone.
bool run_over(const Options& o, const Seam& seam);

}  // namespace evolvo::plot
