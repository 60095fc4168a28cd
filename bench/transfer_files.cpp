/*
 * Supplies a monotonic clock, the ways of waiting for a file, the optimizer's texts and a log of
 * request times. A Watcher settles its way of waiting when it is built, and its pause() then runs
 * between the failed looks of until(). request_text() formats what goes out, while
 * read_answer_value() walks an answer item by item through the Items cursor. write_log() and
 * read_log() share one layout, whose first line gives the number of lines that follow.
 */
#include "transfer_files.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace evolvo::bench {

std::int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// An interrupted sleep writes the time left back into t, so the loop sleeps only the rest.
// clock_nanosleep returns the error itself instead of setting errno. 1500000000 ns splits into 1 s
// and 500000000 ns.
void sleep_ns(std::int64_t ns) {
    timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
    }
}

// --- waiting ----------------------------------------------------------------

bool parse_wait_mode(const std::string& word, WaitMode& mode) {
    // An unknown word returns false and leaves mode as the caller set it.
    if (word == "inotify")
        mode = WaitMode::inotify;
    else if (word == "sleep")
        mode = WaitMode::sleep;
    else if (word == "spin")
        mode = WaitMode::spin;
    else
        return false;
    return true;
}

const char* name(WaitMode mode) {
    switch (mode) {
        case WaitMode::inotify:
            return "inotify";
        case WaitMode::sleep:
            return "sleep";
        case WaitMode::spin:
            return "spin";
    }
    return "?";
}

// "/tmp/a.msg" gives "/tmp", "/a" gives "/" and "a" gives ".", so the result can be handed to
// inotify even when the path names no directory.
std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Watcher::Watcher(const std::string& watched_path, WaitMode mode) : mode_(mode) {
    // Without it a pause of 100 µs may stretch by the default 50 µs of slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    if (mode_ != WaitMode::inotify) return;
    // Non-blocking, because pause() reads until nothing is left; a blocking descriptor would hang
    // in that last read.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Notice files are always made anew, so their creation is the only event
    // worth waking for; a rename into place counts as well.
    if (fd_ >= 0 &&
        inotify_add_watch(fd_, directory_of(watched_path).c_str(), IN_CREATE | IN_MOVED_TO) >= 0)
        return;
    // Printed before close(), which may change errno.
    std::perror("inotify; looking every 100 µs instead");
    if (fd_ >= 0) close(fd_);
    // Reset so that the destructor doesn't close the descriptor a second time; with the mode
    // changed as well, pause() never polls it.
    fd_ = -1;
    mode_ = WaitMode::sleep;
}

Watcher::~Watcher() {
    if (fd_ >= 0) close(fd_);
}

void Watcher::pause() {
    if (mode_ == WaitMode::spin) return;
    if (mode_ == WaitMode::sleep) {
        sleep_ns(100000);
        return;
    }
    // The watch stands before the first look, so a file made after a failed
    // look always leaves an event; the time-out only bounds a lost one.
    pollfd p{fd_, POLLIN, 0};
    // A time-out after 100 ms and an interrupting signal both just return, since until() looks
    // again in either case.
    if (poll(&p, 1, 100) <= 0) return;
    // The events are thrown away unread: they only say that a look is worthwhile. Emptying the
    // queue keeps old events from ending the next pause at once, and a file that appears during
    // the draining is found by the look that follows.
    alignas(inotify_event) char buffer[4096];
    while (read(fd_, buffer, sizeof buffer) > 0) {
    }
}

// --- the optimizer's side -----------------------------------------------------

namespace {

// Reads white-space-separated items from a text, as the scanf family does.
class Items {
public:
    // Keeps only a pointer into the text, so the string must outlive the reader and stay
    // unchanged.
    explicit Items(const std::string& text) : p_(text.c_str()) {}

    // False only when nothing but white space is left. The word itself isn't kept, just stepped
    // over.
    bool word() {
        skip_space();
        const char* start = p_;
        while (*p_ && !is_space(*p_)) ++p_;
        return p_ != start;
    }
    bool number(double& x) {
        char* end;
        // strtod skips leading white space itself and leaves end at p_ when it finds no number,
        // which advance() turns into false.
        x = std::strtod(p_, &end);
        return advance(end);
    }
    bool integer(int& x) {
        char* end;
        x = static_cast<int>(std::strtol(p_, &end, 10));
        return advance(end);
    }
    // A label and the integer behind it.
    bool entry(int& x) { return word() && integer(x); }

private:
    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skip_space() {
        while (*p_ && is_space(*p_)) ++p_;
    }
    bool advance(const char* end) {
        if (end == p_) return false;
        p_ = end;
        return true;
    }
    const char* p_;
};

}  // namespace

// %G keeps six significant digits, so 1.23456789 goes out as 1.23457 and the reader of the request
// works with the rounded value.
std::string request_text(const sim::Request& r) {
    char line[160];
    std::string text;
    std::snprintf(line, sizeof line, "Individuum mit %d Parametern\n",
                  static_cast<int>(r.parameters.size()));
    text += line;
    for (const sim::Parameter& p : r.parameters) {
        std::snprintf(line, sizeof line, "%s %G %G\n", p.name.c_str(), p.value, p.step);
        text += line;
    }
    std::snprintf(line, sizeof line, "Kennzahl %ld\nMama     %ld\nPapa     %ld\nAlter    %ld\n",
                  r.kennzahl, r.mama, r.papa, r.alter);
    return text + line;
}

// Labels are counted, not compared, so an answer with other words in the same places is read too.
// Rely on wert only after true: a failed last number sets it to 0.
bool read_answer_value(const std::string& text, double& wert) {
    Items items(text);
    int kennzahl = 0, count = 0;
    // "Antwort zu Kennzahl N mit M Parametern"
    if (!(items.word() && items.word() && items.word() && items.integer(kennzahl) && items.word() &&
          items.integer(count) && items.word()))
        return false;
    double value, step;
    // Each parameter takes three items, name, value and step; with a count of 2, six items are
    // passed over before the entries behind them.
    for (int i = 0; i < count; ++i)
        if (!(items.word() && items.number(value) && items.number(step))) return false;
    int mama, papa, alter;
    // && runs from left to right and stops at the first failure, so the cursor moves through the
    // items in their written order.
    return items.entry(mama) && items.entry(papa) && items.entry(alter) && items.word() &&
           items.number(wert);
}

double sum_of_squares(const sim::Request& request) {
    double sum = 0;
    for (const sim::Parameter& p : request.parameters) sum += p.value * p.value;
    return sum;
}

// --- the simulator's log ------------------------------------------------------

bool write_log(const std::string& path, const TimeLog& log) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "work_ns %lld requests %zu\n", static_cast<long long>(log.work_ns),
                 log.requests.size());
    for (const Times& t : log.requests)
        std::fprintf(f, "%lld %lld\n", static_cast<long long>(t.seen_ns),
                     static_cast<long long>(t.answered_ns));
    // fclose writes what is still buffered, so a failure of that last write is reported too.
    return std::fclose(f) == 0;
}

// After false the log may hold part of the file, as the lines read up to then stay in it.
bool read_log(const std::string& path, TimeLog& log) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    long long work = 0, seen, answered;
    std::size_t count = 0;
    bool good = std::fscanf(f, "work_ns %lld requests %zu", &work, &count) == 2;
    log.work_ns = work;
    log.requests.clear();
    // The size is tested before fscanf, so no line beyond the announced count is read. A header
    // saying 3 with two lines behind it ends the loop early and gives false.
    while (good && log.requests.size() < count &&
           std::fscanf(f, "%lld %lld", &seen, &answered) == 2)
        log.requests.push_back({seen, answered});
    std::fclose(f);
    return good && log.requests.size() == count;
}

}  // namespace evolvo::bench
