// Runs the whole benchmark of evolvo's round trip through the transfer files
// and prints its figures in a table. Nothing is judged on timing; the program
// fails only when a run itself went wrong (no answer, wrong exit status).
//
//   run_benchmark [--evolvo P] [--simulator P] [--handover P] [--base DIR]
//                 [--compare DIR] [--wait inotify|sleep] [--long-s S]
//                 [--short-s S] [--compare-s S] [--work-s S] [--work-ms N]
//                 [--handover-s S] [--keep 1]
//
// The round trips are measured with the transfer files under --base (default
// /tmp) and, when it is another kind of filesystem, under --compare (default
// /dev/shm), because what a file operation costs differs so much between them.
// Memory and CPU figures come from runs under --base.
//
// This process takes in every orphan of its runs (a child subreaper), so the
// simulator that evolvo starts in the background becomes its child: it is
// waited for, measured, and ended by its id if it does not end by itself.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/simulator_side/simulator_side.h"
#include "transfer_files.h"

using namespace evolvo::bench;
namespace sim = evolvo::sim;

namespace {

struct Settings {
    std::string evolvo = BENCH_EVOLVO;
    std::string simulator = BENCH_SIMULATOR;
    std::string handover = BENCH_HANDOVER;
    std::string base = "/tmp";
    std::string compare = "/dev/shm";  // a second filesystem, "" for none
    WaitMode mode = WaitMode::inotify;
    double long_s = 15, short_s = 5, compare_s = 8, work_s = 8, handover_s = 3;
    int work_ms = 50;
    bool keep = false;
};

bool parse_settings(int argc, char** argv, Settings& s) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        const double number = std::atof(value.c_str());
        if (option == "--evolvo")
            s.evolvo = value;
        else if (option == "--simulator")
            s.simulator = value;
        else if (option == "--handover")
            s.handover = value;
        else if (option == "--base")
            s.base = value;
        else if (option == "--long-s")
            s.long_s = number;
        else if (option == "--short-s")
            s.short_s = number;
        else if (option == "--compare")
            s.compare = value;
        else if (option == "--compare-s")
            s.compare_s = number;
        else if (option == "--work-s")
            s.work_s = number;
        else if (option == "--work-ms")
            s.work_ms = static_cast<int>(number);
        else if (option == "--handover-s")
            s.handover_s = number;
        else if (option == "--keep")
            s.keep = number != 0;
        else if (option == "--wait") {
            if (!parse_wait_mode(value, s.mode)) return false;
        } else
            return false;
    }
    return argc % 2 == 1;
}

// --- child processes --------------------------------------------------------

// The processes of the run in progress, for an interrupted benchmark to end.
volatile pid_t running[2] = {0, 0};

void on_interrupt(int) {
    for (pid_t pid : running)
        if (pid > 0) kill(pid, SIGKILL);
    _exit(130);
}

pid_t start(const std::vector<std::string>& arguments, const std::string& dir,
            const std::string& output) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0 || !std::freopen(output.c_str(), "w", stdout) ||
        !std::freopen((output + ".err").c_str(), "w", stderr))
        _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
}

struct Exit {
    bool normal = false;  // ended by itself with exit status 0
    rusage usage{};
};

double cpu_s(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Waits for a child up to limit_s, then ends it by its id.
Exit wait_for(pid_t pid, double limit_s) {
    Exit ended;
    int status = 0;
    const std::int64_t deadline = now_ns() + static_cast<std::int64_t>(limit_s * 1e9);
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &ended.usage);
        if (done == pid) {
            ended.normal = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            return ended;
        }
        if (done < 0) return ended;  // not a child of ours: nothing to wait for
        if (now_ns() > deadline) {
            std::fprintf(stderr, "process %d did not end in %.0f s: killed\n", pid, limit_s);
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &ended.usage);
            return ended;
        }
        sleep_ns(2000000);
    }
}

// Zombies of anything else that was handed over to this process.
void reap_orphans() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// --- steady-state figures from the simulator's log ----------------------------

struct SteadyState {
    std::size_t requests = 0;  // requests in the steady part
    double period_us = 0;      // mean time from one request to the next
    double median_us = 0;
    double simulator_us = 0;  // mean time the simulator spent on a request
    double per_s() const { return period_us > 0 ? 1e6 / period_us : 0; }
    double overhead_us() const { return period_us - simulator_us; }
};

// The first request is left out: evolvo pauses a whole second after its
// answer, before the adaptive pause has come down to 0.
SteadyState steady_state(const TimeLog& log) {
    SteadyState g;
    const auto& t = log.requests;
    if (t.size() < 3) return g;
    std::vector<double> gaps;
    double simulator = 0;
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (i > 1) gaps.push_back(static_cast<double>(t[i].seen_ns - t[i - 1].seen_ns));
        simulator += static_cast<double>(t[i].answered_ns - t[i].seen_ns);
    }
    g.requests = t.size() - 1;
    g.period_us = static_cast<double>(t.back().seen_ns - t[1].seen_ns) / 1e3 /
                  static_cast<double>(gaps.size());
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    g.median_us = gaps[gaps.size() / 2] / 1e3;
    g.simulator_us = simulator / 1e3 / static_cast<double>(g.requests);
    return g;
}

// --- the bare hand-over -----------------------------------------------------

// The optimizer's side waits with `mode`, the simulator with `simulator_mode`.
bool run_handover(const Settings& s, const std::string& dir, WaitMode mode, WaitMode simulator_mode,
                  SteadyState& g) {
    std::filesystem::create_directories(dir);
    const pid_t pid = start({s.handover, "--simulator", s.simulator, "--dir", dir, "--seconds",
                             std::to_string(s.handover_s), "--wait", name(mode), "--simulator-wait",
                             name(simulator_mode)},
                            dir, dir + "/handover.out");
    running[0] = pid;
    const Exit ended = wait_for(pid, s.handover_s + 20);
    running[0] = 0;
    reap_orphans();
    TimeLog log;
    if (!ended.normal || !read_log(dir + "/simulator.log", log)) {
        std::fprintf(stderr, "bare hand-over in %s went wrong\n", dir.c_str());
        return false;
    }
    g = steady_state(log);
    return g.requests > 0;
}

// What writing one request costs: over the file that is there, as every
// request but the first overwrites o2s.dat, and into a file made anew.
struct WriteProbe {
    double over_us = 0, anew_us = 0;
};

WriteProbe probe_writing(const std::string& dir) {
    sim::Request r;
    for (int i = 0; i < 5; ++i) {
        sim::Parameter p;
        p.name = "x" + std::to_string(i + 1);
        p.value = 0.125 * i;
        p.step = 0.5;
        r.parameters.push_back(p);
    }
    const std::string text = request_text(r), path = dir + "/probe.dat";
    constexpr int Rounds = 200;
    WriteProbe w;
    for (double* result : {&w.over_us, &w.anew_us}) {
        const std::int64_t begin = now_ns();
        for (int i = 0; i < Rounds; ++i) {
            if (result == &w.anew_us) unlink(path.c_str());
            sim::write_file(path, text);
        }
        *result = static_cast<double>(now_ns() - begin) / 1e3 / Rounds;
    }
    unlink(path.c_str());
    return w;
}

// --- evolvo against the instant simulator ------------------------------------

void write_problem(const std::string& dir) {
    std::string text = "Summe_der_Quadrate\nParameter: 5\nName Start Unten Oben\n";
    for (int i = 1; i <= 5; ++i)
        text += "x" + std::to_string(i) + " " + std::to_string(i) + " -10 10\n";
    sim::write_file(dir + "/conditio.dat", text);
}

void write_strategy(const std::string& dir) {
    sim::write_file(dir + "/strateg.dat",
                    "GAV-0.5\nminimize\n"
                    "simulator_name ./simulator.sh\noptidelay 0\n"
                    "individual_number 20\nbest 5\ninbreeding 0\ndisplay 3\n"
                    "result_file Ergebnis.Erg\nhistory_file Verlauf.his\ntransfer_dir ./\n"
                    "tau0 0.3\ntau1 0.4\ninit_var 0.5\nauto_stop 100000000\n");
}

// The simulator's command is one word, so its arguments go into a script.
void write_simulator_script(const Settings& s, const std::string& dir, int work_ms) {
    const std::string script = dir + "/simulator.sh";
    sim::write_file(script, "#!/bin/sh\nexec '" + s.simulator + "' --transfer ./ --wait " +
                                name(s.mode) + " --work-ms " + std::to_string(work_ms) +
                                " --log simulator.log --pid simulator.pid --idle-s 20\n");
    chmod(script.c_str(), 0755);
}

struct EvolvoRun {
    Exit evolvo, simulator;
    TimeLog log;
    int generations = 0;
    bool good = false;
};

int last_generation(const std::string& output) {
    std::string text;
    sim::read_file(output, text);
    const auto at = text.rfind("Generation: ");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 12);
}

pid_t simulator_process(const std::string& dir) {
    std::string text;
    for (int i = 0; i < 200 && !sim::read_file(dir + "/simulator.pid", text); ++i)
        sleep_ns(10000000);
    return static_cast<pid_t>(std::atoi(text.c_str()));
}

// evolvo runs until the stop file is made after `seconds`; then it stops the
// simulator, pauses 4 s and ends.
EvolvoRun run_evolvo(const Settings& s, const std::string& dir, double seconds, int work_ms) {
    std::filesystem::create_directories(dir);
    write_problem(dir);
    write_strategy(dir);
    write_simulator_script(s, dir, work_ms);
    EvolvoRun r;
    const pid_t pid = start({s.evolvo}, dir, dir + "/evolvo.out");
    running[0] = pid;
    const pid_t simulator = simulator_process(dir);
    running[1] = simulator;
    sleep_ns(static_cast<std::int64_t>(seconds * 1e9));
    sim::create_empty(dir + "/stop");
    r.evolvo = wait_for(pid, 30);
    if (simulator > 0) r.simulator = wait_for(simulator, 10);
    running[0] = running[1] = 0;
    reap_orphans();
    r.generations = last_generation(dir + "/evolvo.out");
    r.good = r.evolvo.normal && r.simulator.normal && read_log(dir + "/simulator.log", r.log) &&
             steady_state(r.log).requests > 0 && std::filesystem::exists(dir + "/Status.Erg");
    if (!r.good) std::fprintf(stderr, "evolvo run in %s went wrong\n", dir.c_str());
    return r;
}

// --- one filesystem's round trips --------------------------------------------

const char* filesystem_of(const std::string& path) {
    struct statfs s;
    if (statfs(path.c_str(), &s) != 0) return "?";
    switch (static_cast<unsigned long>(s.f_type)) {
        case 0xEF53:
            return "ext4";
        case 0x01021994:
            return "tmpfs";
        case 0x794C7630:
            return "overlayfs";
        case 0x58465342:
            return "xfs";
        case 0x9123683E:
            return "btrfs";
        default:
            return "other";
    }
}

// The round-trip figures with the transfer files on one filesystem.
struct Column {
    std::string dir;
    SteadyState bare, bare_sleep, bare_spin, evolvo;
    EvolvoRun run;
    WriteProbe writing;
    bool good = false;
};

Column measure_round_trips(const Settings& s, const std::string& dir, double seconds) {
    Column c;
    c.dir = dir;
    std::fprintf(stderr, "%s (%s): bare hand-over ...\n", dir.c_str(), filesystem_of(dir));
    c.good = run_handover(s, dir + "/bare", s.mode, s.mode, c.bare);
    c.good = run_handover(s, dir + "/bare-sleep", WaitMode::sleep, WaitMode::sleep, c.bare_sleep) &&
             c.good;
    c.good = run_handover(s, dir + "/bare-spin", WaitMode::spin, s.mode, c.bare_spin) && c.good;
    c.writing = probe_writing(dir);
    std::fprintf(stderr, "%s: evolvo, %.0f s ...\n", dir.c_str(), seconds);
    c.run = run_evolvo(s, dir + "/evolvo", seconds, 0);
    c.evolvo = steady_state(c.run.log);
    c.good = c.good && c.run.good;
    return c;
}

// --- report -------------------------------------------------------------------

std::string number(double x, int digits = 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, x);
    return text;
}

constexpr int LabelWidth = 52;
constexpr int ColumnWidth = 34;

void row(const std::string& label, const std::vector<std::string>& values) {
    std::printf("  %-*s", LabelWidth, label.c_str());
    for (const std::string& v : values) std::printf("%-*s", ColumnWidth, v.c_str());
    std::printf("\n");
}

template <typename F>
void row(const std::string& label, const std::vector<Column>& columns, F value) {
    std::vector<std::string> values;
    for (const Column& c : columns) values.push_back(value(c));
    row(label, values);
}

std::string rate(const SteadyState& g) {
    return number(g.per_s()) + "/s  " + number(g.period_us) + " us  (med " + number(g.median_us) +
           ")";
}

std::string ratio(const SteadyState& a, const SteadyState& b) {
    return number(a.period_us / b.period_us, 2) + "  (medians " +
           number(a.median_us / b.median_us, 2) + ")";
}

void report_round_trips(const std::vector<Column>& columns, const Settings& s) {
    const std::string mode = name(s.mode);
    row("round trip: per s, mean us (median us)", columns, [](const Column& c) {
        return c.dir.substr(0, c.dir.rfind('/')) + " (" + filesystem_of(c.dir) + ")";
    });
    row("bare hand-over, both sides " + mode, columns,
        [](const Column& c) { return rate(c.bare); });
    row("bare hand-over, both sides sleep 100 us", columns,
        [](const Column& c) { return rate(c.bare_sleep); });
    row("bare hand-over, optimizer side spins as evolvo", columns,
        [](const Column& c) { return rate(c.bare_spin); });
    row("evolvo + instant simulator: evaluations", columns,
        [](const Column& c) { return rate(c.evolvo); });
    row("  evaluations measured (after the first)", columns,
        [](const Column& c) { return std::to_string(c.evolvo.requests); });
    row("  overhead per evaluation (less the simulator's)", columns, [](const Column& c) {
        return number(c.evolvo.overhead_us()) + " us  (simulator " + number(c.evolvo.simulator_us) +
               ")";
    });
    row("  ratio evolvo / bare, " + mode + " (target: within 1.5)", columns,
        [](const Column& c) { return ratio(c.evolvo, c.bare); });
    row("  ratio evolvo / bare with spinning side", columns,
        [](const Column& c) { return ratio(c.evolvo, c.bare_spin); });
    row("one request written over the old / anew (us)", columns, [](const Column& c) {
        return number(c.writing.over_us, 1) + " / " + number(c.writing.anew_us, 1);
    });
}

struct Results {
    std::vector<Column> columns;
    EvolvoRun short_run, work_run;
};

void report_rest(const Results& r, const Settings& s) {
    for (const EvolvoRun* run : {&r.short_run, &r.columns.front().run})
        row("peak RSS of evolvo after " + std::to_string(run->generations) + " generations",
            {std::to_string(run->evolvo.usage.ru_maxrss) + " KiB",
             std::to_string(run->log.requests.size()) + " evaluations"});
    const double work_s = static_cast<double>(r.work_run.log.work_ns) / 1e9;
    const double evolvo_cpu_s = cpu_s(r.work_run.evolvo.usage);
    row("evolvo CPU s per s of simulator work (" + std::to_string(s.work_ms) + " ms each)",
        {number(evolvo_cpu_s / work_s, 3),
         number(evolvo_cpu_s, 2) + " CPU s / " + number(work_s, 2) + " s work, " +
             std::to_string(r.work_run.log.requests.size()) + " evaluations"});
    row("  the simulator's own CPU s in that run", {number(cpu_s(r.work_run.simulator.usage), 3),
                                                    std::string("waiting with ") + name(s.mode)});
}

// Other work on the machine moves every figure, so the report says how busy it was.
std::string load() {
    double average[1] = {0};
    return getloadavg(average, 1) == 1 ? number(average[0], 2) : "?";
}

void report(const Results& r, const Settings& s, const std::string& load_before) {
    std::printf(
        "\nevolvo's round trip through the transfer files (%ld cores, load %s before, %s after)\n",
        sysconf(_SC_NPROCESSORS_ONLN), load_before.c_str(), load().c_str());
    std::printf("  %s\n", std::string(LabelWidth + 2 * ColumnWidth, '-').c_str());
    report_round_trips(r.columns, s);
    std::printf("  %s\n", std::string(LabelWidth + 2 * ColumnWidth, '-').c_str());
    report_rest(r, s);
}

// A new directory under base; false, once said so, when none can be made.
bool scratch_dir(const std::string& base, std::vector<std::string>& places) {
    std::string pattern = base + "/evolvo-bench.XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::perror(pattern.c_str());
        return false;
    }
    places.push_back(pattern);
    return true;
}

// The second filesystem is measured only when it is another kind than the first.
bool compare_with(const Settings& s) {
    struct stat info;
    return !s.compare.empty() && stat(s.compare.c_str(), &info) == 0 &&
           std::string(filesystem_of(s.compare)) != filesystem_of(s.base);
}

bool measure_all(const Settings& s, const std::vector<std::string>& places, Results& r) {
    r.columns.push_back(measure_round_trips(s, places[0], s.long_s));
    std::fprintf(stderr, "%s: evolvo, %.0f s ...\n", places[0].c_str(), s.short_s);
    r.short_run = run_evolvo(s, places[0] + "/short", s.short_s, 0);
    std::fprintf(stderr, "%s: evolvo, %.0f s with %d ms per evaluation ...\n", places[0].c_str(),
                 s.work_s, s.work_ms);
    r.work_run = run_evolvo(s, places[0] + "/work", s.work_s, s.work_ms);
    if (places.size() > 1) r.columns.push_back(measure_round_trips(s, places[1], s.compare_s));
    bool good = r.short_run.good && r.work_run.good;
    for (const Column& c : r.columns) good = good && c.good;
    return good;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    if (!parse_settings(argc, argv, s)) {
        std::fputs(
            "usage: run_benchmark [--evolvo P] [--simulator P] [--handover P] "
            "[--base DIR] [--compare DIR] [--wait inotify|sleep] [--long-s S] "
            "[--short-s S] [--compare-s S] [--work-s S] [--work-ms N] "
            "[--handover-s S] [--keep 1]\n",
            stderr);
        return 1;
    }
    for (const std::string& program : {s.evolvo, s.simulator, s.handover})
        if (access(program.c_str(), X_OK) != 0) {
            std::perror(program.c_str());
            return 1;
        }
    prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL);
    signal(SIGINT, on_interrupt);
    signal(SIGTERM, on_interrupt);
    std::vector<std::string> places;
    if (!scratch_dir(s.base, places) || (compare_with(s) && !scratch_dir(s.compare, places))) {
        for (const std::string& place : places) std::filesystem::remove_all(place);
        return 1;
    }
    Results r;
    const std::string load_before = load();
    const bool good = measure_all(s, places, r);
    report(r, s, load_before);
    for (const std::string& place : places) {
        if (s.keep || !good)
            std::printf("\nscratch files kept in %s\n", place.c_str());
        else
            std::filesystem::remove_all(place);
    }
    return good ? 0 : 1;
}
