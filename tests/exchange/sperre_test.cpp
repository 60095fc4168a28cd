// The lock on the transfer files inside the test process: a second run on the
// same files is refused where the lock is tried, and the refusal comes back to
// the caller with status 1 and the line that names the other run.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "base/population.h"
#include "base/system.h"
#include "exchange/sperre.h"
#include "in_process.h"

namespace evolvo {
namespace {

class TransferLock : public support::InProcessTest {
protected:
    // The lock as another run holds it: its own open file, locked.
    int hold_as_another_run(const std::string& entry) {
        write("evolvo.lock", entry);
        const int fd = open(path("evolvo.lock").c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    }
};

TEST_F(TransferLock, FilesInUseByAnotherRunHandStatusOneAndTheLineUp) {
    const int other = hold_as_another_run("process 4711 in /elsewhere\nsimulator 4712\n");
    Laufende ende{-1000, ""};
    testing::internal::CaptureStderr();
    try {
        belege_Transferdateien("./");
    } catch (const Laufende& verlassen) {
        ende = verlassen;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    close(other);
    EXPECT_EQ(ende.status, 1);
    EXPECT_EQ(ende.grund,
              "the transfer files \"./\" are in use by another run (process 4711 in "
              "/elsewhere); not started");
    EXPECT_EQ(err, "evolvo: " + ende.grund + "\n");
    EXPECT_EQ(read("evolvo.lock"), "process 4711 in /elsewhere\nsimulator 4712\n")
        << "the other run's lock is left as it was";
}

TEST_F(TransferLock, OnceTheOtherRunLetGoTheLockIsTakenAndNamesThisRun) {
    close(hold_as_another_run("process 4711 in /elsewhere\n"));
    testing::internal::CaptureStderr();
    belege_Transferdateien("./");
    testing::internal::GetCapturedStderr();
    const std::string entry = read("evolvo.lock");
    EXPECT_EQ(entry.rfind("process " + std::to_string(getpid()) + " in ", 0), 0u) << entry;
}

}  // namespace
}  // namespace evolvo
