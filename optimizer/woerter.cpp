/*
 * Splits an open file into words, converts whole words to numbers and prepares text for messages.
 * Every character comes through lies_Zeichen, which keeps the line count, and the als_Zahl
 * overloads write their result only on success. The file is neither opened nor closed here.
 */
#include "optimizer/woerter.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace evolvo {

int Woerterquelle::lies_Zeichen() {
    const int c = std::fgetc(datei_);
    if (c == EOF) return c;
    if (letztes_ == '\n') ++naechste_zeile_;
    letztes_ = c;
    return c;
}

bool Woerterquelle::naechstes(std::string& wort) {
    wort.clear();
    zu_lang_ = false;
    int c;
    do c = lies_Zeichen();
    while (c != EOF && std::isspace(c));
    zeile_ = naechste_zeile_;
    if (c == EOF) return false;
    for (; c != EOF && !std::isspace(c); c = lies_Zeichen()) {
        if (wort.size() < Hoechstlaenge)
            wort.push_back(static_cast<char>(c));
        else
            zu_lang_ = true;
    }
    return true;
}

bool als_Zahl(const std::string& wort, int& zahl) {
    if (wort.empty()) return false;
    char* ende = nullptr;
    errno = 0;
    const long wert = std::strtol(wort.c_str(), &ende, 10);
    // The ERANGE test matters where long is no wider than int, the INT_MIN and INT_MAX tests where
    // it is wider. For "12x" ende stops at the x, short of the word's end, so the word is refused.
    if (ende != wort.c_str() + wort.size() || errno == ERANGE || wert < INT_MIN || wert > INT_MAX)
        return false;
    zahl = static_cast<int>(wert);
    return true;
}

namespace {

// Out-of-range magnitudes become infinity or zero, as a formatted read would
// make them; only words that are not numbers are refused.
template <typename T>
bool als_Gleitzahl(const std::string& wort, T& zahl, T (*wandle)(const char*, char**)) {
    if (wort.empty()) return false;
    char* ende = nullptr;
    const T wert = wandle(wort.c_str(), &ende);
    if (ende != wort.c_str() + wort.size()) return false;
    zahl = wert;
    return true;
}

}  // namespace

bool als_Zahl(const std::string& wort, double& zahl) {
    return als_Gleitzahl(wort, zahl, std::strtod);
}

bool als_Zahl(const std::string& wort, float& zahl) {
    return als_Gleitzahl(wort, zahl, std::strtof);
}

std::string sichtbar(const std::string& text) {
    std::string aus;
    for (const char z : text) {
        // Where char is signed, byte 0xe4 would be negative and print as ffffffe4 instead of e4.
        const auto c = static_cast<unsigned char>(z);
        if (c < 0x20 || c >= 0x7f) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            aus += hex;
        } else {
            aus.push_back(z);
        }
    }
    return aus;
}

std::string zitiere(const std::string& wort) {
    constexpr std::size_t Hoechstens = 60;
    // The cut comes before the escaping, so 60 unprintable bytes still give 240 characters between
    // the quotes.
    std::string text = "\"" + sichtbar(wort.substr(0, Hoechstens)) + "\"";
    if (wort.size() > Hoechstens) text += "...";
    return text;
}

}  // namespace evolvo
