// Reading a configuration file as a stream of white-space-separated words,
// and the conversions of a whole word into a number.
#pragma once

#include <cstdio>
#include <string>

namespace evolvo {

class Woerterquelle {
public:
    explicit Woerterquelle(std::FILE* datei) : datei_(datei) {}
    // The next word, or false at the end of the input. A word longer than
    // Hoechstlaenge is cut there and marked with zu_lang; the rest of it is
    // skipped, so a huge word costs no memory.
    bool naechstes(std::string& wort);
    bool zu_lang() const { return zu_lang_; }
    // The line, counted from 1, on which the last word began; after the end
    // of the input, the file's last line, so that a refusal can point there.
    int zeile() const { return zeile_; }

    static constexpr std::size_t Hoechstlaenge = 4096;

private:
    int lies_Zeichen();

    std::FILE* datei_;
    bool zu_lang_ = false;
    int zeile_ = 1;
    int naechste_zeile_ = 1;  // the line of the next character
    int letztes_ = EOF;       // the last character read
};

// Each succeeds only when the whole word is one number of its type.
bool als_Zahl(const std::string& wort, int& zahl);
bool als_Zahl(const std::string& wort, float& zahl);
bool als_Zahl(const std::string& wort, double& zahl);

// A word as a message quotes it: in double quotes, bytes that a terminal
// would act on written as \xNN, and a long word cut after 60 bytes.
std::string zitiere(const std::string& wort);

// A text as a message shows it whole: bytes that a terminal would act on
// (ESC, BEL, any byte below 0x20 or from 0x7f) written as \xNN.
std::string sichtbar(const std::string& text);

}  // namespace evolvo
