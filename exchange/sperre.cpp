#include "sperre.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "austausch.h"
#include "protokoll.h"
#include "system.h"

namespace evolvo {

namespace {

int Sperrfd = -1;
std::string Sperrname;

void gib_frei() {
    if (Sperrfd < 0) return;
    // Removed while still held, so that a run waiting on the old file sees
    // that it is gone and takes a new one.
    unlink(Sperrname.c_str());
    close(Sperrfd);
    Sperrfd = -1;
}

std::string Inhalt(int fd) {
    char text[4096];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    std::string inhalt(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!inhalt.empty() && inhalt.back() == '\n') inhalt.pop_back();
    return inhalt;
}

[[noreturn]] void verweigere_Sperre(int fd) {
    const std::string anderer = Inhalt(fd);
    close(fd);
    melde(formatiere("the transfer files \"%s\" are in use by another run%s%s%s; not started",
                     Transdir, anderer.empty() ? "" : " (", anderer.c_str(),
                     anderer.empty() ? "" : ")"));
    beende(1);
}

// The file still under that name is the one locked, not one removed by the
// run that held it meanwhile.
bool ist_noch_da(int fd, const std::string& name) {
    struct stat offen, benannt;
    return fstat(fd, &offen) == 0 && stat(name.c_str(), &benannt) == 0 &&
           offen.st_dev == benannt.st_dev && offen.st_ino == benannt.st_ino;
}

void trage_ein(int fd) {
    char ort[4096];
    const std::string text = formatiere("process %ld in %s\n", static_cast<long>(getpid()),
                                        getcwd(ort, sizeof ort) ? ort : "?");
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0) {
        // only a courtesy for the message of a second run
    }
}

}  // namespace

void belege_Transferdateien() {
    gib_frei();
    const std::string name = Transfername("evolvo.lock");
    for (;;) {
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            // The hand-over itself will fail the way it always has.
            melde(
                formatiere("%s couldn't be created: %s; a second run on these transfer files "
                           "would not be noticed",
                           name.c_str(), std::strerror(errno)));
            return;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) verweigere_Sperre(fd);
            // A file system without locks must not keep a run from starting.
            melde(
                formatiere("%s couldn't be locked: %s; a second run on these transfer files "
                           "would not be noticed",
                           name.c_str(), std::strerror(errno)));
        }
        if (!ist_noch_da(fd, name)) {
            close(fd);
            continue;
        }
        trage_ein(fd);
        Sperrfd = fd;
        Sperrname = name;
        break;
    }
    static bool angemeldet = false;
    if (!angemeldet) angemeldet = std::atexit(gib_frei) == 0;
}

void raeume_Transferdateien() {
    std::string entfernt;
    for (const char* datei : {"o2s.dat", "o2s.msg", "s2o.dat", "s2o.msg"}) {
        const std::string name = Transfername(datei);
        if (unlink(name.c_str()) == 0) entfernt += " " + name;
    }
    if (!entfernt.empty()) melde("removed transfer files left by an earlier run:" + entfernt);
}

}  // namespace evolvo
