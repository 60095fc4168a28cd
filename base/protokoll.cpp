/*
 * Forms message texts and carries them to files and standard error. An error block is told line by
 * line on standard error first, then appended to its log, so it shows even if the log fails.
 * Appending writes until every byte is out and shortens a regular file again after a failed write.
 * Failures come back as false with the reason in errno.
 */
#include "base/protokoll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace evolvo {

std::string formatiere(const char* format, ...) {
    std::va_list args, nochmal;
    va_start(args, format);
    // The first vsnprintf uses up args, so the second pass for a long text needs its own copy.
    va_copy(nochmal, args);
    // Most texts are short: formatted once, into the stack.
    char puffer[256];
    const int laenge = std::vsnprintf(puffer, sizeof puffer, format, args);
    va_end(args);
    std::string text;
    // The length leaves out the terminator: 255 characters still fit, 256 take the second pass.
    if (laenge > 0 && static_cast<std::size_t>(laenge) < sizeof puffer) {
        text.assign(puffer, static_cast<std::size_t>(laenge));
    } else if (laenge > 0) {
        text.assign(static_cast<std::size_t>(laenge), '\0');
        std::vsnprintf(&text[0], text.size() + 1, format, nochmal);
    }
    va_end(nochmal);
    return text;
}

bool schreibe_ganz(int fd, const std::string& text) {
    std::size_t geschrieben = 0;
    while (geschrieben < text.size()) {
        const ssize_t n = write(fd, text.data() + geschrieben, text.size() - geschrieben);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    return true;
}

bool haenge_an(const char* dateiname, const std::string& text) {
    const int fd = open(dateiname, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat vorher;
    const bool laenge_bekannt = fstat(fd, &vorher) == 0 && S_ISREG(vorher.st_mode);
    bool ganz = schreibe_ganz(fd, text);
    if (!ganz && laenge_bekannt) {
        // ftruncate may overwrite errno, and the caller reports the write's reason.
        const int fehler = errno;
        // A cut line would later have the next one spliced onto it.
        if (ftruncate(fd, vorher.st_size) != 0) {
        }
        errno = fehler;
    }
    if (close(fd) != 0 && ganz) ganz = false;
    return ganz;
}

void melde(const std::string& zeile) { std::fprintf(stderr, "evolvo: %s\n", zeile.c_str()); }

void protokolliere_Fehler(const char* fehlerdatei, const std::string& block) {
    std::size_t anfang = 0;
    while (anfang < block.size()) {
        // A block "a\n\nb" tells two lines, a and b: empty ones are skipped, and the last needs no
        // newline.
        std::size_t ende = block.find('\n', anfang);
        if (ende == std::string::npos) ende = block.size();
        if (ende > anfang) melde(block.substr(anfang, ende - anfang));
        anfang = ende + 1;
    }
    if (!haenge_an(fehlerdatei, block))
        melde(formatiere("%s couldn't be written: %s", fehlerdatei, std::strerror(errno)));
}

}  // namespace evolvo
