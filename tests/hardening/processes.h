// evolvo started the way a user starts it and left running while a test acts
// on it: signals, a terminal's interrupt key, a second run beside it; and a
// small file system that fills up. Each object ends what it started.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace hardening {

// A program started in dir with its standard output and error written to
// out_dir/stdout and out_dir/stderr. Killed when the object goes and it
// still runs.
class Started {
public:
    Started(const std::string& program, const std::string& dir, const std::string& out_dir,
            bool ignore_interrupt = false);
    ~Started();
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Stops it as job control does and waits until it is stopped, so that
    // signals sent meanwhile wait together until it goes on.
    bool halt(double seconds);
    // The exit status; -N when signal N ended it, -1000 when it did not end
    // within the given seconds.
    int wait(double seconds);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1000;
};

// evolvo in a terminal of its own, as from an interactive shell: the
// session's leader stays for the whole test, like the shell, and puts evolvo
// in a process group of its own in the foreground, so that the interrupt
// key reaches evolvo and whatever runs in its group.
class TerminalSession {
public:
    TerminalSession(const std::string& program, const std::string& dir, const std::string& out_dir);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    bool started() const { return leader_ > 0; }
    void type(const std::string& keys);
    std::string screen();
    // evolvo's exit status as the leader saw it; as Started::wait.
    int wait(double seconds);

private:
    void drain();

    pid_t leader_ = -1;
    int master_ = -1;
    std::string status_file_, pid_file_;
    std::mutex lock_;
    std::string screen_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// A tmpfs of the given size mounted on an existing directory, unmounted when
// the object goes.
class TmpfsMount {
public:
    TmpfsMount(const std::string& where, const std::string& size);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }

private:
    std::string where_;
    bool mounted_ = false;
    std::string failure_;
};

// Writes dir/name until the file system has no space left; the bytes written.
long fill_up(const std::string& path);

// Waits until the simulator's log in dir shows request n taken.
bool request_logged(const std::string& dir, int n, double seconds);

}  // namespace hardening
