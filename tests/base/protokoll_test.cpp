// Writing a text whole: a write cut short by a signal goes on where it
// stopped, and a device that takes nothing is a failure with its reason.
#include "base/protokoll.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

void note_alarm(int) {}

// SIGALRM every millisecond, caught without SA_RESTART, so that a blocked
// write comes back early; the previous handling is restored at the end.
class Alarms {
public:
    Alarms() {
        struct sigaction a {};
        a.sa_handler = note_alarm;
        sigaction(SIGALRM, &a, &before_);
        const itimerval every_ms{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every_ms, nullptr);
    }
    ~Alarms() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &before_, nullptr);
    }

private:
    struct sigaction before_ {};
};

TEST(WholeWrite, ASignalMidwayLosesNothing) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // Four times a pipe's buffer, so that the writer blocks again and again.
    std::string text;
    for (int i = 0; text.size() < std::size_t{256} * 1024; ++i) text += std::to_string(i) + '\n';
    std::string read_back;
    // The reader keeps the signal out, so that it lands on the writer.
    sigset_t alarm_only, before;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm_only, &before);
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
            read_back.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    bool whole = false;
    {
        const Alarms alarms;
        whole = evolvo::schreibe_ganz(pipe_ends[1], text);
    }
    close(pipe_ends[1]);
    reader.join();
    close(pipe_ends[0]);
    EXPECT_TRUE(whole);
    EXPECT_EQ(read_back.size(), text.size());
    EXPECT_TRUE(read_back == text);
}

TEST(WholeWrite, AFullDeviceIsAFailureWithItsReason) {
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full here";
    errno = 0;
    EXPECT_FALSE(evolvo::schreibe_ganz(fd, "a line\n"));
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
}

}  // namespace
