#include "base/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>

namespace evolvo {

namespace {

volatile std::sig_atomic_t Signal = 0;
timespec Erstes_Signal{};

// A group kill (timeout(1), a batch system) delivers one request twice within
// microseconds; only a signal of another kind, or the same one later, is a
// second request.
bool ist_Wiederholung(int nummer) {
    if (nummer != Signal) return false;
    timespec jetzt{};
    clock_gettime(CLOCK_MONOTONIC, &jetzt);
    const double abstand = static_cast<double>(jetzt.tv_sec - Erstes_Signal.tv_sec) +
                           static_cast<double>(jetzt.tv_nsec - Erstes_Signal.tv_nsec) / 1e9;
    return abstand < Wiederholungsabstand_s;
}

// The process groups of the instances started, for the one way out that
// cannot wait: a second signal. Only what a signal handler may touch.
constexpr int Kinderplaetze = 256;
volatile std::sig_atomic_t Kinder[Kinderplaetze];
volatile std::sig_atomic_t Kinderzahl = 0;

void merke_Kind(int pid) {
    if (Kinderzahl < Kinderplaetze) Kinder[Kinderzahl++] = pid;
}

void vergiss_Kind(int pid) {
    for (int i = 0; i < Kinderzahl; ++i)
        if (Kinder[i] == pid) Kinder[i] = 0;
}

void notiere_Signal(int nummer) {
    if (Signal != 0) {
        if (ist_Wiederholung(nummer)) return;
        for (int i = 0; i < Kinderzahl; ++i)
            if (Kinder[i] > 0) kill(-Kinder[i], SIGKILL);
        _exit(128 + nummer);
    }
    clock_gettime(CLOCK_MONOTONIC, &Erstes_Signal);
    Signal = nummer;
}

void echt_Signale_fangen() {
    // Beyond a file size limit a write then fails with EFBIG and takes the
    // full disk's way (a message and status 1) instead of ending evolvo
    // without a word.
    signal(SIGXFSZ, SIG_IGN);
    sigset_t alle;
    sigemptyset(&alle);
    for (int nummer : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&alle, nummer);
    for (int nummer : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction alt {};
        if (sigaction(nummer, nullptr, &alt) == 0 && alt.sa_handler == SIG_IGN) continue;
        struct sigaction neu {};
        neu.sa_handler = notiere_Signal;
        neu.sa_mask = alle;
        neu.sa_flags = 0;  // no restart: a wait in the kernel returns at once
        sigaction(nummer, &neu, nullptr);
    }
}

// Cut short by a signal, so that a stop asked for is not kept waiting.
void echt_warten(int sekunden) {
    if (sekunden <= 0) return;
    timespec rest{sekunden, 0};
    while (Signal == 0 && nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

std::time_t echte_uhrzeit() { return std::time(nullptr); }

// One watch, kept from call to call, so that a change between two waits is
// queued and not lost.
struct Wache {
    int fd = -1;
    int watch = -1;
    std::string verzeichnis;
    bool versucht = false;
};

bool richte_ein(Wache& w, const char* verzeichnis) {
    if (!w.versucht) {
        w.versucht = true;
        w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    if (w.fd < 0) return false;
    if (w.verzeichnis != verzeichnis) {
        if (w.watch >= 0) inotify_rm_watch(w.fd, w.watch);
        // The files waited for are always new ones: a message file is removed
        // by its reader, and an answer file that does not open yet does not exist.
        w.watch = inotify_add_watch(w.fd, verzeichnis, IN_CREATE | IN_MOVED_TO);
        w.verzeichnis = verzeichnis;
    }
    return w.watch >= 0;
}

void leere(int fd) {
    alignas(inotify_event) char puffer[4096];
    while (read(fd, puffer, sizeof puffer) > 0) {
    }
}

void echt_beobachten(const char* verzeichnis, int millisekunden) {
    static Wache wache;
    if (!richte_ein(wache, verzeichnis)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(millisekunden));
        return;
    }
    pollfd p{wache.fd, POLLIN, 0};
    if (poll(&p, 1, millisekunden) > 0) leere(wache.fd);
}

std::vector<char*> Zeiger(std::vector<std::string>& texte) {
    std::vector<char*> zeiger;
    for (std::string& t : texte) zeiger.push_back(&t[0]);
    zeiger.push_back(nullptr);
    return zeiger;
}

// The child's side: its own process group, the usual signals, standard
// input and output on /dev/null. PR_SET_PDEATHSIG ends it even when evolvo
// is killed without a chance to end it; a failed exec is reported through
// meldung.
[[noreturn]] void werde_Instanz(char* const* argv, char* const* envp, pid_t eltern,
                                const sigset_t& maske, int meldung) {
    setpgid(0, 0);
    for (int nummer : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction alt {};
        if (sigaction(nummer, nullptr, &alt) == 0 && alt.sa_handler != SIG_IGN)
            signal(nummer, SIG_DFL);
    }
    // evolvo's own choice, not the simulator's.
    signal(SIGXFSZ, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != eltern) _exit(127);
    // As a command put in the background by the command interpreter: no
    // input from evolvo's terminal, standard output discarded.
    const int leer = open("/dev/null", O_RDWR);
    if (leer >= 0) {
        dup2(leer, STDIN_FILENO);
        dup2(leer, STDOUT_FILENO);
        if (leer > STDERR_FILENO) close(leer);
    }
    sigprocmask(SIG_SETMASK, &maske, nullptr);
    execve(argv[0], argv, envp);
    const int fehler = errno;
    if (write(meldung, &fehler, sizeof fehler) < 0) {
        // the parent then sees the exec as done and the child's end at once
    }
    _exit(127);
}

int echt_starten(const std::vector<std::string>& programm,
                 const std::vector<std::string>& umgebung) {
    std::vector<std::string> argumente = programm;
    std::vector<std::string> alle;
    for (char** e = environ; *e; ++e) alle.emplace_back(*e);
    alle.insert(alle.end(), umgebung.begin(), umgebung.end());
    std::vector<char*> argv = Zeiger(argumente), envp = Zeiger(alle);
    int meldung[2];
    if (pipe2(meldung, O_CLOEXEC) != 0) return -1;
    // No handler of evolvo's may run in the child before its exec.
    sigset_t alle_Signale, vorher;
    sigfillset(&alle_Signale);
    sigprocmask(SIG_SETMASK, &alle_Signale, &vorher);
    const pid_t eltern = getpid();
    const pid_t pid = fork();
    if (pid == 0) werde_Instanz(argv.data(), envp.data(), eltern, vorher, meldung[1]);
    const int fork_fehler = errno;
    if (pid > 0) setpgid(pid, pid);  // either side may come first
    sigprocmask(SIG_SETMASK, &vorher, nullptr);
    close(meldung[1]);
    int fehler = pid < 0 ? fork_fehler : 0;
    if (pid > 0) {
        ssize_t n;
        while ((n = read(meldung[0], &fehler, sizeof fehler)) < 0 && errno == EINTR) {
        }
        if (n > 0)
            waitpid(pid, nullptr, 0);
        else
            fehler = 0;
    }
    close(meldung[0]);
    if (fehler != 0) {
        errno = fehler;
        return -1;
    }
    merke_Kind(pid);
    return pid;
}

// One pidfd for each process waited on, so that its end wakes the wait at
// once; where the kernel has none, the bounded wait finds the end instead.
std::map<int, int>& Prozessfds() {
    static std::map<int, int> fds;
    return fds;
}

bool echt_beendet(int pid, int& status) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    if (r < 0) status = -1;  // not a child of ours (any more): nothing to wait for
    vergiss_Kind(pid);
    auto& fds = Prozessfds();
    const auto fd = fds.find(pid);
    if (fd != fds.end()) {
        if (fd->second >= 0) close(fd->second);
        fds.erase(fd);
    }
    return true;
}

bool echt_signalisieren(int pid, int signal) { return pid > 0 && kill(-pid, signal) == 0; }

int Prozessfd(int pid) {
    auto& fds = Prozessfds();
    const auto fd = fds.find(pid);
    if (fd != fds.end()) return fd->second;
#ifdef SYS_pidfd_open
    const int neu = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    const int neu = -1;
#endif
    if (neu >= 0) fcntl(neu, F_SETFD, FD_CLOEXEC);
    fds[pid] = neu;
    return neu;
}

int Verzeichniswache(const std::vector<std::string>& verzeichnisse) {
    static int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    static std::map<std::string, int> beobachtet;
    if (fd < 0) return -1;
    for (const std::string& v : verzeichnisse)
        if (!beobachtet.count(v))
            beobachtet[v] = inotify_add_watch(fd, v.c_str(), IN_CREATE | IN_MOVED_TO);
    return fd;
}

void echt_alle_beobachten(const std::vector<std::string>& verzeichnisse,
                          const std::vector<int>& pids, int millisekunden) {
    std::vector<pollfd> fds;
    const int wache = Verzeichniswache(verzeichnisse);
    if (wache >= 0) fds.push_back({wache, POLLIN, 0});
    for (int pid : pids)
        if (const int fd = Prozessfd(pid); fd >= 0) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), millisekunden) > 0 && wache >= 0 && fds[0].revents)
        leere(wache);
}

long long echte_pausendauer(int sekunden) { return 1000LL * sekunden; }

long long echte_millisekunden() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Systemzugang echter_Systemzugang() {
    return {echt_warten,         echte_uhrzeit,    echt_beobachten,    echt_Signale_fangen,
            echt_starten,        echt_beendet,     echt_signalisieren, echt_alle_beobachten,
            echte_millisekunden, echte_pausendauer};
}

Systemzugang& systemzugang() {
    static Systemzugang zugang = echter_Systemzugang();
    return zugang;
}

void warte(int sekunden) {
    std::fflush(stdout);
    systemzugang().warte(sekunden);
}

std::time_t uhrzeit() { return systemzugang().uhrzeit(); }

int empfangenes_Signal() { return Signal; }
void setze_Signal(int nummer) { Signal = nummer; }
void fange_Signale() { systemzugang().fange_Signale(); }

namespace {

std::vector<std::function<void()>>& Schlussschritte() {
    static std::vector<std::function<void()>> schritte;
    return schritte;
}

}  // namespace

void vor_dem_Ende(std::function<void()> schritt) {
    Schlussschritte().push_back(std::move(schritt));
}

void verlasse_Lauf(int status, const std::string& grund) { throw Laufende{status, grund}; }

int schliesse_ab(int status) {
    // Taken out first, so that a step that fails the run itself ends it at
    // once, with its own status, and no step is taken twice.
    auto schritte = std::move(Schlussschritte());
    Schlussschritte().clear();
    try {
        for (auto& schritt : schritte) schritt();
    } catch (const Laufende& ende) {
        status = ende.status;
    }
    std::fflush(stdout);
    return status;
}

bool freie_Deskriptoren(int& frei, long long& grenze) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(INT_MAX))
        return false;
    grenze = static_cast<long long>(limit.rlim_cur);
    DIR* offen = opendir("/proc/self/fd");
    if (!offen) {
        frei = 0;
        return errno == EMFILE || errno == ENFILE;
    }
    // A descriptor numbered at or above the limit takes no place below it.
    long long belegt = 0;
    while (const dirent* eintrag = readdir(offen)) {
        char* ende = nullptr;
        const long fd = std::strtol(eintrag->d_name, &ende, 10);
        if (*ende == '\0' && ende != eintrag->d_name && fd != dirfd(offen) && fd < grenze) ++belegt;
    }
    closedir(offen);
    frei = static_cast<int>(grenze - belegt);
    return true;
}

std::string Verzeichnis_von(const std::string& datei) {
    const auto strich = datei.find_last_of('/');
    if (strich == std::string::npos) return ".";
    return strich == 0 ? "/" : datei.substr(0, strich);
}

void warte_auf_Aenderung(const std::string& datei) {
    systemzugang().beobachte(Verzeichnis_von(datei).c_str(), Blickabstand_ms);
}

}  // namespace evolvo
