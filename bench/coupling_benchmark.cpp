// What the coupling costs: evaluations per second of evolvo with evolvo-sim
// running a trivial command (a shell that writes one number), beside a bare
// driver that forks the same command and waits for it; and the Gaussian
// example's time per evaluation with the hand-written shell simulator and
// with evolvo-sim. evolvo is its pause-logging build, so that its
// whole-second pauses are printed instead of waited and the figures are the
// exchange and the coupling alone. Nothing is judged on timing.
//
//   coupling_benchmark [--seconds S] [--keep 1]
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* const trivial_command = "echo 1";

void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

long lines_of(const fs::path& file) {
    std::ifstream in(file);
    long n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// Starts a program in dir with standard output and error into files there.
pid_t start(const std::string& program, const fs::path& dir, const std::string& environment = "") {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (!environment.empty()) putenv(const_cast<char*>(environment.c_str()));
        const int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits for evolvo and then for every orphan it left (its simulator), which
// this process takes in as a child subreaper; ends any left after 10 s.
int wait_run(pid_t evolvo) {
    int raw = 0;
    waitpid(evolvo, &raw, 0);
    const auto start = Clock::now();
    for (pid_t child; (child = waitpid(-1, nullptr, WNOHANG)) >= 0;) {
        if (child == 0) {
            if (since(start) > 10) kill(-1, SIGKILL);  // only our own children remain
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The mean of the log's "seconds" column: the time evolvo-sim spends on one
// evaluation from making its directory to the extracted value.
double mean_inside(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);  // the heading
    double sum = 0;
    long n = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && std::getline(fields, field, ','); ++i) {
        }
        sum += std::atof(field.c_str());
        ++n;
    }
    return n > 0 ? sum / static_cast<double>(n) : 0;
}

// The bare loop: fork, exec the command through /bin/sh, wait.
double bare_rate(const fs::path& dir, double seconds) {
    const auto start = Clock::now();
    long n = 0;
    const std::string out = (dir / "out.txt").string();
    while (since(start) < seconds) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            execl("/bin/sh", "sh", "-c", trivial_command, static_cast<char*>(nullptr));
            _exit(127);
        }
        waitpid(pid, nullptr, 0);
        ++n;
    }
    return static_cast<double>(n) / since(start);
}

const char* const trivial_strategy =
    "GAV-0.5\nminimize\nsimulator_name ./evolvo-sim\noptidelay 0\nindividual_number 100\n"
    "best 10\ninbreeding 0\ndisplay 1\nresult_file bench.erg\nhistory_file bench.his\n"
    "transfer_dir ./\ntau0 0.3\ntau1 0.3\ninit_var 0.05\nauto_stop 100000\n";

// evolvo with evolvo-sim: the evaluations logged between one second into
// the run and `seconds` later; then the stop file ends it.
double coupled_rate(const fs::path& dir, double seconds) {
    write(dir / "conditio.dat", "Bench\nParameterzahl: 1\nName Start Unten Oben\nx 5 0 10\n");
    write(dir / "strateg.dat", trivial_strategy);
    write(dir / "evolvo-sim.cfg",
          std::string("command ") + trivial_command + " {{x}}\nvalue stdout line 1 word 2\n");
    fs::copy_file(BENCH_EVOLVO_SIM, dir / "evolvo-sim");
    const pid_t evolvo = start(BENCH_PAUSELOG, dir);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long first = lines_of(dir / "evolvo-sim.csv");
    const auto start_time = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long last = lines_of(dir / "evolvo-sim.csv");
    const double elapsed = since(start_time);
    write(dir / "stop", "");
    wait_run(evolvo);
    return static_cast<double>(last - first) / elapsed;
}

// One run of the Gaussian example; the time per evaluation, with the number
// of evaluations from the generations (Bestenzahl 5 first parents, then 25
// offspring per generation) for both ways alike.
double gaussfit_per_evaluation(const fs::path& dir, bool evolvo_sim, long& evaluations) {
    for (const auto& entry : fs::directory_iterator(BENCH_GAUSSFIT))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
    fs::copy_file(BENCH_PEAKPROBE, dir / "peakprobe");
    if (evolvo_sim) {
        fs::copy_file(BENCH_EVOLVO_SIM, dir / "evolvo-sim");
        fs::copy_file(dir / "strateg-evolvo-sim.dat", dir / "strateg.dat",
                      fs::copy_options::overwrite_existing);
    }
    const auto start_time = Clock::now();
    wait_run(start(BENCH_PAUSELOG, dir, "EVOLVO_PEAKPROBE=./peakprobe"));
    const double elapsed = since(start_time);
    std::ifstream result(dir / "Status.Erg");
    std::string word;
    long generations = 0;
    while (result >> word)
        if (word == "after" && result >> generations) break;
    evaluations = 5 + 25 * generations;
    return generations > 0 ? elapsed / static_cast<double>(evaluations) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    bool keep = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--keep")
            keep = std::atoi(argv[i + 1]) != 0;
        else {
            std::fputs("usage: coupling_benchmark [--seconds S] [--keep 1]\n", stderr);
            return 1;
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL);
    const fs::path top =
        fs::temp_directory_path() / ("coupling_benchmark." + std::to_string(getpid()));
    for (const char* part : {"bare", "coupled", "gauss_shell", "gauss_sim"})
        fs::create_directories(top / part);

    const double bare = bare_rate(top / "bare", seconds);
    const double coupled = coupled_rate(top / "coupled", seconds);
    std::printf("Trivial command (%s), %.0f s each:\n", trivial_command, seconds);
    std::printf("  bare fork-and-wait driver   %8.0f evaluations/s  %7.3f ms each\n", bare,
                1e3 / bare);
    std::printf("  evolvo + evolvo-sim         %8.0f evaluations/s  %7.3f ms each\n", coupled,
                1e3 / coupled);
    std::printf("  of which inside evolvo-sim  %8.3f ms (directory, command, extraction)\n",
                1e3 * mean_inside(top / "coupled/evolvo-sim.csv"));
    std::printf("  coupling overhead           %8.3f ms per evaluation, %.2f times the bare loop\n",
                1e3 / coupled - 1e3 / bare, bare / coupled);

    long shell_n = 0, sim_n = 0;
    const double shell = gaussfit_per_evaluation(top / "gauss_shell", false, shell_n);
    const double sim = gaussfit_per_evaluation(top / "gauss_sim", true, sim_n);
    std::printf("Gaussian example, one run each (evaluations from the generations):\n");
    std::printf("  simulator.sh + peakprobe    %7.3f ms per evaluation (%ld evaluations)\n",
                1e3 * shell, shell_n);
    std::printf(
        "  evolvo-sim + peakprobe      %7.3f ms per evaluation (%ld evaluations; log: %ld)\n",
        1e3 * sim, sim_n, lines_of(top / "gauss_sim/evolvo-sim.csv") - 1);
    if (keep)
        std::printf("scratch files kept in %s\n", top.c_str());
    else
        fs::remove_all(top);
    return coupled > 0 && shell > 0 && sim > 0 ? 0 : 1;
}
