#include "exchange/sperre.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/austausch.h"

namespace evolvo {

namespace {

int Sperrfd = -1;
std::string Sperrname;
std::string Eintrag;  // the first line: this run's process and directory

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
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string erste_Zeile(const std::string& inhalt) { return inhalt.substr(0, inhalt.find('\n')); }

[[noreturn]] void verweigere_Sperre(int fd, const std::string& praefix) {
    const std::string anderer = erste_Zeile(Inhalt(fd));
    close(fd);
    const std::string grund = formatiere(
        "the transfer files \"%s\" are in use by another run%s%s%s; not started", praefix.c_str(),
        anderer.empty() ? "" : " (", anderer.c_str(), anderer.empty() ? "" : ")");
    melde(grund);
    verlasse_Lauf(1, grund);
}

// The file still under that name is the one locked, not one removed by the
// run that held it meanwhile.
bool ist_noch_da(int fd, const std::string& name) {
    struct stat offen, benannt;
    return fstat(fd, &offen) == 0 && stat(name.c_str(), &benannt) == 0 &&
           offen.st_dev == benannt.st_dev && offen.st_ino == benannt.st_ino;
}

std::string Arbeitsverzeichnis() {
    char ort[PATH_MAX];
    return getcwd(ort, sizeof ort) ? ort : "?";
}

void schreibe(const std::string& text) {
    if (ftruncate(Sperrfd, 0) != 0 ||
        pwrite(Sperrfd, text.data(), text.size(), 0) < static_cast<ssize_t>(text.size())) {
        // only a courtesy for a second run and a help after a crash
    }
}

// The working directory of a process, as the kernel shows it; empty when it
// cannot be seen.
std::string Verzeichnis_von_Prozess(int pid) {
    char ort[PATH_MAX];
    const ssize_t n = readlink(formatiere("/proc/%d/cwd", pid).c_str(), ort, sizeof ort - 1);
    return n > 0 ? std::string(ort, static_cast<std::size_t>(n)) : "";
}

// A process that has ended but is not yet waited for (a zombie) counts as
// gone: signals cannot end it any more.
bool lebt(int pid) {
    std::FILE* f = std::fopen(formatiere("/proc/%d/stat", pid).c_str(), "r");
    if (!f) return kill(pid, 0) == 0;
    char text[512];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const std::string stat(text, n);
    const auto klammer = stat.rfind(')');
    return klammer != std::string::npos && klammer + 2 < stat.size() && stat[klammer + 2] != 'Z' &&
           stat[klammer + 2] != 'X';
}

// A simulator of a crashed run, still answering requests meant for this one.
// Only a process that leads its own group and works in this directory is
// taken for one: a process id may have been given to another program since.
void beende_Verwaisten(int pid, const std::string& frueherer) {
    if (pid <= 1 || !lebt(pid) || getpgid(pid) != pid) return;
    if (Verzeichnis_von_Prozess(pid) != Arbeitsverzeichnis()) return;
    melde(formatiere("ending simulator process %d, left running by an earlier run (%s)", pid,
                     frueherer.c_str()));
    kill(-pid, SIGTERM);
    for (int i = 0; i < 50 && lebt(pid); ++i) systemzugang().beobachte_alle({}, {}, 20);
    if (lebt(pid)) kill(-pid, SIGKILL);
}

void raeume_Verwaiste(const std::string& inhalt) {
    std::istringstream zeilen(inhalt);
    std::string zeile;
    std::getline(zeilen, zeile);
    const std::string frueherer = zeile;
    while (std::getline(zeilen, zeile)) {
        int pid = 0;
        if (std::sscanf(zeile.c_str(), "simulator %d", &pid) == 1)
            beende_Verwaisten(pid, frueherer);
    }
}

}  // namespace

void belege_Transferdateien(const std::string& praefix) {
    gib_frei();
    const std::string name = Transfername(praefix, "evolvo.lock");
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
            if (errno == EWOULDBLOCK) verweigere_Sperre(fd, praefix);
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
        Sperrfd = fd;
        Sperrname = name;
        break;
    }
    raeume_Verwaiste(Inhalt(Sperrfd));
    Eintrag = formatiere("process %ld in %s\n", static_cast<long>(getpid()),
                         Arbeitsverzeichnis().c_str());
    schreibe(Eintrag);
    static bool angemeldet = false;
    if (!angemeldet) angemeldet = std::atexit(gib_frei) == 0;
}

void trage_Simulatoren_ein(const std::vector<int>& pids) {
    if (Sperrfd < 0) return;
    std::string text = Eintrag;
    for (int pid : pids) text += formatiere("simulator %d\n", pid);
    schreibe(text);
}

void raeume_Transferdateien(const std::string& praefix) {
    std::string entfernt;
    for (const char* datei : {"o2s.dat", "o2s.msg", "s2o.dat", "s2o.msg"}) {
        const std::string name = Transfername(praefix, datei);
        if (unlink(name.c_str()) == 0) entfernt += " " + name;
    }
    if (!entfernt.empty()) melde("removed transfer files left by an earlier run:" + entfernt);
}

}  // namespace evolvo
