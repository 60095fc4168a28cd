/*
 * Splits a text into lines with their byte offsets, reads a file into a string and converts a word
 * to a number, each without shared state.
 */
#include "plot/text_lines.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace evolvo::plot {

std::vector<TextLine> text_lines(const std::string& text) {
    std::vector<TextLine> lines;
    // "a\r\nb" gives "a" at offset 0 and an incomplete "b" at offset 3. An empty text gives no
    // line, and a final line break starts no further one.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        TextLine line;
        line.offset = start;
        line.complete = end != std::string::npos;
        line.text = text.substr(start, (line.complete ? end : text.size()) - start);
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        lines.push_back(line);
        start = line.complete ? end + 1 : text.size();
    }
    return lines;
}

bool read_whole_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    // For an empty file this sets the failure bit of all, not of in, so the result is still true.
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

bool as_number(const std::string& word, double& number) {
    if (word.empty()) return false;
    char* end = nullptr;
    // "1.5x" is refused because strtod stops at the x, but number holds 1.5 by then.
    number = std::strtod(word.c_str(), &end);
    return *end == '\0';
}

}  // namespace evolvo::plot
