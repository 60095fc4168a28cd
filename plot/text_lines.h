// Splitting a file's text into lines, as the readers take it.
#pragma once

#include <string>
#include <vector>

namespace evolvo::plot {

struct TextLine {
    std::string text;  // without the line break and a carriage return before it
    std::size_t offset = 0;
    bool complete = true;  // false for a last line without its line break
};

std::vector<TextLine> text_lines(const std::string& text);

// The text of a file, or false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& text);

// A whole word as a number, nan and inf included.
bool as_number(const std::string& word, double& number);

}  // namespace evolvo::plot
