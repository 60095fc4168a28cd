#include "protokoll.h"

#include <cstdarg>
#include <cstdio>

#include "population.h"

namespace evolvo {

std::string formatiere(const char* format, ...) {
    std::va_list args, nochmal;
    va_start(args, format);
    va_copy(nochmal, args);
    const int laenge = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(laenge > 0 ? static_cast<std::size_t>(laenge) : 0, '\0');
    if (laenge > 0) std::vsnprintf(&text[0], text.size() + 1, format, nochmal);
    va_end(nochmal);
    return text;
}

bool haenge_an(const char* dateiname, const std::string& text) {
    std::FILE* f = std::fopen(dateiname, "a");
    if (!f) return false;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return true;
}

void protokolliere_Fehler(const std::string& block) {
    if (!haenge_an(Errorfile, block)) std::fputs(block.c_str(), stderr);
}

}  // namespace evolvo
