// Reading a text file as a stream of white-space-separated words, as the
// configuration files of a run are read, and the conversions of a whole word
// into a number.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "formats/read_bounds.h"

namespace evolvo::formats {

class WordSource {
public:
    explicit WordSource(std::FILE* file, ReadLimits limits = {}) : file_(file), count_(limits) {}
    // The next word, or false at the end of the input. A word longer than
    // longest_word is cut there and marked with too_long; the rest of it is
    // skipped, so a huge word costs no memory. A line or a file past its
    // limit ends the input there, and overrun says so; a word under way is
    // handed out as far as it came.
    bool next(std::string& word);
    bool too_long() const { return too_long_; }
    // The line, counted from 1, on which the last word began; after the end
    // of the input, the file's last line, so that a refusal can point there.
    int line() const { return line_; }
    Overrun overrun() const { return overrun_; }
    // The line that ran past its limit, or on which the file did.
    int overrun_line() const { return overrun_line_; }

    static constexpr std::size_t longest_word = 4096;

private:
    int read_char();

    std::FILE* file_;
    BoundedCount count_;  // of the characters read
    bool too_long_ = false;
    int line_ = 1;
    Overrun overrun_ = Overrun::none;
    int overrun_line_ = 0;
};

// Each succeeds only when the whole word is one number of its type. Out-of-
// range magnitudes become infinity or zero, as a formatted read makes them.
bool as_number(const std::string& word, int& number);
bool as_number(const std::string& word, float& number);
bool as_number(const std::string& word, double& number);

// What a word is as a finite double.
enum class Finite {
    number,      // a number the type holds
    no_number,   // not one number
    not_finite,  // nan or infinity as written
    overflows,   // a number beyond the largest one
    underflows,  // a number other than 0, nearer 0 than the smallest one
};
Finite as_finite(const std::string& word, double& number);

// A word as a message quotes it: in double quotes, bytes that a terminal
// would act on written as \xNN, and a long word cut after 60 bytes.
std::string quote(const std::string& word);

// A text as a message shows it whole: bytes that a terminal would act on
// (ESC, BEL, any byte below 0x20 or from 0x7f) written as \xNN.
std::string visible(const std::string& text);

}  // namespace evolvo::formats
