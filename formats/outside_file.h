// Reading an outside file that may be a pipe, a FIFO or a device: a read
// that waits for bytes asks now and then whether to go on, so that a signal
// or a time limit ends it instead of a writer that never writes holding the
// program for ever. A regular file reads as before, without a wait.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

namespace evolvo::formats {

// Asked while a reading waits for bytes (at least every halt_interval_ms)
// and after a read cut short by a signal: true gives the reading up.
// Empty: the reading waits as long as it takes.
using Halt = std::function<bool()>;

inline constexpr int halt_interval_ms = 50;

// Opens path for reading without waiting for a FIFO's writer (the first read
// waits for one instead); -1 with errno set where it cannot be opened.
int open_outside(const std::string& path);

// Up to size bytes from fd, as read(2) gives them, 0 at the end; waits for
// them while halt says go on. -1 with errno set on an error, and with EINTR
// where halt said stop.
long read_outside(int fd, char* into, std::size_t size, const Halt& halt);

// An outside file as an input stream: it fails to open where the file cannot
// be opened and ends where the file ends, or where halt said stop (halted()
// then says so).
class OutsideFile : public std::istream {
public:
    OutsideFile(const std::string& path, Halt halt);
    ~OutsideFile() override;
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    bool halted() const { return buffer_.halted; }

private:
    struct Buffer : std::streambuf {
        int fd = -1;
        Halt halt;
        bool halted = false;
        std::vector<char> bytes = std::vector<char>(65536);
        int_type underflow() override;
    };
    Buffer buffer_;
};

}  // namespace evolvo::formats
