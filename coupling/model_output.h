// What a run of the user's program said on standard error, kept in its
// evaluation directory, and the few last lines of it that a failure's
// message quotes, so that the cause shows without the directory.
#pragma once

#include <cstddef>
#include <string>

namespace evolvo::coupling {

// So many lines are quoted at most, each cut to so many bytes.
inline constexpr int quoted_lines = 5;
inline constexpr std::size_t quoted_width = 120;

// "; its standard error ends: \"...\" \"...\"" with the file's last lines
// that hold more than blanks, or "" when it holds none or cannot be read.
// Only the file's end is read, however large it grew; control bytes,
// quotes and backslashes are shown escaped (\xNN, \", \\), so that a line
// can neither run into the next message nor move the terminal's cursor.
std::string stderr_tail(const std::string& file);

}  // namespace evolvo::coupling
