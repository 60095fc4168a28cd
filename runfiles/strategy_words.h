// A value of strateg.dat looked up as evolvo reads the file, a stream of
// white-space-separated words: the word after its key. For the programs
// beside evolvo that only need a name from it (the history or result file,
// the transfer directory); evolvo's own reader checks the whole file.
#pragma once

#include <string>
#include <vector>

#include "formats/read_bounds.h"
#include "runfiles/bounded_read.h"

namespace evolvo::runfiles {

inline constexpr ReadLimits strategy_file_limits{formats::strategy_file_limits.longest_line,
                                                 formats::strategy_file_limits.most_bytes};

std::vector<std::string> strategy_words(const std::string& text);

// The word after key, "" when key is not there or is the last word.
std::string strategy_value(const std::vector<std::string>& words, const std::string& key);

}  // namespace evolvo::runfiles
