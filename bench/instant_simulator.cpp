// A simulator that answers at once: it keeps every duty of a simulator in the
// transfer-file exchange, but its value is only the sum of the squares of the
// parameters, so that what is measured is the hand-over and not the work. A
// work time per evaluation can be added as a pause.
//
//   instant_simulator [--transfer PREFIX] [--work-ms N] [--wait inotify|sleep|spin]
//                     [--log FILE] [--pid FILE] [--idle-s N]
//                     [--spread SIGMA] [--seed S] [--times FILE]
//
// The prefix is EVOLVO_TRANSFER when evolvo set it (each of its instances has
// its own) and --transfer does not name one, else "./".
// --log: at the end, when each request was taken and answered.
// --pid: its process id, written at the start, for whoever must end it.
// --idle-s: ends by itself (status 2) when no request came for so long, so
// that it never outlives a run that went wrong.
// --spread: the work time is drawn lognormal with --work-ms as its median and
// SIGMA as the spread of its logarithm, like a real simulator whose solver
// needs more or fewer iterations. Each request's time follows from its
// parameters, its Kennzahl and --seed alone, so that the same request takes
// the same time in every run and in every instance, and runs can be compared
// on the same durations.
// --times: after each answer, one line "taken answered work" appended, the
// first two in seconds of the wall clock (comparable across processes and
// with a shell's clock), the work in seconds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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
    double spread = 0;
    std::uint64_t seed = 0;
    std::string times;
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
        else if (option == "--spread")
            s.spread = std::atof(value.c_str());
        else if (option == "--seed")
            s.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (option == "--times")
            s.times = value;
        else
            return false;
    }
    return argc % 2 == 1;
}

// A 64-bit mix with every input bit reaching every output bit.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27U)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31U);
}

// The request's identity as the optimizer wrote it: its parameter values as
// texts, its Kennzahl, and the seed.
std::uint64_t request_hash(const sim::Request& request, std::uint64_t seed) {
    std::uint64_t h = mix(seed);
    for (const sim::Parameter& p : request.parameters)
        for (const char c : p.value_text) h = mix(h ^ static_cast<unsigned char>(c));
    return mix(h ^ static_cast<std::uint64_t>(request.kennzahl));
}

// A uniform number in (0, 1) from 53 bits of the hash.
double unit(std::uint64_t bits) {
    return (static_cast<double>(bits >> 11U) + 0.5) / 9007199254740992.0;
}

// A standard normal deviate (Box-Muller) from the request's hash. Clamped at
// five: beyond it a draw of less than one in a million would stretch one
// evaluation of the benchmark by a factor of e^5 of the spread and swamp the
// figure it is meant to show.
double deviate(std::uint64_t h) {
    const double radius = std::sqrt(-2 * std::log(unit(h)));
    const double z = radius * std::cos(6.283185307179586 * unit(mix(h)));
    return std::clamp(z, -5.0, 5.0);
}

std::int64_t work_time_ns(const Settings& s, const sim::Request& request) {
    const double median_ns = s.work_ms * 1e6;
    if (s.spread <= 0) return static_cast<std::int64_t>(median_ns);
    const double z = deviate(request_hash(request, s.seed));
    return static_cast<std::int64_t>(median_ns * std::exp(s.spread * z));
}

// The time slept.
std::int64_t work(const Settings& s, const sim::Request& request, TimeLog& log) {
    if (s.work_ms <= 0) return 0;
    const std::int64_t start = now_ns();
    sleep_ns(work_time_ns(s, request));
    const std::int64_t slept = now_ns() - start;
    log.work_ns += slept;
    return slept;
}

double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// One line per answer, appended at once, so that the lines of a run stopped
// in the middle of a request are all there.
bool append_times(const Settings& s, double taken, std::int64_t work_ns) {
    if (s.times.empty()) return true;
    const double work_s = static_cast<double>(work_ns) * 1e-9;
    std::FILE* file = std::fopen(s.times.c_str(), "a");
    if (file == nullptr) return false;
    std::fprintf(file, "%.6f %.6f %.6f\n", taken, wall_seconds(), work_s);
    return std::fclose(file) == 0;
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
        const double taken = wall_seconds();
        const std::optional<sim::Request> request = sim::read_request(s.transfer);
        if (!request) {
            std::fprintf(stderr, "instant_simulator: unreadable request %s%s\n", s.transfer.c_str(),
                         sim::request_file);
            return 3;
        }
        if (request->is_stop()) return 0;
        const double wert = sum_of_squares(*request);
        const std::int64_t slept = work(s, *request, log);
        if (!sim::deliver_answer(s.transfer, sim::answer_text(sim::echo(*request, wert)))) {
            std::perror("instant_simulator: answer");
            return 3;
        }
        if (!append_times(s, taken, slept)) {
            std::perror("instant_simulator: times");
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
            "[--wait inotify|sleep|spin] [--log FILE] [--pid FILE] [--idle-s N] "
            "[--spread SIGMA] [--seed S] [--times FILE]\n",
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
