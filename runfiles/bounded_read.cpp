#include "runfiles/bounded_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace evolvo::runfiles {

namespace {

struct LineCount {
    std::size_t number = 1;  // of the line being read, from 1
    std::size_t length = 0;  // its bytes so far
};

// Counts the lines of a piece; false when a line grows beyond the bound.
bool count_lines(const char* piece, std::size_t size, std::size_t longest, LineCount& c) {
    for (std::size_t i = 0; i < size; ++i) {
        if (piece[i] == '\n') {
            ++c.number;
            c.length = 0;
        } else if (++c.length > longest) {
            return false;
        }
    }
    return true;
}

// Appends the next piece; 0 at the end of the file, -1 on an error.
ssize_t read_piece(int fd, std::string& text, const ReadLimits& limits, LineCount& lines,
                   std::string& fault, const std::string& path) {
    char piece[65536];
    ssize_t got = 0;
    do {
        got = ::read(fd, piece, sizeof piece);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return got;
    const std::size_t size = static_cast<std::size_t>(got);
    if (!count_lines(piece, size, limits.longest_line, lines)) {
        fault = path + ":" + std::to_string(lines.number) + ": the line is longer than " +
                std::to_string(limits.longest_line) + " bytes";
    } else if (text.size() + size > limits.largest_file) {
        fault =
            path + ": the file is larger than " + std::to_string(limits.largest_file) + " bytes";
    } else {
        text.append(piece, size);
    }
    return got;
}

}  // namespace

Reading read_bounded(const std::string& path, const ReadLimits& limits) {
    Reading r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    r.opened = true;
    LineCount lines;
    ssize_t got = 0;
    do {
        got = read_piece(fd, r.text, limits, lines, r.fault, path);
    } while (got > 0 && r.fault.empty());
    if (got < 0) {
        r.opened = false;
        r.error = errno;
    }
    ::close(fd);
    return r;
}

}  // namespace evolvo::runfiles
