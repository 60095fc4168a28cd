#include "coupling/process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

namespace evolvo::coupling {

namespace {

volatile sig_atomic_t noted_signal = 0;
pid_t parent = 0;  // 0: not watched

void note_signal(int signal) { noted_signal = signal; }

}  // namespace

void catch_signals() {
    struct sigaction a {};
    a.sa_handler = note_signal;
    sigemptyset(&a.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &a, nullptr);
}

void watch_parent() {
    parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

int received_signal() { return noted_signal; }

// A parent that died leaves this process to another one (init or a
// subreaper), so the parent's id changes.
bool parent_gone() { return parent != 0 && getppid() != parent; }

bool stop_requested() { return noted_signal != 0 || parent_gone(); }

std::string stop_reason() {
    if (parent_gone())
        return "its parent process " + std::to_string(parent) + " (evolvo) has ended";
    return "signal " + std::to_string(noted_signal);
}

int stop_status() { return 128 + (noted_signal != 0 ? noted_signal : SIGTERM); }

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace evolvo::coupling
