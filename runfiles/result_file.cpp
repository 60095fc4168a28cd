/*
 * Reads the text of a result file into blocks, keeping values and parameters as the words that
 * were written. In one pass a heading opens a block, and the lines after it go to that latest
 * block until the next heading. Lines of no known form are passed over, so the parse reports no
 * failure; finite_value makes a number of a block's word only when asked.
 */
#include "runfiles/result_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace evolvo::runfiles {

namespace {

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::string first_word(const std::string& s) {
    std::istringstream in(s);
    std::string word;
    in >> word;
    return word;
}

bool known(const ResultBlock& b, const std::string& name) {
    for (const ResultParameter& p : b.parameters)
        if (p.name == name) return true;
    return false;
}

// A parameter line is "%23s:     %G  +/-  %G": the name right-aligned before
// the last colon ahead of the value, which is the first word after it.
void read_parameter(const std::string& line, int number, ResultBlock& b) {
    const std::size_t plus = line.find("+/-");
    // With no "+/-" in the line this searches the whole of it, and the test below then drops the
    // line. The last colon counts, so "a:b:  1  +/-  2" gives the name "a:b".
    const std::size_t colon = line.rfind(':', plus);
    if (plus == std::string::npos || colon == std::string::npos) return;
    ResultParameter p{trimmed(line.substr(0, colon)), first_word(line.substr(colon + 1)), number};
    if (!p.value.empty() && !known(b, p.name)) b.parameters.push_back(p);
}

}  // namespace

ResultFile parse_result_file(const std::string& text) {
    ResultFile f;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // rfind from position 0 can match only at the start of the line, so this is a prefix test.
        if (line.rfind(result_block_heading, 0) == 0) {
            f.blocks.push_back({number, "", {}});
        } else if (f.blocks.empty()) {
            continue;
        } else if (line.rfind("Value:", 0) == 0) {
            if (f.blocks.back().value.empty()) f.blocks.back().value = first_word(line.substr(6));
        } else {
            read_parameter(line, number, f.blocks.back());
        }
    }
    return f;
}

bool finite_value(const ResultBlock& block, double& value) {
    if (block.value.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by an
    // earlier call would refuse a good value.
    errno = 0;
    value = std::strtod(block.value.c_str(), &end);
    return *end == '\0' && errno != ERANGE && std::isfinite(value);
}

}  // namespace evolvo::runfiles
