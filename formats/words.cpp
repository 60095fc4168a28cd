/*
 * Splits a bounded character stream into words, converts whole words into numbers and prepares
 * text for messages. read_char counts each character against the limits and turns a limit passed
 * into an end of input, so next needs only one test for both. as_finite builds on the double form
 * of as_number and uses errno to tell numbers out of range from infinities written as such.
 */
#include "formats/words.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace evolvo::formats {

int WordSource::read_char() {
    // A read cut short by a signal ends the input as its end does: a stream
    // would read on and wait again.
    if (overrun_ != Overrun::none || std::feof(file_) || std::ferror(file_)) return EOF;
    const int c = std::fgetc(file_);
    if (c == EOF) return c;
    // Counted before it is handed out, so the character that passes a limit is dropped, and
    // overrun_ keeps every later call at EOF.
    count_.take(static_cast<char>(c));
    overrun_ = count_.overrun();
    if (overrun_ == Overrun::none) return c;
    overrun_line_ = static_cast<int>(count_.line());
    return EOF;
}

bool WordSource::next(std::string& word) {
    word.clear();
    too_long_ = false;
    int c;
    do c = read_char();
    while (c != EOF && std::isspace(c));
    // Taken before the word is read on, because the white space that ends a word is consumed too
    // and may be a newline.
    line_ = static_cast<int>(count_.line());
    if (c == EOF) return false;
    for (; c != EOF && !std::isspace(c); c = read_char()) {
        if (word.size() < longest_word)
            word.push_back(static_cast<char>(c));
        else
            too_long_ = true;
    }
    return true;
}

bool as_number(const std::string& word, int& number) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    // 3000000000 fits a 64-bit long but not an int, hence the second pair of bounds.
    if (end != word.c_str() + word.size() || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    number = static_cast<int>(value);
    return true;
}

namespace {

template <typename T>
bool as_floating(const std::string& word, T& number, T (*convert)(const char*, char**)) {
    if (word.empty()) return false;
    char* end = nullptr;
    const T value = convert(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return false;
    number = value;
    return true;
}

}  // namespace

bool as_number(const std::string& word, double& number) {
    return as_floating(word, number, std::strtod);
}

bool as_number(const std::string& word, float& number) {
    return as_floating(word, number, std::strtof);
}

// A subnormal number is held, with fewer digits: only a number that becomes
// 0 on the way in has underflowed.
Finite as_finite(const std::string& word, double& number) {
    errno = 0;
    double value = 0;
    if (!as_number(word, value)) return Finite::no_number;
    const bool out_of_range = errno == ERANGE;
    // "inf" sets no range error and is not_finite; "1e999" sets ERANGE and goes on to overflows.
    if (std::isnan(value) || (std::isinf(value) && !out_of_range)) return Finite::not_finite;
    if (std::isinf(value)) return Finite::overflows;
    if (out_of_range && value == 0) return Finite::underflows;
    number = value;
    return Finite::number;
}

std::string visible(const std::string& text) {
    std::string shown;
    for (const char z : text) {
        const auto c = static_cast<unsigned char>(z);
        if (c < 0x20 || c >= 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        } else {
            shown.push_back(z);
        }
    }
    return shown;
}

std::string quote(const std::string& word) {
    constexpr std::size_t most = 60;
    // Cut before visible, so no \xNN is split; 60 bytes may become 240.
    std::string text = "\"" + visible(word.substr(0, most)) + "\"";
    if (word.size() > most) text += "...";
    return text;
}

}  // namespace evolvo::formats
