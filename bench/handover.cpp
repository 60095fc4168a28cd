// The bare hand-over: the four transfer files passed between this process and
// the instant simulator with nothing else around them, as the yardstick for
// evolvo's own round trip. This process plays the optimizer's side: request
// file, its notice, wait for the answer's notice, remove it, read the answer
// file and remove it.
//
//   handover --simulator PROGRAM --dir DIR [--seconds S]
//            [--wait inotify|sleep|spin] [--simulator-wait MODE]
//            [--parameters N]
//
// The simulator waits the same way as this side unless --simulator-wait says
// otherwise. The simulator writes its log to DIR/simulator.log. Prints the
// round trips per second as measured on this side.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exchange/simulator_side/simulator_side.h"
#include "transfer_files.h"

using namespace evolvo::bench;
namespace sim = evolvo::sim;

namespace {

struct Settings {
    std::string simulator, dir;
    double seconds = 3;
    WaitMode mode = WaitMode::inotify;
    WaitMode simulator_mode = WaitMode::inotify;
    bool simulator_mode_given = false;
    int parameters = 5;
};

bool parse_settings(int argc, char** argv, Settings& s) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--simulator")
            s.simulator = value;
        else if (option == "--dir")
            s.dir = value;
        else if (option == "--seconds")
            s.seconds = std::atof(value.c_str());
        else if (option == "--parameters")
            s.parameters = std::atoi(value.c_str());
        else if (option == "--wait") {
            if (!parse_wait_mode(value, s.mode)) return false;
        } else if (option == "--simulator-wait") {
            if (!parse_wait_mode(value, s.simulator_mode)) return false;
            s.simulator_mode_given = true;
        } else
            return false;
    }
    if (!s.simulator_mode_given) s.simulator_mode = s.mode;
    return argc % 2 == 1 && !s.simulator.empty() && !s.dir.empty() && s.parameters > 0;
}

pid_t start_simulator(const Settings& s) {
    const std::string transfer = s.dir + "/";
    const std::string log = s.dir + "/simulator.log";
    const pid_t pid = fork();
    if (pid != 0) return pid;
    execl(s.simulator.c_str(), s.simulator.c_str(), "--transfer", transfer.c_str(), "--wait",
          name(s.simulator_mode), "--log", log.c_str(), "--idle-s", "10",
          static_cast<char*>(nullptr));
    std::perror(s.simulator.c_str());
    _exit(127);
}

sim::Request sample_request(int parameters) {
    sim::Request r;
    for (int i = 0; i < parameters; ++i) {
        sim::Parameter p;
        p.name = "x" + std::to_string(i + 1);
        p.value = 1.5 + i;
        p.step = 0.25;
        r.parameters.push_back(p);
    }
    r.count = parameters;
    return r;
}

class Requester {
public:
    explicit Requester(const Settings& s)
        : request_(s.dir + "/" + sim::request_file),
          notice_(s.dir + "/" + sim::request_notice),
          answer_(s.dir + "/" + sim::answer_file),
          answer_notice_(s.dir + "/" + sim::answer_notice),
          watcher_(answer_notice_, s.mode) {}

    bool send(const sim::Request& r) {
        return sim::write_file(request_, request_text(r)) && sim::create_empty(notice_);
    }

    // One request and its answer; false when the answer is missing or wrong.
    bool round_trip(const sim::Request& r) {
        const auto take_notice = [this] { return unlink(answer_notice_.c_str()) == 0; };
        if (!send(r) || !watcher_.until(take_notice, 5000000000LL)) return false;
        double wert;
        const bool read = sim::read_file(answer_, text_) && read_answer_value(text_, wert);
        unlink(answer_.c_str());
        // The request carries six significant digits, so does the sum.
        const double expected = sum_of_squares(r);
        return read && std::fabs(wert - expected) <= 1e-5 * expected;
    }

private:
    std::string request_, notice_, answer_, answer_notice_, text_;
    Watcher watcher_;
};

// Waits up to 5 s for the simulator to end after the stop message.
bool wait_for_end(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        sleep_ns(10000000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!parse_settings(argc, argv, s)) {
        std::fputs(
            "usage: handover --simulator PROGRAM --dir DIR [--seconds S] "
            "[--wait inotify|sleep|spin] [--simulator-wait MODE] [--parameters N]\n",
            stderr);
        return 1;
    }
    const pid_t simulator = start_simulator(s);
    Requester requester(s);
    sim::Request r = sample_request(s.parameters);
    const std::int64_t start = now_ns();
    const std::int64_t end = start + static_cast<std::int64_t>(s.seconds * 1e9);
    long round_trips = 0;
    bool good = true;
    while (good && now_ns() < end) {
        r.kennzahl = round_trips % 9999;
        r.parameters[0].value = 1.5 + static_cast<double>(round_trips % 1000) / 1000;
        good = requester.round_trip(r);
        if (good) ++round_trips;
    }
    const double duration = static_cast<double>(now_ns() - start) / 1e9;
    requester.send(sim::Request{});  // the stop message
    const bool ended = wait_for_end(simulator);
    if (!good || !ended) {
        std::fprintf(stderr, "handover: %s\n",
                     good ? "simulator did not end" : "answer missing or wrong");
        return 1;
    }
    std::printf("bare hand-over (%s): %ld round trips in %.2f s: %.0f per s, %.1f us each\n",
                name(s.mode), round_trips, duration, round_trips / duration,
                duration * 1e6 / round_trips);
    return 0;
}
