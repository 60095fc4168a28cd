// A simulator for tests of whole evolvo runs. It keeps the simulator's side of
// the transfer files through the library every simulator of the project uses,
// and on request misbehaves in the ways a real simulator might, so that a test
// can watch evolvo cope.
//
// evolvo starts it with one word and no arguments, so a test starts it through
// a small shell script that passes the options below. Requests are counted
// from 1; the stop message is not counted.
//
//   --transfer PREFIX    the transfer prefix, as "transfer_dir" in strateg.dat
//   --center C           value = sum of (x - C)^2 over the parameters (C = 0)
//   --function F         value = a test function of x_1 .. x_n as the request
//                        shows them, instead of --center's sum:
//                          sphere      sum of (x_i - i)^2
//                          ellipsoid   sum of 10^(6 (i-1)/(n-1)) y_i^2 with
//                                      y = R (x - o), o_i = i, R the Givens
//                                      rotations by pi/6 of the coordinate
//                                      pairs (1,2), (2,3), ..., (n-1,n),
//                                      applied in that order
//                          rosenbrock  sum over i < n of
//                                      100 (x_{i+1} - x_i^2)^2 + (1 - x_i)^2
//                          rastrigin   10 n + sum of x_i^2 - 10 cos(2 pi x_i),
//                                      a local minimum near every integer point
//   --stop-below V       create the file "stop" once a value is below V
//   --default-value V    value V for every request that --value does not name
//   --value K=V          value V for request K ("nan" is a value too)
//   --word-value K=W     the value item of answer K is the word W, as written
//   --late K=MS          wait MS milliseconds before answering request K
//   --stop-while-late 1  a --late wait ends at the stop message, as a long
//                        computation that looks for one between its steps
//   --two-part K=L       answer K with its first L lines only, announce it, and
//                        complete the file after the --follow-up delay
//   --follow-up MS       that delay (1000)
//   --count K=C          the answer to K announces and carries C parameters: the
//                        first of the request's, then lines "extraI 0 0"
//   --set K=P            the answer to K returns P for every parameter
//   --wrong-id K         the answer to K carries the request's Kennzahl + 1000
//   --id-word K=W        the Kennzahl item of answer K is the word W, as written
//   --mute K             take request K and every later one, but never answer
//   --stop-file K        create the file "stop" when request K is taken
//   --block K=NAME       when request K is taken, put a directory where the
//                        transfer file NAME (o2s.dat, o2s.msg) belongs, answer
//                        K, then only watch o2s.dat for the stop message
//   --idle S             end (status 3) after S seconds without a request (60)
//   --exit-after K       end (status 5) when request K is taken, unanswered
//   --kill-after K       kill itself (SIGKILL) when request K is taken
//   --ignore-stop 1      log the stop message, but go on waiting for requests
//   --crash-above V      end (status 6), unanswered, on every request whose
//                        first parameter is above V
//   --hang K             take request K and never answer it, until killed
//   --fail-all 1         end (status 6), unanswered, on every request
//
// In the working directory it keeps "simulator.pid" (its process id), the log
// "requests.log" (one line for each request and for the stop message) and, when
// it ended through the stop message, the marker "stopped".
//
// Started as one of several instances (EVOLVO_TRANSFER, EVOLVO_INSTANCE and
// EVOLVO_INSTANCES set), it takes its prefix from EVOLVO_TRANSFER instead of
// --transfer, keeps its process id in "simulator.K.pid" for instance K, and
// counts requests over all instances (the file "requests.count"), so that K
// in the options above means the K-th request the run handed out.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "exchange/simulator_side/simulator_side.h"

namespace test_simulator {

namespace {

namespace sim = evolvo::sim;
using Clock = std::chrono::steady_clock;

struct Settings {
    std::string transfer;
    double center = 0;
    std::string function;
    bool has_stop_below = false;
    double stop_below = 0;
    bool has_default = false;
    double default_value = 0;
    std::map<int, double> values;
    std::map<int, std::string> word_values;
    std::map<int, std::string> id_words;
    std::map<int, int> late;
    bool stop_while_late = false;
    std::map<int, int> two_part;
    int follow_up = 1000;
    std::map<int, int> counts;
    std::map<int, double> set;
    int wrong_id = 0;
    int mute = 0;
    int stop_file = 0;
    std::map<int, std::string> blocks;
    int idle = 60;
    int exit_after = 0;
    int kill_after = 0;
    bool ignore_stop = false;
    bool crash_above_set = false;
    double crash_above = 0;
    int hang = 0;
    bool fail_all = false;
};

[[noreturn]] void refuse(const std::string& reason) {
    std::fprintf(stderr, "test_simulator: %s\n", reason.c_str());
    std::exit(64);
}

// --- options ----------------------------------------------------------------

std::pair<int, std::string> key_and_value(const std::string& text) {
    const auto equals = text.find('=');
    if (equals == std::string::npos) refuse("K=V expected: " + text);
    return {std::atoi(text.substr(0, equals).c_str()), text.substr(equals + 1)};
}

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
int integer(const std::string& text) { return std::atoi(text.c_str()); }
std::string word(const std::string& text) { return text; }

template <typename T, typename Convert>
void enter(std::map<int, T>& table, const std::string& text, Convert convert) {
    const auto [key, value] = key_and_value(text);
    table[key] = convert(value);
}

void set_option(Settings& s, const std::string& name, const std::string& value) {
    if (name == "--transfer")
        s.transfer = value;
    else if (name == "--center")
        s.center = number(value);
    else if (name == "--function")
        s.function = value;
    else if (name == "--stop-below")
        s.has_stop_below = true, s.stop_below = number(value);
    else if (name == "--default-value")
        s.has_default = true, s.default_value = number(value);
    else if (name == "--value")
        enter(s.values, value, number);
    else if (name == "--word-value")
        enter(s.word_values, value, word);
    else if (name == "--id-word")
        enter(s.id_words, value, word);
    else if (name == "--late")
        enter(s.late, value, integer);
    else if (name == "--stop-while-late")
        s.stop_while_late = integer(value) != 0;
    else if (name == "--two-part")
        enter(s.two_part, value, integer);
    else if (name == "--follow-up")
        s.follow_up = integer(value);
    else if (name == "--count")
        enter(s.counts, value, integer);
    else if (name == "--set")
        enter(s.set, value, number);
    else if (name == "--wrong-id")
        s.wrong_id = integer(value);
    else if (name == "--mute")
        s.mute = integer(value);
    else if (name == "--stop-file")
        s.stop_file = integer(value);
    else if (name == "--block")
        enter(s.blocks, value, word);
    else if (name == "--idle")
        s.idle = integer(value);
    else if (name == "--exit-after")
        s.exit_after = integer(value);
    else if (name == "--kill-after")
        s.kill_after = integer(value);
    else if (name == "--ignore-stop")
        s.ignore_stop = integer(value) != 0;
    else if (name == "--crash-above")
        s.crash_above_set = true, s.crash_above = number(value);
    else if (name == "--hang")
        s.hang = integer(value);
    else if (name == "--fail-all")
        s.fail_all = integer(value) != 0;
    else
        refuse("unknown option " + name);
}

Settings read_options(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) refuse(std::string("value missing after ") + argv[i]);
        set_option(s, argv[i], argv[i + 1]);
    }
    if (const char* prefix = std::getenv("EVOLVO_TRANSFER")) s.transfer = prefix;
    if (!s.function.empty() && s.function != "sphere" && s.function != "ellipsoid" &&
        s.function != "rosenbrock" && s.function != "rastrigin")
        refuse("unknown function " + s.function);
    return s;
}

// --- files ------------------------------------------------------------------

void rest(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void append(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::app) << text;
}

void log(const std::string& line) { append("requests.log", line + "\n"); }

std::string log_line(const std::string& kind, const sim::Request& r) {
    std::string line = kind + " parameters " + std::to_string(r.count);
    for (const sim::Parameter& p : r.parameters)
        line += " " + p.name + " " + p.value_text + " " + p.step_text;
    return line + " Kennzahl " + std::to_string(r.kennzahl) + " Mama " + std::to_string(r.mama) +
           " Papa " + std::to_string(r.papa) + " Alter " + std::to_string(r.alter);
}

// --- the answer -------------------------------------------------------------

template <typename T>
const T* find(const std::map<int, T>& table, int key) {
    const auto entry = table.find(key);
    return entry != table.end() ? &entry->second : nullptr;
}

// --- test functions, with their optima at whole numbers, so that the
// request's six significant digits can show the optimum itself --------------

double sphere(const std::vector<double>& x) {
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) sum += std::pow(x[i] - double(i + 1), 2);
    return sum;
}

double ellipsoid(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = x[i] - double(i + 1);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double a = c * y[i] - s * y[i + 1], b = s * y[i] + c * y[i + 1];
        y[i] = a;
        y[i + 1] = b;
    }
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += std::pow(10.0, n > 1 ? 6.0 * double(i) / double(n - 1) : 0.0) * y[i] * y[i];
    return sum;
}

double rosenbrock(const std::vector<double>& x) {
    double sum = 0;
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        sum += 100 * std::pow(x[i + 1] - x[i] * x[i], 2) + std::pow(1 - x[i], 2);
    return sum;
}

double rastrigin(const std::vector<double>& x) {
    double sum = 10.0 * double(x.size());
    for (double xi : x) sum += xi * xi - 10 * std::cos(2 * M_PI * xi);
    return sum;
}

double function_value(const std::string& function, const sim::Request& r) {
    std::vector<double> x;
    for (const sim::Parameter& p : r.parameters) x.push_back(p.value);
    if (function == "sphere") return sphere(x);
    if (function == "ellipsoid") return ellipsoid(x);
    if (function == "rastrigin") return rastrigin(x);
    return rosenbrock(x);
}

double value(const Settings& s, int nr, const sim::Request& r) {
    if (const double* v = find(s.values, nr)) return *v;
    if (s.has_default) return s.default_value;
    if (!s.function.empty()) return function_value(s.function, r);
    double sum = 0;
    for (const sim::Parameter& p : r.parameters) sum += std::pow(p.value - s.center, 2);
    return sum;
}

// The request's own numbers, changed where the settings ask for it.
sim::Answer answer_to(const Settings& s, int nr, const sim::Request& r) {
    const double v = value(s, nr, r);
    if (s.has_stop_below && v < s.stop_below) sim::create_empty("stop");
    sim::Answer a = sim::echo(r, v);
    if (const std::string* w = find(s.word_values, nr)) a.wert = *w;
    if (nr == s.wrong_id) a.kennzahl = std::to_string(r.kennzahl + 1000);
    if (const std::string* w = find(s.id_words, nr)) a.kennzahl = *w;
    if (const double* p = find(s.set, nr))
        for (sim::Parameter& parameter : a.parameters) parameter.value_text = sim::number_text(*p);
    if (const int* count = find(s.counts, nr)) {
        a.count = *count;
        a.parameters.resize(std::min<std::size_t>(a.parameters.size(), *count));
        for (int i = static_cast<int>(a.parameters.size()); i < *count; ++i)
            a.parameters.push_back({"extra" + std::to_string(i), "0", "0", 0, 0});
    }
    return a;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < lines.size(); ++i) text += lines[i];
    return text;
}

// An answer meant to arrive in two halves is announced with its first lines
// only; the rest is appended to the same file later.
void answer(const Settings& s, int nr, const sim::Request& r) {
    const std::vector<std::string> lines = sim::answer_lines(answer_to(s, nr, r));
    const int* first = find(s.two_part, nr);
    const std::size_t shown = first ? static_cast<std::size_t>(*first) : lines.size();
    if (!sim::deliver_answer(s.transfer, joined(lines, 0, shown)))
        std::perror((s.transfer + sim::answer_file).c_str());
    if (shown >= lines.size()) return;
    rest(s.follow_up);
    append(s.transfer + sim::answer_file, joined(lines, shown, lines.size()));
}

// --- the run ----------------------------------------------------------------

// The directory that holds the request's notice: the transfer prefix is
// joined to the file name with no separator added.
std::string notice_directory(const Settings& s) {
    const std::string notice = s.transfer + "o2s.msg";
    const auto slash = notice.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : notice.substr(0, slash);
}

// Wakes a wait for the request's notice as soon as something changes in its
// directory, so that a run of many evaluations does not spend most of its
// time in the pauses between two looks. Each wait still ends after its pause
// at the latest, so a missed change (or no watch at all) costs no more than
// looking at the fixed pace did. One watch serves the whole process: closing
// an inotify descriptor waits for the kernel's grace period (several
// milliseconds), which a watch per request would pay at every evaluation.
class NoticeWatch {
public:
    explicit NoticeWatch(const std::string& directory)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0 && inotify_add_watch(fd_, directory.c_str(),
                                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~NoticeWatch() {
        if (fd_ >= 0) close(fd_);
    }
    NoticeWatch(const NoticeWatch&) = delete;
    NoticeWatch& operator=(const NoticeWatch&) = delete;

    void wait(int milliseconds) {
        if (fd_ < 0) return rest(milliseconds);
        pollfd changed{fd_, POLLIN, 0};
        if (poll(&changed, 1, milliseconds) <= 0) return;
        char events[4096];
        while (read(fd_, events, sizeof events) > 0) {
        }
    }

private:
    int fd_;
};

// Set up at the first wait, before the first look, so that no notice can
// slip in between; a change queued since the last wait only costs a look.
NoticeWatch& notice_watch(const Settings& s) {
    static NoticeWatch watch(notice_directory(s));
    return watch;
}

// False when no request came for the idle limit: evolvo is gone.
bool await_request(const Settings& s) {
    const auto limit = Clock::now() + std::chrono::seconds(s.idle);
    NoticeWatch& watch = notice_watch(s);
    while (!sim::take_notice(s.transfer)) {
        if (Clock::now() > limit) return false;
        watch.wait(3);
    }
    return true;
}

[[noreturn]] void end_by_stop(const sim::Request& r) {
    const std::string line = log_line("stop", r);
    log(line);
    sim::write_file("stopped", line + "\n");
    std::exit(0);
}

[[noreturn]] void end_idle() {
    log("idle");
    std::exit(3);
}

void block(const Settings& s, const std::string& name) {
    const std::string path = s.transfer + name;
    std::remove(path.c_str());
    if (mkdir(path.c_str(), 0755) != 0) std::perror(path.c_str());
}

// With a transfer file blocked no notice can come; the stop message can still
// show in the request file.
[[noreturn]] void watch_request(const Settings& s) {
    const auto limit = Clock::now() + std::chrono::seconds(s.idle);
    while (Clock::now() < limit) {
        const auto r = sim::read_request(s.transfer);
        if (r && r->is_stop()) end_by_stop(*r);
        rest(3);
    }
    end_idle();
}

const char* instance() { return std::getenv("EVOLVO_INSTANCE"); }

// The run's count of requests, shared by all instances under a lock.
int shared_number() {
    const int fd = open("requests.count", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) refuse("requests.count cannot be locked");
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    const std::string number = std::to_string((n > 0 ? std::atoi(text) : 0) + 1);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, number.data(), number.size(), 0) < 0)
        refuse("requests.count cannot be written");
    close(fd);
    return std::atoi(number.c_str());
}

int next_number(int& own) { return instance() ? shared_number() : ++own; }

// The late wait of a simulator that looks for the stop message as it
// computes: the stop ends it, anything else is logged and left.
void rest_or_stop(const Settings& s, int milliseconds) {
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    NoticeWatch& watch = notice_watch(s);
    while (Clock::now() < until) {
        if (sim::take_notice(s.transfer)) {
            const auto r = sim::read_request(s.transfer);
            if (r && r->is_stop()) end_by_stop(*r);
            log("unexpected while late");
        }
        watch.wait(3);
    }
}

void serve(const Settings& s, int nr, const sim::Request& r) {
    log(log_line("request " + std::to_string(nr), r));
    if (nr == s.exit_after) std::exit(5);
    if (nr == s.kill_after) raise(SIGKILL);
    if (s.fail_all) std::exit(6);
    if (s.crash_above_set && !r.parameters.empty() && r.parameters[0].value > s.crash_above)
        std::exit(6);
    while (nr == s.hang) pause();
    if (nr == s.stop_file) sim::create_empty("stop");
    if (s.mute > 0 && nr >= s.mute) return;
    const std::string* blocked = find(s.blocks, nr);
    if (blocked) block(s, *blocked);
    if (const int* ms = find(s.late, nr)) {
        if (s.stop_while_late)
            rest_or_stop(s, *ms);
        else
            rest(*ms);
    }
    answer(s, nr, r);
    if (blocked) watch_request(s);
}

int run(const Settings& s) {
    const std::string pid_file =
        instance() ? std::string("simulator.") + instance() + ".pid" : "simulator.pid";
    sim::write_file(pid_file, std::to_string(getpid()) + "\n");
    for (int own = 0;;) {
        if (!await_request(s)) end_idle();
        const auto r = sim::read_request(s.transfer);
        if (!r) {
            log("unreadable");
            continue;
        }
        if (r->is_stop() && s.ignore_stop) {
            log(log_line("ignored stop", *r));
            continue;
        }
        if (r->is_stop()) end_by_stop(*r);
        serve(s, next_number(own), *r);
    }
}

}  // namespace

}  // namespace test_simulator

int main(int argc, char** argv) {
    return test_simulator::run(test_simulator::read_options(argc, argv));
}
