// The simulated table of the best evaluation so far, kept beside the
// evaluation directories, so that a calibration's fit can be looked at (and
// drawn) while the run goes on and after it, without keeping every
// directory. evolvo-sim does not know evolvo's direction: a calibration's
// value is a deviation, so the lowest value is the best.
#pragma once

#include <string>

namespace evolvo::coupling {

// The sidecar beside the kept table: one line "KENNZAHL VALUE", the
// evaluation the table came from and its value.
inline constexpr const char* best_sidecar = "evolvo-sim.best";

struct BestTable {
    std::string dir;    // <work>/best
    std::string table;  // the series' table, relative to the evaluation directory
    double value;       // of the kept table; +inf while none is kept
};

// Removes what an earlier run kept in <work>/<name>, so that the kept table is
// always one of this run's evaluations.
BestTable start_best(const std::string& work, const std::string& table,
                     const std::string& name = "best");

// Keeps <eval_dir>/<table> as <dir>/<table's file name> when value is finite
// and lower than the kept one; the table and the sidecar are each written
// under a temporary name and renamed, so that a reader never sees half a
// file. Returns what failed, or "" (also when nothing was to keep).
std::string keep_if_better(BestTable& best, const std::string& eval_dir, long kennzahl,
                           double value);

}  // namespace evolvo::coupling
