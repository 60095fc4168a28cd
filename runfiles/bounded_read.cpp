/*
 * Reads a file piece by piece into a string until its end, an error or a bound. read_bounded opens
 * the file and repeats read_piece, which counts the bytes of a piece before it appends them. One
 * BoundedCount serves all pieces, so a line that spans several is counted whole.
 */
#include "runfiles/bounded_read.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "formats/outside_file.h"
#include "formats/read_bounds.h"

namespace evolvo::runfiles {

namespace {

// Appends the next piece; 0 at the end of the file, -1 on an error. A line
// past its bound anywhere in the piece is named before the file's size.
long read_piece(int fd, std::string& text, formats::BoundedCount& count, std::string& fault,
                const std::string& path, const formats::Halt& halt) {
    char piece[65536];
    const long got = formats::read_outside(fd, piece, sizeof piece, halt);
    if (got <= 0) return got;
    const std::size_t size = static_cast<std::size_t>(got);
    // Stops at the first line past its bound, so that the fault names that line and not a later
    // one.
    for (std::size_t i = 0; i < size && !count.line_too_long(); ++i) count.take(piece[i]);
    if (count.line_too_long()) {
        fault = path + ":" + std::to_string(count.line()) + ": the line is longer than " +
                std::to_string(count.limits().longest_line) + " bytes";
    } else if (count.file_too_large()) {
        fault = path + ": the file is larger than " + std::to_string(count.limits().most_bytes) +
                " bytes";
    } else {
        // A piece that breaks a bound is not appended; the text then ends with the piece before
        // it.
        text.append(piece, size);
    }
    return got;
}

}  // namespace

Reading read_bounded(const std::string& path, const ReadLimits& limits, const formats::Halt& halt) {
    Reading r;
    const int fd = formats::open_outside(path);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    r.opened = true;
    formats::BoundedCount count({limits.longest_line, limits.largest_file});
    long got = 0;
    do {
        // got stays above 0 when a bound is reached, so the loop needs the fault to end it.
        got = read_piece(fd, r.text, count, r.fault, path, halt);
    } while (got > 0 && r.fault.empty());
    if (got < 0) {
        r.opened = false;
        // Saved before the close, which may change errno. The text keeps the pieces read before
        // the error.
        r.error = errno;
    }
    ::close(fd);
    return r;
}

}  // namespace evolvo::runfiles
