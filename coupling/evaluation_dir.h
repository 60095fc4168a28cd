// Each evaluation works in a directory of its own, so that nothing an earlier
// evaluation left can be taken for this one's output.
#pragma once

#include <string>

#include "coupling/configuration.h"

namespace evolvo::coupling {

// Makes <work>/<kennzahl> afresh, fills it from the case directory (copied or
// linked) and removes the declared outputs. Throws std::runtime_error with
// what failed.
// A copied case keeps its symbolic links as links; stop_requested (may be
// nullptr) is asked between two entries of the copy.
std::string prepare_directory(const Configuration& c, const std::string& work, long kennzahl);
std::string prepare_directory(const Configuration& c, const std::string& work, long kennzahl,
                              bool (*stop_requested)());
// The same for a directory of any name.
std::string prepare_directory_at(const Configuration& c, const std::string& path,
                                 bool (*stop_requested)());

// Removes a directory with everything in it; errors are ignored, since the
// next evaluation makes its own directory anyway.
void remove_directory(const std::string& dir);

// Writes a file whole; throws std::runtime_error naming it.
void write_whole(const std::string& file, const std::string& content);

}  // namespace evolvo::coupling
