/*
 * Implements the seam with POSIX calls; real_seam puts these functions into the hooks.
 * catch_signals, pause_for and the received_signal hook share noted_signal and the saved signal
 * mask. catch_signals blocks the signals it handles, and pause_for lets them through for the
 * length of a pause by a mask made from the saved one, so catch_signals comes first. run_program
 * hands its input over in a temporary file, and returns only when the child has ended.
 */
#include "plot/seam.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace evolvo::plot {

namespace {

// Written by the handler and read outside it, for which the language provides this type. It is
// never set back to 0, so after a signal each later pause returns at once.
volatile sig_atomic_t noted_signal = 0;
sigset_t mask_before_catching;

void note_signal(int signal) { noted_signal = signal; }

bool executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string find_in_path(const std::string& name) {
    // A name with a slash is a path already and is not looked up in PATH.
    if (name.find('/') != std::string::npos) return executable_file(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH means the current directory: "/bin::/usr/bin" tries "./" plus the
        // name second.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (executable_file(candidate)) return candidate;
    }
    return "";
}

// A temporary file already unlinked, so nothing is left behind.
std::FILE* scratch_file() { return std::tmpfile(); }

std::string whole(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    return text;
}

int wait_for(pid_t pid) {
    int status = 0;
    // A signal handler that runs meanwhile makes waitpid fail with EINTR while the child is still
    // running, so the wait is taken up again.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by SIGKILL, signal 9, gives 137, as a shell reports it.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

Finished run_program(const std::string& program, const std::string& input) {
    Finished f;
    std::FILE* in = scratch_file();
    std::FILE* err = scratch_file();
    // The flush is needed because the child reads through the descriptor and cannot see bytes
    // still in this process's buffer.
    if (!in || !err || std::fwrite(input.data(), 1, input.size(), in) != input.size() ||
        std::fflush(in) != 0) {
        f.err = "no temporary file for gnuplot's input\n";
        if (in) std::fclose(in);
        if (err) std::fclose(err);
        return f;
    }
    // The child's descriptor 0 shares this file's offset, which stands at the end after the
    // writing.
    std::rewind(in);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(in), 0);
    // Standard output goes to the same file as standard error, so f.err holds both.
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, handled;
    sigemptyset(&none);
    sigemptyset(&handled);
    // A child inherits blocked and ignored signals. With the empty mask and the default actions
    // set here, SIGTERM sent to gnuplot still ends it although this process blocks that signal.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&handled, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &handled);
    // Group 0 makes the child the leader of a new group under its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // gnuplot reads a script on its standard input a byte at a time, and one
    // named on its command line buffered: 100,000 lines of data take 1.4 s
    // the one way and 0.05 s the other.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("/dev/stdin"),
                               nullptr};
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns an error number and leaves no child to wait for when it fails; 127 is
    // what a shell gives for a command it cannot find.
    f.status = failed ? 127 : wait_for(pid);
    // Read only now that the child has ended, since whole rewinds the offset the child was writing
    // at.
    f.err = whole(err);
    if (failed) f.err += program + " cannot be started\n";
    std::fclose(in);
    std::fclose(err);
    return f;
}

// The signals stay blocked but inside a pause, so one that comes between a
// look at received_signal and the pause still cuts the pause short.
void pause_for(int milliseconds) {
    if (noted_signal) return;
    // 1500 ms become 1 s and 500,000,000 ns; the nanoseconds have to stay below one second.
    timespec t{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    sigset_t during = mask_before_catching;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&during, s);
    // With no descriptors pselect is a sleep that swaps the signal mask in the same step. When
    // some other signal interrupts it, noted_signal is still 0 and the pause starts again.
    while (::pselect(0, nullptr, nullptr, nullptr, &t, &during) < 0 && errno == EINTR &&
           !noted_signal) {
    }
}

void catch_signals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    struct sigaction a {};
    a.sa_handler = note_signal;
    sigemptyset(&a.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        // A signal ignored from the start, as under nohup, gets neither the handler nor a place in
        // the blocked set.
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaddset(&blocked, s);
        ::sigaction(s, &a, nullptr);
    }
    ::sigprocmask(SIG_BLOCK, &blocked, &mask_before_catching);
}

bool alive(long pid) {
    // Signal 0 is not delivered, it only asks whether the process exists. EPERM means that it does
    // but belongs to another user.
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The line reads like "42 (name) S 1", and the name may hold brackets and spaces itself, so
    // the state letter is found two places after the last ')'. Where the line cannot be read, the
    // answer of kill stands.
    const auto bracket = text.rfind(')');
    if (bracket == std::string::npos || bracket + 2 >= text.size()) return true;
    // Z is an ended process not yet reaped, X a dead one; kill still finds the first.
    return text[bracket + 2] != 'Z' && text[bracket + 2] != 'X';
}

}  // namespace

Seam real_seam() {
    Seam s;
    s.find_program = find_in_path;
    s.run = run_program;
    s.pause = pause_for;
    s.catch_signals = catch_signals;
    s.received_signal = [] { return static_cast<int>(noted_signal); };
    s.process_alive = alive;
    return s;
}

}  // namespace evolvo::plot
