// The bounds of a reading of an outside file: the bytes of one line and of
// the whole, counted as the bytes come, so that a device or an endless
// stream named as a file is given up at a bound instead of filling the
// memory. Every reader of an outside file counts through this one counter and
// words its own refusal.
#pragma once

#include <cstddef>

namespace evolvo::formats {

// How far a reading may go before it is given up; 0 leaves it unbounded.
struct ReadLimits {
    std::size_t longest_line = 0;  // bytes of one line, its line end not counted
    std::size_t most_bytes = 0;    // bytes of the whole file
};

// strateg.dat as every program reads it: far more than its entries need,
// so that only an endless stream or a runaway word reaches a bound.
inline constexpr ReadLimits strategy_file_limits{std::size_t{64} * 1024, std::size_t{1} << 20};

// Where a bounded reading stopped early.
enum class Overrun { none, line, file };

class BoundedCount {
public:
    explicit BoundedCount(ReadLimits limits = {}) : limits_(limits) {}

    // Counts size more bytes of the line under way, none of them a line
    // end, and then its line end when ended: a reader that reads a line at a
    // time says so without the bytes being looked at again.
    void take_line(std::size_t size, bool ended) {
        if (size == 0 && !ended) return;
        if (after_end_) ++line_;
        line_bytes_ = ended ? 0 : line_bytes_ + size;
        bytes_ += size + (ended ? 1 : 0);
        after_end_ = ended;
    }
    // Counts one more byte; a line end closes its line.
    void take(char c) { take_line(c == '\n' ? 0 : 1, c == '\n'); }

    // Past a bound with the bytes taken so far; each reader decides which
    // bound it names first.
    bool line_too_long() const {
        return limits_.longest_line > 0 && line_bytes_ > limits_.longest_line;
    }
    bool file_too_large() const { return limits_.most_bytes > 0 && bytes_ > limits_.most_bytes; }
    // The file's bound before the line's.
    Overrun overrun() const {
        return file_too_large() ? Overrun::file : line_too_long() ? Overrun::line : Overrun::none;
    }

    // The line, counted from 1, of the last byte taken (a line end belongs
    // to the line it ends); 1 before any byte.
    std::size_t line() const { return line_; }
    std::size_t bytes() const { return bytes_; }
    const ReadLimits& limits() const { return limits_; }

private:
    ReadLimits limits_;
    std::size_t line_ = 1;
    bool after_end_ = false;  // the last byte taken was a line end
    std::size_t line_bytes_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace evolvo::formats
