// Lines that outlive the run: appending to the history file and the error log.
// German–English: Protokoll = log; schreibe_ganz = write whole; haenge_an = append; melde = tell.
#pragma once

#include <string>

namespace evolvo {

// Writes the whole text to the descriptor: a write cut short by a signal or
// by a full device is followed by another, which then names the reason.
// False (errno set; ENOSPC for a write that wrote nothing) when it failed.
bool schreibe_ganz(int fd, const std::string& text);

// Appends text to a file in one piece: every write and the close are checked,
// and a text that did not reach the file whole is cut off again, so that the
// file only ever holds whole lines. False (errno set) when it failed.
bool haenge_an(const char* dateiname, const std::string& text);

// Appends a block to the error log fehlerdatei. Every line also goes to
// standard error, led by "evolvo: ", so that a failure shows at once; when
// the log cannot be written, a last line there says so.
void protokolliere_Fehler(const char* fehlerdatei, const std::string& block);

// A line for standard error, led by "evolvo: ".
void melde(const std::string& zeile);

// Texts formed with a printf format, without a fixed buffer.
std::string formatiere(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace evolvo
