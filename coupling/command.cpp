#include "coupling/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace evolvo::coupling {

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Started with posix_spawn, which glibc does with vfork: no copy of this
// process's page tables per evaluation, which a fork-and-exec would cost.
pid_t spawn(const std::string& command, const std::string& dir, const std::string& stdout_file) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", &files, &attributes, const_cast<char* const*>(argv),
                    environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

int status_of(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Waits on a pidfd, so that the end of the command wakes the wait at once;
// the looks are bounded so that a stop request is seen within 50 ms. True
// when the command ended by itself (and was reaped).
bool wait_for(pid_t pid, double deadline, bool (*stop_requested)(), int& raw, bool& stopped) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    for (;;) {
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (stop_requested()) {
            stopped = true;
            break;
        }
        const double left = deadline > 0 ? deadline - now() : 0.05;
        if (left <= 0) break;
        const int ms = static_cast<int>(std::ceil(std::fmin(left, 0.05) * 1000));
        pollfd p{fd, POLLIN, 0};
        if (fd >= 0)
            poll(&p, 1, ms);
        else
            usleep(static_cast<useconds_t>(std::fmin(ms, 5)) * 1000);
    }
    if (fd >= 0) close(fd);
    return ended;
}

}  // namespace

Finished run_command(const std::string& command, const std::string& dir,
                     const std::string& stdout_file, double time_limit, bool (*stop_requested)()) {
    Finished f;
    const double deadline = time_limit > 0 ? now() + time_limit : 0;
    const pid_t pid = spawn(command, dir, stdout_file);
    if (pid < 0) {
        f.status = 127;
        return f;
    }
    int raw = 0;
    const bool ended = wait_for(pid, deadline, stop_requested, raw, f.stopped);
    kill(-pid, SIGKILL);
    if (!ended) {
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        f.timed_out = !f.stopped;
    }
    f.status = status_of(raw);
    return f;
}

std::string status_text(const Finished& f) {
    if (f.timed_out) return "time limit";
    if (f.stopped) return "stopped";
    return std::to_string(f.status);
}

}  // namespace evolvo::coupling
