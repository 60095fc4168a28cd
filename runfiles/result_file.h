// Reading the result layout that evolvo writes to its result file and, at
// the stop, to Status.Erg, and that evolvo-fit keeps for its own result file:
//   Present results of "NAME" after N generations:
// then one block per parent, best first under the run's direction:
//   Coefficients of the individual no. J:
//   =====...
//   Value: V
//   Parameter name     /    Value +/- remaining variation range:
//                      NAME:     X  +/-  S
// Lines the reader does not know are passed over, so that a file a user has
// annotated still reads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runfiles/bounded_read.h"

namespace evolvo::runfiles {

// evolvo's largest result file (100 parents of 1000 parameters, names of 51
// characters) is under 10 MB; its longest line under 200 bytes.
inline constexpr ReadLimits result_file_limits{65536, 64u << 20};

inline constexpr const char* result_block_heading = "Coefficients of the individual no.";

struct ResultParameter {
    std::string name;   // without the blanks that align it
    std::string value;  // the first word after the colon, as written
    int line = 0;       // counted from 1
};

struct ResultBlock {
    int line = 0;       // of its heading
    std::string value;  // the word after "Value:", "" when the block has none
    // In the file's order; a name that comes twice in a block is kept once,
    // with its first value.
    std::vector<ResultParameter> parameters;
};

struct ResultFile {
    std::vector<ResultBlock> blocks;
};

ResultFile parse_result_file(const std::string& text);

// The value of a block as a number; false where it has none or it is not
// finite (a failed evaluation).
bool finite_value(const ResultBlock& block, double& value);

}  // namespace evolvo::runfiles
