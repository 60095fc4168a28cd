#include "fit/seam.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace evolvo::fit {

namespace {

volatile sig_atomic_t received_signal = 0;

void note_signal(int signal) { received_signal = signal; }
bool stop_requested() { return received_signal != 0; }

}  // namespace

SystemSeam::SystemSeam() {
    struct sigaction a {};
    a.sa_handler = note_signal;
    sigemptyset(&a.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &a, nullptr);
}

// Each worker takes the next job not yet taken, so that N of them keep N
// commands running until the list is done; the outcome goes to the job's own
// slot.
std::vector<Ran> SystemSeam::run(const std::vector<Job>& jobs, int parallel) {
    std::vector<Ran> done(jobs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < jobs.size();) {
            const Job& j = jobs[i];
            const double start = now();
            done[i].finished = coupling::run_command(j.command, j.dir, j.stdout_file, j.time_limit,
                                                     stop_requested, true, j.stderr_file);
            done[i].seconds = now() - start;
        }
    };
    const size_t workers = std::min(jobs.size(), static_cast<size_t>(parallel < 1 ? 1 : parallel));
    if (workers <= 1) {
        work();
        return done;
    }
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    return done;
}

double SystemSeam::now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int SystemSeam::stop_signal() { return received_signal; }

}  // namespace evolvo::fit
