// Lines that outlive the run: appending to the history file and the error log.
#pragma once

#include <string>

namespace evolvo {

// Appends text to a file in a single write; false when it cannot be opened.
bool haenge_an(const char* dateiname, const std::string& text);

// Appends a block to the error log, or to standard error when the log cannot
// be opened, so that the lines are not lost.
void protokolliere_Fehler(const std::string& block);

// Texts formed with a printf format, without a fixed buffer.
std::string formatiere(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace evolvo
