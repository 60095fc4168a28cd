/*
 * Reads a problem file word by word into a ProblemReading and stops at the first fault. Reader
 * goes through name, count, headings and entries in that order, filling the caller's reading as it
 * goes. Words come through take, which watches the limits; a failed check goes to refuse, which
 * records the fault and throws Refused. read_problem catches that, so a caller learns of a fault
 * from the reading, which still holds what was accepted before it.
 */
#include "formats/problem_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "formats/words.h"

namespace evolvo::formats {

namespace {

// Leaves the reading at its first fault.
struct Refused {};

// What stands where a word was expected.
std::string found(bool there, const std::string& word) {
    return there ? "found " + quote(word) : "found the end of the file";
}

// %G keeps six significant digits: the largest double becomes 1.79769E+308, which fits the 32
// bytes with room for a sign.
std::string number_text(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%G", x);
    return text;
}

class Reader {
public:
    Reader(std::FILE* file, ProblemReading& r)
        : words_(file, {longest_problem_line, most_problem_bytes}), r_(r) {}

    void read() {
        read_name();
        read_count();
        std::string word;
        // The end of the file is not checked among the headings; the first entry then reports its
        // missing name. There is a first entry, as read_count lets no count below 1 pass.
        for (int k = 0; k < 4; ++k) take(word);  // table headings
        for (int i = 0; i < r_.count; ++i) read_entry(i);
    }

private:
    // Does not return, so the code after a check may rely on what was checked.
    [[noreturn]] void refuse(ProblemFault fault, int line, const std::string& reason) {
        r_.fault = fault;
        r_.line = line;
        r_.reason = reason;
        throw Refused{};
    }

    // A reading cut short by a limit is refused as such, unless a word under
    // way is too long for any use, which its own check says better.
    bool take(std::string& word) {
        const bool there = words_.next(word);
        if (words_.overrun() == Overrun::line && !(there && words_.too_long()))
            refuse(ProblemFault::line_too_long, words_.overrun_line(),
                   "the line is longer than " + std::to_string(longest_problem_line) + " bytes");
        if (words_.overrun() == Overrun::file && !(there && words_.too_long()))
            refuse(ProblemFault::file_too_long, words_.overrun_line(),
                   "the file is longer than " + std::to_string(most_problem_bytes) +
                       " bytes before its last parameter");
        // False means the end of the file; whether that is a fault is left to the caller.
        return there;
    }

    void read_name() {
        std::string word;
        take(word);
        // A name of 251 bytes passes, one of 252 is refused.
        if (words_.too_long() || word.size() > longest_problem_name)
            refuse(ProblemFault::problem_name_too_long, words_.line(),
                   "the problem name takes at most " + std::to_string(longest_problem_name) +
                       " characters, found " + quote(word));
        r_.problem.name = word;
        r_.name_read = true;
    }

    void read_count() {
        std::string word;
        // Taken whatever it is: in a file without a caption the count itself is swallowed here,
        // and the heading after it is then refused as no number.
        take(word);  // caption before the count
        const bool there = take(word);
        // Built before the checks because the three refusals below share it.
        const std::string reason = "the parameter count, a whole number from 1 to " +
                                   std::to_string(max_parameters) +
                                   ", expected after the caption, " + found(there, word);
        // The number goes straight into the reading: a count of 1001 stays in r_.count although it
        // is refused, so count is fit for use only where count_read is true.
        if (!there || words_.too_long() || !as_number(word, r_.count))
            refuse(ProblemFault::count_no_number, words_.line(), reason);
        if (r_.count < 1) refuse(ProblemFault::count_too_small, words_.line(), reason);
        if (r_.count > max_parameters) refuse(ProblemFault::count_too_large, words_.line(), reason);
        r_.count_read = true;
    }

    void read_entry(int i) {
        // Entries are numbered from 0 in the messages, so the first is the "0. parameter".
        const std::string who = std::to_string(i) + ". parameter";
        // Filled apart from the reading and added at the end, so that the parameter list holds
        // complete entries alone.
        ProblemParameter p;
        if (!take(p.name))
            refuse(ProblemFault::entry_missing, words_.line(),
                   who + ": its name expected, found the end of the file");
        // Kept now because the numbers may stand on later lines, while reversed bounds and a
        // repeated name are reported at the name's line.
        p.line = words_.line();
        if (words_.too_long() || p.name.size() > longest_parameter_name)
            refuse(ProblemFault::parameter_name_too_long, p.line,
                   who + ": the name takes at most " + std::to_string(longest_parameter_name) +
                       " characters, found " + quote(p.name));
        // Stays set while the rest of the entry is checked, so that a refusal names its parameter;
        // cleared once the entry passes.
        r_.fault_name = p.name;
        const std::string whose = who + " \"" + p.name + "\": its ";
        read_number(whose, "start value", p.start, &p.start_text);
        read_number(whose, "lower bound", p.lower, nullptr);
        read_number(whose, "upper bound", p.upper, nullptr);
        // Reversed bounds would pin the parameter to its upper bound for the
        // whole run. A start outside the bounds is allowed.
        if (p.lower > p.upper)
            refuse(ProblemFault::bounds_reversed, p.line,
                   whose + "lower bound " + number_text(p.lower) + " lies above its upper bound " +
                       number_text(p.upper));
        // A simulator takes the values by their names: a second one of a
        // name would never reach it.
        for (std::size_t k = 0; k < r_.problem.parameters.size(); ++k)
            if (r_.problem.parameters[k].name == p.name)
                refuse(ProblemFault::name_twice, p.line,
                       who + " \"" + p.name + "\": the " + std::to_string(k) +
                           ". parameter has that name already");
        // The entry's place here is the number that messages give it, which the search above
        // relies on. With at most 1000 entries that search makes at most 499500 comparisons in
        // all.
        r_.problem.parameters.push_back(p);
        r_.fault_name.clear();
    }

    // nan and infinity would reach every request as they are, and every
    // value computed from them would be nan.
    void read_number(const std::string& whose, const char* what, double& number,
                     std::string* text) {
        std::string word;
        const bool there = take(word);
        // Left in place by a refusal below, as fault_name is, and cleared when the number passes.
        r_.fault_what = what;
        // A missing or overlong word counts as no number without being converted.
        const Finite f = there && !words_.too_long() ? as_finite(word, number) : Finite::no_number;
        const std::string written = quote(word);
        if (f == Finite::no_number)
            refuse(ProblemFault::number_expected, words_.line(),
                   whose + what + " expected as a number, " + found(there, word));
        if (f == Finite::not_finite)
            refuse(ProblemFault::number_not_finite, words_.line(),
                   whose + what + " must be a finite number, found " + written);
        if (f == Finite::overflows)
            refuse(ProblemFault::number_not_finite, words_.line(),
                   whose + what + " must be a finite number, found " + written +
                       ", beyond the largest, " + number_text(std::numeric_limits<double>::max()));
        // Refused instead of being taken as 0: for a word such as 1e-400 the message gives
        // 4.94066E-324, the smallest positive double, as the limit.
        if (f == Finite::underflows)
            refuse(ProblemFault::number_underflows, words_.line(),
                   whose + what + " " + written + " underflows to 0: it lies nearer 0 than " +
                       number_text(std::numeric_limits<double>::denorm_min()) +
                       "; write 0 if 0 is meant");
        r_.fault_what.clear();
        // Copied after the checks, so the text kept is that of an accepted number; the bounds pass
        // null and keep none.
        if (text) *text = word;
    }

    WordSource words_;
    ProblemReading& r_;
};

}  // namespace

// A fault without a line, such as a file that cannot be opened, leaves the number out: "FILE:
// reason" instead of "FILE:7: reason".
std::string ProblemReading::message(const std::string& file) const {
    return file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + reason;
}

ProblemReading read_problem(std::FILE* file) {
    // Declared outside the try block, so that what Reader stored in it outlives the throw.
    ProblemReading r;
    try {
        Reader(file, r).read();
    } catch (const Refused&) {
        // r holds the fault
    }
    return r;
}

ProblemReading read_problem_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        ProblemReading r;
        r.fault = ProblemFault::cannot_open;
        r.open_error = errno;
        r.reason = std::string("cannot be read: ") + std::strerror(errno);
        return r;
    }
    ProblemReading r = read_problem(file);
    // Reached after a refusal too, since read_problem does not let Refused out; read_problem
    // itself leaves the file open for its caller.
    std::fclose(file);
    return r;
}

}  // namespace evolvo::formats
