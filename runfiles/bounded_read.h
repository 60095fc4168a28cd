// Reading a file whole with bounds on its lines and its size, so that a
// device or an endless stream (/dev/zero, a pipe that never ends) named as
// one of a run's files is refused instead of filling the memory.
#pragma once

#include <cstddef>
#include <string>

#include "formats/outside_file.h"

namespace evolvo::runfiles {

// Each counted as formats' bounded reading counts it; 0 leaves it unbounded.
struct ReadLimits {
    std::size_t longest_line;  // bytes of one line, without its line break
    std::size_t largest_file;  // bytes of the whole file
};

struct Reading {
    bool opened = false;  // false: the file cannot be read, error says why
    int error = 0;        // errno of the failed open or read
    std::string text;     // what was read; all of the file when fault is ""
    // "FILE:LINE: the line is longer than N bytes" or "FILE: the file is
    // larger than N bytes" when a bound was reached; the reading stopped
    // there.
    std::string fault;
};

// A file that waits for bytes (a FIFO) is read until halt says stop; the
// reading then fails with EINTR.
Reading read_bounded(const std::string& path, const ReadLimits& limits,
                     const formats::Halt& halt = {});

}  // namespace evolvo::runfiles
