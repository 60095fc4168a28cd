// A start point from a file of evolvo's result layout: its Status.Erg, its
// result file, or evolvo-fit's own result file. The parameters of the best
// block are taken, by name: the file lists its parents best first under the
// run's direction, so that is the first block with a finite value (a failed
// evaluation's is nan), or the first block where none has one.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/outside_file.h"

namespace evolvo::fit {

struct StartError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The values of the named parameters in the best block, in the order of
// names. Throws StartError naming the file when a name is missing or its
// value is not a finite number.
std::vector<double> parse_start(const std::string& text, const std::string& file,
                                const std::vector<std::string>& names);
// The same from the file, read within the result file's bounds; a file that
// cannot be read, or reaches a bound (FILE:LINE), throws StartError. With
// note, start_file_note's line goes there. A file that waits for bytes (a
// FIFO) is read until halt says stop, which throws coupling::SetUpStopped.
std::vector<double> read_start(const std::string& file, const std::vector<std::string>& names,
                               std::string* note = nullptr, const formats::Halt& halt = {});

// A line for standard error when file is an evolvo run's Status.Erg (text
// its contents) and the result file that strateg.dat beside it names holds
// a better individual than the run's last population: "" otherwise.
std::string start_file_note(const std::string& file, const std::string& text);

}  // namespace evolvo::fit
