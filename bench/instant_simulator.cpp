// A simulator that answers at once: it keeps every duty of a simulator in the
// transfer-file exchange, but its value is only the sum of the squares of the
// parameters, so that what is measured is the hand-over and not the work. A
// work time per evaluation can be added as a pause.
//
//   instant_simulator [--transfer PREFIX] [--work-ms N] [--wait inotify|sleep|spin]
//                     [--log FILE] [--pid FILE] [--idle-s N]
//
// The prefix is EVOLVO_TRANSFER when evolvo set it (each of its instances has
// its own) and --transfer does not name one, else "./".
// --log: at the end, when each request was taken and answered.
// --pid: its process id, written at the start, for whoever must end it.
// --idle-s: ends by itself (status 2) when no request came for so long, so
// that it never outlives a run that went wrong.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "exchange/simulator_side/simulator_side.h"
#include "transfer_files.h"

using namespace evolvo::bench;
namespace sim = evolvo::sim;

namespace {

struct Settings {
    std::string transfer = "./";
    int work_ms = 0;
    WaitMode mode = WaitMode::inotify;
    std::string log, pid;
    int idle_s = 60;
};

bool parse_settings(int argc, char** argv, Settings& s) {
    if (const char* prefix = std::getenv("EVOLVO_TRANSFER")) s.transfer = prefix;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--transfer")
            s.transfer = value;
        else if (option == "--work-ms")
            s.work_ms = std::atoi(value.c_str());
        else if (option == "--wait") {
            if (!parse_wait_mode(value, s.mode)) return false;
        } else if (option == "--log")
            s.log = value;
        else if (option == "--pid")
            s.pid = value;
        else if (option == "--idle-s")
            s.idle_s = std::atoi(value.c_str());
        else
            return false;
    }
    return argc % 2 == 1;
}

void work(const Settings& s, TimeLog& log) {
    if (s.work_ms <= 0) return;
    const std::int64_t start = now_ns();
    sleep_ns(std::int64_t{s.work_ms} * 1000000);
    log.work_ns += now_ns() - start;
}

// Serves requests until the stop message; the exit status of the program.
int serve(const Settings& s, TimeLog& log) {
    Watcher watcher(s.transfer + sim::request_notice, s.mode);
    const auto take_notice = [&s] { return sim::take_notice(s.transfer); };
    for (;;) {
        if (!watcher.until(take_notice, std::int64_t{s.idle_s} * 1000000000)) {
            std::fprintf(stderr, "instant_simulator: no request for %d s\n", s.idle_s);
            return 2;
        }
        const std::int64_t seen = now_ns();
        const std::optional<sim::Request> request = sim::read_request(s.transfer);
        if (!request) {
            std::fprintf(stderr, "instant_simulator: unreadable request %s%s\n", s.transfer.c_str(),
                         sim::request_file);
            return 3;
        }
        if (request->is_stop()) return 0;
        const double wert = sum_of_squares(*request);
        work(s, log);
        if (!sim::deliver_answer(s.transfer, sim::answer_text(sim::echo(*request, wert)))) {
            std::perror("instant_simulator: answer");
            return 3;
        }
        log.requests.push_back({seen, now_ns()});
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!parse_settings(argc, argv, s)) {
        std::fputs(
            "usage: instant_simulator [--transfer PREFIX] [--work-ms N] "
            "[--wait inotify|sleep|spin] [--log FILE] [--pid FILE] [--idle-s N]\n",
            stderr);
        return 1;
    }
    if (!s.pid.empty() && !sim::write_file(s.pid, std::to_string(getpid()) + "\n")) return 1;
    TimeLog log;
    log.requests.reserve(1 << 20);
    const int status = serve(s, log);
    if (!s.log.empty() && !write_log(s.log, log)) return 1;
    return status;
}
