#include "woerter.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace evolvo {

bool Woerterquelle::naechstes(std::string& wort) {
    wort.clear();
    zu_lang_ = false;
    int c;
    do c = std::fgetc(datei_);
    while (c != EOF && std::isspace(c));
    if (c == EOF) return false;
    for (; c != EOF && !std::isspace(c); c = std::fgetc(datei_)) {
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

}  // namespace evolvo
