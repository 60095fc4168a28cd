// What the benchmark programs share beyond the simulator's side of the
// transfer files: the clock, the ways of waiting for a notice file, the
// optimizer's side as the bare partner plays it, and the instant simulator's
// log of when each request came and went.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/simulator_side/simulator_side.h"

namespace evolvo::bench {

// Monotonic time in nanoseconds.
std::int64_t now_ns();
void sleep_ns(std::int64_t ns);

// How a side waits for its notice file: woken by the kernel when a file
// appears in the directory, looking again after a pause of 100 µs, or looking
// again at once (as evolvo does with optidelay below 1000).
enum class WaitMode { inotify, sleep, spin };
bool parse_wait_mode(const std::string& word, WaitMode& mode);
const char* name(WaitMode mode);

class Watcher {
public:
    // Watches the directory of `watched_path` for files that appear there.
    Watcher(const std::string& watched_path, WaitMode mode);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Calls `look` until it returns true; false when it did not within
    // limit_ns. A look that takes the notice away leaves no race behind.
    template <typename Look>
    bool until(Look look, std::int64_t limit_ns) {
        const std::int64_t end = now_ns() + limit_ns;
        while (!look()) {
            if (now_ns() > end) return false;
            pause();
        }
        return true;
    }

private:
    void pause();

    WaitMode mode_;
    int fd_ = -1;
};

// The part of a path before its last '/', "." when there is none.
std::string directory_of(const std::string& path);

// The request text as evolvo writes it, from the values (not the texts) of
// the parameters; a request without parameters is the stop message.
std::string request_text(const sim::Request& request);
// Reads a whole answer as the optimizer does and keeps its value.
bool read_answer_value(const std::string& text, double& wert);
double sum_of_squares(const sim::Request& request);

// When the simulator took each request (its notice removed) and when it had
// answered (its own notice created), and how long it slept as work.
struct Times {
    std::int64_t seen_ns;
    std::int64_t answered_ns;
};
struct TimeLog {
    std::int64_t work_ns = 0;
    std::vector<Times> requests;
};
bool write_log(const std::string& path, const TimeLog& log);
bool read_log(const std::string& path, TimeLog& log);

}  // namespace evolvo::bench
