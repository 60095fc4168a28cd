// evolvo-fit's profile points (--profile), the layout its writer and every
// reader share: CSV with the heading
//   name,value,sse
// then for each profiled parameter its rows together, the estimate's first
// (the value and the fit's sum of squares), then each held value with the
// sum of squares of the others refitted, in the order they were fitted; and
// at the end one row
//   sum of squares threshold,P,T
// the confidence level P and the sum of squares T where the profile
// intervals end. Its name has blanks, which no parameter's name can have.
// The writer writes a name as it is, so the last two fields are the numbers
// and all before them the name.
#pragma once

#include <string>
#include <vector>

#include "runfiles/bounded_read.h"

namespace evolvo::runfiles {

inline constexpr const char* profile_points_heading = "name,value,sse";
inline constexpr const char* profile_threshold_name = "sum of squares threshold";

// 30 steps a side of each of 1000 parameters, a line under 100 bytes.
inline constexpr ReadLimits profile_points_limits{65536, 64u << 20};

struct ProfilePoint {
    double value = 0, sse = 0;
};

struct ParameterProfile {
    std::string name;
    ProfilePoint estimate;             // its first row
    std::vector<ProfilePoint> points;  // the held values, in the file's order
};

struct ProfilePointsFile {
    bool recognised = false;  // its first line is the heading
    std::vector<ParameterProfile> profiles;
    // The threshold row's numbers; threshold nan where the file has none.
    double confidence = 0, threshold = 0;
    bool has_threshold = false;
    // Complete lines that are no row: not two finite numbers after a name,
    // a parameter's rows not together, a threshold that is no level in (0, 1)
    // and positive sum of squares, or a row after the threshold's.
    int malformed_lines = 0;
};

// A last line without its line break is still being written and is left out.
ProfilePointsFile parse_profile_points(const std::string& text);

}  // namespace evolvo::runfiles
