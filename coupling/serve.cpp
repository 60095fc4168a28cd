#include "coupling/serve.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "coupling/best_table.h"
#include "coupling/complain.h"
#include "coupling/evaluation.h"
#include "coupling/evaluation_dir.h"
#include "coupling/evaluation_log.h"
#include "coupling/names.h"
#include "coupling/process.h"
#include "exchange/simulator_side/simulator_side.h"

namespace evolvo::coupling {

namespace fs = std::filesystem;

namespace {

// An inotify watch on the transfer directory, held for the whole run: closing
// an inotify descriptor waits for the kernel's grace period (several
// milliseconds), which a watch per request would add to every evaluation. A
// change queued since the last wait only costs one more look.
class RequestWatch {
public:
    explicit RequestWatch(const std::string& transfer)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const fs::path parent = fs::path(transfer).parent_path();
        const std::string dir = parent.empty() ? "." : parent.string();
        if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~RequestWatch() {
        if (fd_ >= 0) close(fd_);
    }
    RequestWatch(const RequestWatch&) = delete;
    RequestWatch& operator=(const RequestWatch&) = delete;

    // Until something changes in the directory, 20 ms at the most.
    void wait() const {
        pollfd p{fd_, POLLIN, 0};
        if (fd_ >= 0 && poll(&p, 1, 20) > 0) {
            char events[4096];
            while (read(fd_, events, sizeof events) > 0) {
            }
        } else if (fd_ < 0) {
            usleep(20000);
        }
    }

private:
    int fd_;
};

// Waits for the notice of a request; the looks between wake-ups are bounded,
// so that a notice whose event was missed (another host's file system) is
// still found within 20 ms.
std::optional<evolvo::sim::Request> wait_for_request(const Setup& s, const RequestWatch& watch,
                                                     int& status) {
    const double since = now();
    for (;;) {
        if (evolvo::sim::take_notice(s.transfer)) {
            auto request = evolvo::sim::read_request(s.transfer);
            if (!request) {
                complain(s.transfer + evolvo::sim::request_file + " is not a request; ending");
                status = 1;
            }
            return request;
        }
        if (stop_requested()) {
            status = stop_status();
            return std::nullopt;
        }
        if (s.config.patience > 0 && now() - since > s.config.patience) {
            complain("no request for " + seconds_text(s.config.patience) +
                     " s, evolvo seems to be gone; ending");
            status = 1;
            return std::nullopt;
        }
        watch.wait();
    }
}

}  // namespace

int serve(const Setup& s) {
    bool first = true;
    BestTable best;
    if (s.config.keep_best) best = start_best(s.work, s.config.series.table);
    // Set before the first look, so that no notice can slip in between.
    const RequestWatch watch(s.transfer);
    for (;;) {
        int status = 0;
        const auto request = wait_for_request(s, watch, status);
        if (!request) return status;
        if (request->is_stop()) return 0;
        if (first) {
            check_names(s, request_names(*request, s.transfer + evolvo::sim::request_file));
            first = false;
        }
        LogLine line;
        const Evaluated e = evaluate(s, *request, line);
        if (e.stopped) {
            if (!e.dir.empty()) remove_directory(e.dir);
            return stop_status();
        }
        const auto answer = evolvo::sim::answer_text(evolvo::sim::echo(*request, e.value));
        if (!evolvo::sim::deliver_answer(s.transfer, answer)) {
            complain("the answer cannot be written to " + s.transfer + evolvo::sim::answer_file +
                     ": " + std::strerror(errno));
            return 1;
        }
        // The answer goes first: evolvo breeds the next request meanwhile.
        if (!append_log(s.log, line))
            complain("the evaluation log " + s.log + " cannot be written");
        if (s.config.keep_best) {
            const std::string failed = keep_if_better(best, e.made, request->kennzahl, e.value);
            if (!failed.empty()) complain("the best table is not kept: " + failed);
        }
        if (!e.dir.empty()) remove_directory(e.dir);
    }
}

}  // namespace evolvo::coupling
