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

// Waits for the notice of a request with inotify on the transfer directory;
// the looks between wake-ups are bounded, so that a notice whose event was
// missed (another host's file system) is still found within 20 ms.
std::optional<evolvo::sim::Request> wait_for_request(const Setup& s, int& status) {
    const std::string dir = fs::path(s.transfer).parent_path().empty()
                                ? "."
                                : fs::path(s.transfer).parent_path().string();
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0) inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    const double since = now();
    std::optional<evolvo::sim::Request> request;
    for (;;) {
        if (evolvo::sim::take_notice(s.transfer)) {
            request = evolvo::sim::read_request(s.transfer);
            if (!request) {
                complain(s.transfer + evolvo::sim::request_file + " is not a request; ending");
                status = 1;
            }
            break;
        }
        if (stop_requested()) {
            status = stop_status();
            break;
        }
        if (s.config.patience > 0 && now() - since > s.config.patience) {
            complain("no request for " + seconds_text(s.config.patience) +
                     " s, evolvo seems to be gone; ending");
            status = 1;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (fd >= 0 && poll(&p, 1, 20) > 0) {
            char events[4096];
            while (read(fd, events, sizeof events) > 0) {
            }
        } else if (fd < 0) {
            usleep(20000);
        }
    }
    if (fd >= 0) close(fd);
    return request;
}

}  // namespace

int serve(const Setup& s) {
    bool first = true;
    BestTable best;
    if (s.config.keep_best) best = start_best(s.work, s.config.series.table);
    for (;;) {
        int status = 0;
        const auto request = wait_for_request(s, status);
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
