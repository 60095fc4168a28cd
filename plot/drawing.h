// One drawing of a run: its files found and read, the pictures' script
// written, gnuplot run on it, and the pictures put in place.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "plot/options.h"
#include "plot/seam.h"

namespace evolvo::plot {

struct Drawn {
    std::vector<std::string> pictures;  // the files written
    std::vector<std::string> notes;     // what the user should know about them
    bool run_ended = false;             // the journal records the end of the run
};

// gnuplot's standard error goes to err as it is. Throws PlotError: status 2
// for input that cannot be drawn, 1 when gnuplot fails.
Drawn draw(const Options& o, const Seam& seam, const std::string& gnuplot, std::ostream& err);

}  // namespace evolvo::plot
