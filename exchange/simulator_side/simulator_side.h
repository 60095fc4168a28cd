// The simulator's side of the transfer files. evolvo writes a request
// (<prefix>o2s.dat, announced by <prefix>o2s.msg); the simulator removes the
// notice, reads the request and hands back an answer (<prefix>s2o.dat,
// closed, then announced by <prefix>s2o.msg). A request with no parameters is
// the stop message and gets no answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace evolvo::sim {

inline constexpr char request_file[] = "o2s.dat";
inline constexpr char request_notice[] = "o2s.msg";
inline constexpr char answer_file[] = "s2o.dat";
inline constexpr char answer_notice[] = "s2o.msg";

// One parameter line: the name, and the value and step size as written.
struct Parameter {
    std::string name;
    std::string value_text, step_text;
    double value = 0, step = 0;
};

struct Request {
    int count = 0;  // parameters announced; 0 is the stop message
    std::vector<Parameter> parameters;
    long kennzahl = 0, mama = 0, papa = 0, alter = 0;
    bool is_stop() const { return count == 0; }
};

// The request in a text as evolvo writes it; nothing when the text is cut
// short or a number does not convert.
std::optional<Request> parse_request(const std::string& text);

// Removes <prefix>o2s.msg; false when there was none.
bool take_notice(const std::string& prefix);
// Reads <prefix>o2s.dat; nothing when it is missing or not a request.
std::optional<Request> read_request(const std::string& prefix);

// An answer as written, item by item, so that a caller may also write what a
// faulty simulator would (another count, a word for the value).
struct Answer {
    std::string kennzahl;
    std::vector<Parameter> parameters;  // the texts are written
    std::string mama = "0", papa = "0", alter = "0";
    std::string wert;
    int count = -1;  // announced count; -1 announces the lines there are
};

// A number written so that it reads back exactly: "%.17g".
std::string number_text(double x);

// The usual answer: the request's own numbers and the given value.
Answer echo(const Request& request, double wert);

// The answer's lines, each ending in a newline.
std::vector<std::string> answer_lines(const Answer& answer);
std::string answer_text(const Answer& answer);

// Writes <prefix>s2o.dat whole and closes it, then creates <prefix>s2o.msg.
// False (with errno set) when either cannot be written.
bool deliver_answer(const std::string& prefix, const std::string& text);

// Whole-file access through plain system calls, so that a simulator built on
// them costs no more than the operations the hand-over needs.
bool read_file(const std::string& name, std::string& content);
bool write_file(const std::string& name, const std::string& content);
bool create_empty(const std::string& name);

}  // namespace evolvo::sim
