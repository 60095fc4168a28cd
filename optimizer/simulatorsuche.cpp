/*
 * Tells why a program name could not be run, before anything is started, and gives an empty string
 * when it could. A name is checked as a path or against the entries of the search path, one after
 * another; each check yields a Befund, which is turned into the text handed back. Nothing is kept
 * between calls, so a change of PATH shows at the next one.
 */
#include "optimizer/simulatorsuche.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "formats/words.h"

namespace evolvo {

namespace {

enum class Befund { fehlt, Verzeichnis, nicht_ausfuehrbar, gut };

// stat follows symbolic links, so a link whose target is gone counts as fehlt.
Befund pruefe(const std::string& pfad) {
    struct stat info;
    if (stat(pfad.c_str(), &info) != 0) return Befund::fehlt;
    if (S_ISDIR(info.st_mode)) return Befund::Verzeichnis;
    if (!S_ISREG(info.st_mode) || access(pfad.c_str(), X_OK) != 0) return Befund::nicht_ausfuehrbar;
    return Befund::gut;
}

std::string Suchpfad() {
    if (const char* pfad = std::getenv("PATH")) return pfad;
    const std::size_t laenge = confstr(_CS_PATH, nullptr, 0);
    std::string standard(laenge, '\0');
    if (laenge > 0) confstr(_CS_PATH, &standard[0], laenge);
    // confstr counts the terminating null in its length; left in, it would become part of the last
    // folder's name.
    if (!standard.empty()) standard.pop_back();
    return standard;
}

// The name goes to the console: a byte a terminal acts on is shown, not sent.
std::string Text(Befund b, const std::string& roh) {
    const std::string name = formats::visible(roh);
    switch (b) {
        case Befund::fehlt:
            return name + ": not found";
        case Befund::Verzeichnis:
            return name + ": is a directory";
        case Befund::nicht_ausfuehrbar:
            return name + ": not an executable file";
        case Befund::gut:
            break;
    }
    return "";
}

}  // namespace

std::string Programmfehler(const std::string& name) {
    // Looked up in PATH, an empty name would leave just "folder/" and be reported as a directory.
    if (name.empty()) return Text(Befund::fehlt, name);
    if (name.find('/') != std::string::npos) return Text(pruefe(name), name);
    // The first usable entry wins; when none is, the most telling reason.
    Befund bester = Befund::fehlt;
    const std::string pfad = Suchpfad();
    for (std::size_t anfang = 0;;) {
        const std::size_t ende = pfad.find(':', anfang);
        // At the last entry ende is npos, and substr cuts the oversized length at the string's
        // end. An empty entry means the working directory: "/bin:" gives "/bin", then ".".
        std::string ordner = pfad.substr(anfang, ende - anfang);
        if (ordner.empty()) ordner = ".";
        const Befund b = pruefe(ordner + "/" + name);
        if (b == Befund::gut) return "";
        // A directory replaces only fehlt, while a non-executable file replaces either: directory,
        // non-executable, missing ends as non-executable.
        if (b == Befund::nicht_ausfuehrbar || bester == Befund::fehlt) bester = b;
        if (ende == std::string::npos) break;
        anfang = ende + 1;
    }
    return Text(bester, name + " (looked up in PATH)");
}

std::string Simulatorfehler(const std::string& name) {
    const std::string grund = Programmfehler(name);
    return grund.empty() ? grund : "simulator " + grund;
}

}  // namespace evolvo
