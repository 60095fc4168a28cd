/*
 * Parses a request's text into typed fields, formats an answer back into text, and moves both
 * through files with plain system calls. A request passes from read_request through parse_request
 * to the caller; its answer goes from echo through answer_text to deliver_answer. Nothing is kept
 * between calls: the prefix passed in selects the files, so the order of steps is up to the
 * caller. Failures come back as false or an empty optional.
 */
#include "exchange/simulator_side/simulator_side.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace evolvo::sim {

namespace {

// Words separated by white space, read one after the other.
class Words {
public:
    // Keeps a reference, not a copy, so the text must outlive this object.
    explicit Words(const std::string& text) : text_(text) {}

    bool next(std::string& word) {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
        word.assign(text_, start, pos_ - start);
        // Nothing but white space left gives an empty word and false.
        return pos_ > start;
    }
    bool skip() {
        std::string ignored;
        return next(ignored);
    }
    bool integer(long& value) {
        std::string word;
        if (!next(word)) return false;
        char* end = nullptr;
        errno = 0;
        value = std::strtol(word.c_str(), &end, 10);
        // The whole word must convert, so "12x" fails, and errno catches a value too large for
        // long.
        return *end == '\0' && errno == 0;
    }
    bool number(std::string& word, double& value) {
        if (!next(word)) return false;
        char* end = nullptr;
        value = std::strtod(word.c_str(), &end);
        // Unlike integer, errno is not looked at: "1e999" passes as infinity.
        return *end == '\0';
    }

private:
    static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    const std::string& text_;
    std::size_t pos_ = 0;
};

// Joined without a separator, so a directory prefix must bring its own slash: "run/" gives
// "run/o2s.dat".
std::string path(const std::string& prefix, const char* name) { return prefix + name; }

}  // namespace

// Labels are skipped unchecked; only their position counts. Even a request with count 0 needs the
// four closing pairs of label and number, and text after them is ignored.
std::optional<Request> parse_request(const std::string& text) {
    Words words(text);
    Request r;
    long count = 0;
    // "Individuum mit N Parametern"
    if (!words.skip() || !words.skip() || !words.integer(count) || !words.skip() || count < 0)
        return std::nullopt;
    r.count = static_cast<int>(count);
    for (long i = 0; i < count; ++i) {
        Parameter p;
        if (!words.next(p.name) || !words.number(p.value_text, p.value) ||
            !words.number(p.step_text, p.step))
            return std::nullopt;
        r.parameters.push_back(std::move(p));
    }
    for (long* item : {&r.kennzahl, &r.mama, &r.papa, &r.alter})
        if (!words.skip() || !words.integer(*item)) return std::nullopt;
    return r;
}

bool take_notice(const std::string& prefix) {
    return unlink(path(prefix, request_notice).c_str()) == 0;
}

std::optional<Request> read_request(const std::string& prefix) {
    std::string text;
    if (!read_file(path(prefix, request_file), text)) return std::nullopt;
    return parse_request(text);
}

std::string number_text(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// The parameter texts are copied as received, so no rounding creeps in; count stays -1, and
// answer_lines then announces the actual number of lines.
Answer echo(const Request& request, double wert) {
    Answer a;
    a.kennzahl = std::to_string(request.kennzahl);
    a.parameters = request.parameters;
    a.mama = std::to_string(request.mama);
    a.papa = std::to_string(request.papa);
    a.alter = std::to_string(request.alter);
    a.wert = number_text(wert);
    return a;
}

std::vector<std::string> answer_lines(const Answer& a) {
    const int count = a.count >= 0 ? a.count : static_cast<int>(a.parameters.size());
    std::vector<std::string> lines;
    lines.push_back("Antwort zu Kennzahl " + a.kennzahl + " mit " + std::to_string(count) +
                    " Parametern\n");
    for (const Parameter& p : a.parameters)
        lines.push_back(p.name + " " + p.value_text + " " + p.step_text + "\n");
    lines.push_back("Mama " + a.mama + "\n");
    lines.push_back("Papa " + a.papa + "\n");
    lines.push_back("Alter " + a.alter + "\n");
    lines.push_back("Wert " + a.wert + "\n");
    return lines;
}

std::string answer_text(const Answer& a) {
    std::string text;
    for (const std::string& line : answer_lines(a)) text += line;
    return text;
}

bool deliver_answer(const std::string& prefix, const std::string& text) {
    // The && keeps the notice from appearing when the data file could not be written.
    return write_file(path(prefix, answer_file), text) && create_empty(path(prefix, answer_notice));
}

bool read_file(const std::string& name, std::string& content) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    content.clear();
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, n);
    close(fd);
    // End of file leaves n at 0, a read error at -1; content may then hold part of the file.
    return n == 0;
}

bool write_file(const std::string& name, const std::string& content) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        // A write may take fewer bytes than asked: after 4096 of 10000, the next starts at offset
        // 4096.
        done += static_cast<std::size_t>(n);
    }
    // The data file must be closed before its notice exists.
    return close(fd) == 0;
}

bool create_empty(const std::string& name) { return write_file(name, ""); }

}  // namespace evolvo::sim
