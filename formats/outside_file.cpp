/*
 * Reads a descriptor opened without blocking, waiting in poll for at most halt_interval_ms at a
 * time so that halt gets asked. OutsideFile puts this under std::istream, its buffer refilling
 * through read_outside. A halted reading looks like the end of the file to the stream; the halted
 * flag tells the two apart.
 */
#include "formats/outside_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace evolvo::formats {

namespace {

bool go_on(const Halt& halt) { return !halt || !halt(); }

}  // namespace

int open_outside(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Waits before each read, so that a FIFO without a writer yet is waited for
// as a blocking open would wait, and a read never blocks.
long read_outside(int fd, char* into, std::size_t size, const Halt& halt) {
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, halt_interval_ms);
        if (ready < 0 && errno != EINTR) return -1;
        if (ready > 0) {
            const ssize_t got = ::read(fd, into, size);
            if (got >= 0) return static_cast<long>(got);
            // A read that finds nothing after all, or is interrupted, falls through to the halt
            // question and then polls again.
            if (errno != EINTR && errno != EAGAIN) return -1;
        }
        if (!go_on(halt)) {
            // Interrupted calls are retried above, so EINTR reaches underflow just for a halt.
            errno = EINTR;
            return -1;
        }
    }
}

OutsideFile::OutsideFile(const std::string& path, Halt halt) : std::istream(&buffer_) {
    buffer_.halt = std::move(halt);
    buffer_.fd = open_outside(path);
    if (buffer_.fd < 0) setstate(std::ios::failbit);
}

OutsideFile::~OutsideFile() {
    if (buffer_.fd >= 0) ::close(buffer_.fd);
}

OutsideFile::int_type OutsideFile::Buffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Once halted, the buffer stays at its end even if the stream's state is cleared.
    if (fd < 0 || halted) return traits_type::eof();
    const long got = read_outside(fd, bytes.data(), bytes.size(), halt);
    if (got < 0 && errno == EINTR) halted = true;
    if (got <= 0) return traits_type::eof();
    setg(bytes.data(), bytes.data(), bytes.data() + got);
    return traits_type::to_int_type(*gptr());
}

}  // namespace evolvo::formats
