// What evolvo-fit leaves in the directory it ran in, as evolvo-plot draws
// it: its evaluation log evolvo-fit.csv (evolvo-sim's layout, each run of
// evolvo-fit appended and numbered from 1), with --profile its profile
// points evolvo-fit.profile.csv (runfiles/profile_points.h), beside the
// configuration's "observation" rules (plot/sim_configuration.h).
#pragma once

#include <string>
#include <vector>

#include "plot/evaluations.h"
#include "plot/options.h"
#include "plot/pictures.h"
#include "plot/sim_configuration.h"

namespace evolvo::plot {

inline constexpr const char* fit_log_file = "evolvo-fit.csv";
inline constexpr const char* profile_points_file = "evolvo-fit.profile.csv";

// The last run of evolvo-fit in its log.
struct FitLog {
    bool present = false;  // the log is there and is one
    std::string path;
    std::vector<std::string> observations;
    std::vector<Evaluation> evaluations;
    int runs = 0;  // in the file
};

// A log that is not there gives no FitLog and no note; one that cannot be
// read, or is no evaluation log, a note.
FitLog read_fit_log(const std::string& run_dir, std::vector<std::string>& notes);

// The targets and errors beside the numbers of the log's best evaluation
// (the lowest finite value, the first of equal ones); no values, and a note,
// where no evaluation succeeded.
ObservationFit observation_fit(const std::vector<ObservationRule>& rules, const FitLog& log,
                               std::vector<std::string>& notes);

FitProgress fit_progress(const FitLog& log, Scale scale, std::vector<std::string>& notes);

// The profile points in run_dir, no curves (and no note) where there are none.
Profiles read_profiles(const std::string& run_dir, std::vector<std::string>& notes);

}  // namespace evolvo::plot
