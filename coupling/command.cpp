#include "coupling/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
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
pid_t spawn(const std::string& command, const std::string& dir, const std::string& stdout_file,
            const std::string& stderr_file) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!stderr_file.empty())
        posix_spawn_file_actions_addopen(&files, 2, stderr_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

// What the shell needs, made before the fork: after a fork in a process
// with threads only system calls may run.
struct ShellStart {
    const char* dir;
    const char* stdout_file;
    const char* stderr_file;  // nullptr: this process's own
    const char* const* argv;
};

[[noreturn]] void exec_shell(const ShellStart& s) {
    if (chdir(s.dir) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(s.stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
    close(in);
    close(out);
    if (s.stderr_file) {
        const int err = open(s.stderr_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0) _exit(127);
        close(err);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve("/bin/sh", const_cast<char* const*>(s.argv), environ);
    _exit(127);
}

// The watcher leads the run's process group and is the shell's parent. The
// kernel tells it of its own parent's death (PR_SET_PDEATHSIG), which a
// SIGKILL of that parent does too, and it then ends the whole group, itself
// included; otherwise it ends with the shell's status. Every other signal
// waits blocked, so that the shell's own status is what comes back. The
// kernel's notice comes when the forking thread ends, which may be before
// the process does: the parent's id decides.
[[noreturn]] void watch_run(pid_t parent, const ShellStart& s) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const pid_t shell = fork();
    if (shell == 0) exec_shell(s);
    if (shell < 0) _exit(127);
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, SIGCHLD);
    sigaddset(&wake, SIGTERM);
    for (;;) {
        int raw = 0;
        if (waitpid(shell, &raw, WNOHANG) == shell) _exit(status_of(raw) & 0xff);
        if (getppid() != parent) {
            kill(0, SIGKILL);
            _exit(128 + SIGKILL);
        }
        siginfo_t info;
        const timespec wait{0, 50'000'000};  // a look now and then, should a wake-up be missed
        sigtimedwait(&wake, &info, &wait);
    }
}

pid_t spawn_watched(const std::string& command, const std::string& dir,
                    const std::string& stdout_file, const std::string& stderr_file) {
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    const ShellStart start{dir.c_str(), stdout_file.c_str(),
                           stderr_file.empty() ? nullptr : stderr_file.c_str(), argv};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) watch_run(parent, start);
    // Also here, so that the group exists before a stop or a limit ends it.
    if (pid > 0) setpgid(pid, pid);
    return pid;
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
                     const std::string& stdout_file, double time_limit, bool (*stop_requested)(),
                     bool watched, const std::string& stderr_file) {
    Finished f;
    const double deadline = time_limit > 0 ? now() + time_limit : 0;
    const pid_t pid = watched ? spawn_watched(command, dir, stdout_file, stderr_file)
                              : spawn(command, dir, stdout_file, stderr_file);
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
