/*
 * Runs programs as child processes for a test and polls them against steady-clock deadlines. One
 * kind is a direct child with its streams in files; the other is a session leader on a
 * pseudo-terminal that forks the program itself, so the test is not its parent and learns its pid
 * and wait status from two files of one binary int each. A thread empties the terminal's master
 * side into a buffer shared under a mutex. Whatever still runs or is mounted goes in the
 * destructors. Two helpers fill a file until writing fails and watch a log for a request.
 */
#include "processes.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>

#include "files.h"

namespace hardening {

namespace {

using Clock = std::chrono::steady_clock;

void rest() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// Cuts to whole milliseconds: 0.0015 gives 1 ms. The steady clock keeps a change of the system
// time from moving the limit.
Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

// Exit code 3 gives 3, an end by SIGKILL gives -9; -1000 lies outside both ranges.
int decoded(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return -WTERMSIG(raw);
    return -1000;
}

// A test process that is killed must not leave evolvo waiting for ever: the
// started process goes with it.
void end_with_parent(pid_t parent) {
    // The order matters: a parent that died before prctl sends no signal any more, and the changed
    // parent pid then shows it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
}

void reset_signals() {
    // exec turns handlers back to the default but keeps ignored signals ignored, so they are reset
    // by hand.
    for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
}

// Only calls that are safe between fork and exec.
[[noreturn]] void become(const char* program, const char* dir, const char* out, const char* err,
                         bool ignore_interrupt) {
    // The test itself may run as a background job, with the interrupt ignored.
    reset_signals();
    // After the reset, which would undo it; the ignored state survives execl.
    if (ignore_interrupt) signal(SIGINT, SIG_IGN);
    // Opened before chdir, so relative output paths count from the test's directory, while a
    // relative program path counts from dir.
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || chdir(dir) != 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
}

void write_whole(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take only a part; the loop goes on with the rest and gives up silently on an
        // error.
        const ssize_t n = write(fd, p, size);
        if (n <= 0) return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void write_number(const char* path, int number) {
    // The int goes out as raw bytes, which needs no formatting and so no call that is forbidden
    // after fork.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    write_whole(fd, &number, sizeof number);
    close(fd);
}

int read_number(const std::string& path) {
    const std::string bytes = support::read_file(path);
    int number = 0;
    // A file that is created but not yet filled has the wrong length and reads as 0, which no
    // child has as its pid.
    if (bytes.size() != sizeof number) return 0;
    std::memcpy(&number, bytes.data(), sizeof number);
    return number;
}

// The shell's part in the terminal: evolvo in the foreground in a group of
// its own, its status kept for the test, then waiting to be ended. Only
// calls that are safe after fork.
[[noreturn]] void lead(const char* program, const char* dir, const char* status_file,
                       const char* pid_file) {
    int go[2];
    if (pipe(go) != 0) _exit(126);
    const pid_t child = fork();
    if (child == 0) {
        char ready;
        // With its own copy of the write end open, the child would never see the pipe's end if the
        // leader died, and would hang in read.
        close(go[1]);
        if (read(go[0], &ready, 1) != 1 || chdir(dir) != 0) _exit(126);
        reset_signals();
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The group must exist before it can get the foreground. The byte in the pipe comes last, so
    // the program starts only when it owns the terminal and its pid is on file.
    setpgid(child, child);
    tcsetpgrp(0, child);
    write_number(pid_file, child);
    write_whole(go[1], "x", 1);
    int raw = 0;
    waitpid(child, &raw, 0);
    write_number(status_file, raw);
    // If the leader ended, the terminal would hang up under the test.
    for (;;) pause();
}

}  // namespace

// --- Started -------------------------------------------------------------------

Started::Started(const std::string& program, const std::string& dir, const std::string& out_dir,
                 bool ignore_interrupt) {
    // Built before fork, because allocating memory is not allowed in the child.
    const std::string out = out_dir + "/stdout", err = out_dir + "/stderr";
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) end_with_parent(test);
    if (pid_ == 0) become(program.c_str(), dir.c_str(), out.c_str(), err.c_str(), ignore_interrupt);
}

Started::~Started() {
    // A reaped pid may already belong to another process and must not be signalled.
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    int raw;
    waitpid(pid_, &raw, 0);
}

bool Started::running() {
    if (pid_ <= 0 || reaped_) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    // waitpid hands out an ending only once, so the result is kept for later calls.
    reaped_ = true;
    status_ = decoded(raw);
    return false;
}

bool Started::halt(double seconds) {
    if (pid_ <= 0 || reaped_ || kill(pid_, SIGSTOP) != 0) return false;
    const auto limit = after(seconds);
    do {
        int raw = 0;
        // WUNTRACED reports the stop as well as an end; WNOHANG keeps the limit in force. If the
        // process ended first, this call has reaped it and its status must be stored.
        const pid_t got = waitpid(pid_, &raw, WUNTRACED | WNOHANG);
        if (got == pid_ && WIFSTOPPED(raw)) return true;
        if (got == pid_) {
            reaped_ = true;
            status_ = decoded(raw);
            return false;
        }
        rest();
    } while (Clock::now() < limit);
    return false;
}

int Started::wait(double seconds) {
    const auto limit = after(seconds);
    while (running() && Clock::now() < limit) rest();
    return reaped_ ? status_ : -1000;
}

// --- TerminalSession -------------------------------------------------------------

TerminalSession::TerminalSession(const std::string& program, const std::string& dir,
                                 const std::string& out_dir)
    : status_file_(out_dir + "/status"), pid_file_(out_dir + "/pid") {
    const pid_t test = getpid();
    leader_ = forkpty(&master_, nullptr, nullptr, nullptr);
    // Without its leader the terminal hangs up, and evolvo stops on that.
    if (leader_ == 0) end_with_parent(test);
    if (leader_ == 0) lead(program.c_str(), dir.c_str(), status_file_.c_str(), pid_file_.c_str());
    // Someone has to read all the time: with the terminal's buffer full, the program would block
    // while writing.
    if (leader_ > 0) reader_ = std::thread([this] { drain(); });
}

TerminalSession::~TerminalSession() {
    if (leader_ <= 0) return;
    const int child = read_number(pid_file_);
    // A status file means that the leader has already reaped the child, whose number may be in use
    // again. The minus sign addresses the whole group.
    if (child > 0 && !support::exists(status_file_)) kill(-child, SIGKILL);
    kill(leader_, SIGKILL);
    int raw;
    waitpid(leader_, &raw, 0);
    // Only after join may the master be closed, since the thread still polls it.
    stop_ = true;
    reader_.join();
    close(master_);
}

void TerminalSession::drain() {
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // The 50 ms bound how long the destructor waits for the thread to notice stop_.
        if (poll(&p, 1, 50) <= 0) continue;
        char text[4096];
        const ssize_t n = read(master_, text, sizeof text);
        if (n <= 0) {
            // Once the other side is closed, poll returns at once and read fails; without the rest
            // the loop would spin.
            rest();
            continue;
        }
        std::lock_guard<std::mutex> hold(lock_);
        screen_.append(text, static_cast<std::size_t>(n));
    }
}

// The keys pass through the terminal, which by default turns "\x03" into SIGINT for the foreground
// group.
void TerminalSession::type(const std::string& keys) {
    write_whole(master_, keys.data(), keys.size());
}

std::string TerminalSession::screen() {
    std::lock_guard<std::mutex> hold(lock_);
    return screen_;
}

int TerminalSession::wait(double seconds) {
    // The file is there before its bytes are.
    const auto written = [this] { return support::read_file(status_file_).size() == sizeof(int); };
    const auto limit = after(seconds);
    while (!written() && Clock::now() < limit) rest();
    // Asked once more after the limit, so a status that came during the last rest still counts.
    return written() ? decoded(read_number(status_file_)) : -1000;
}

// --- TmpfsMount ----------------------------------------------------------------

TmpfsMount::TmpfsMount(const std::string& where, const std::string& size) : where_(where) {
    const std::string options = "size=" + size;
    mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    // Read at once, before another call can change errno.
    if (!mounted_) failure_ = std::strerror(errno);
}

TmpfsMount::~TmpfsMount() {
    // MNT_DETACH takes the mount away even while files on it are open.
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
}

// The file stays, so the space remains taken. A last partial write is counted; -1 means the file
// could not be opened.
long fill_up(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    const std::string block(4096, 'f');
    long total = 0;
    for (;;) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n <= 0) break;
        total += n;
    }
    close(fd);
    return total;
}

bool request_logged(const std::string& dir, int n, double seconds) {
    // The blank at the end keeps request 1 from matching "request 12 ".
    const std::string wanted = "request " + std::to_string(n) + " ";
    const auto limit = after(seconds);
    do {
        std::istringstream log(support::read_file(dir + "/requests.log"));
        for (std::string line; std::getline(log, line);)
            if (line.rfind(wanted, 0) == 0) return true;
        rest();
    } while (Clock::now() < limit);
    return false;
}

}  // namespace hardening
