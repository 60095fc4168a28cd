#include "berichte.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "austausch.h"
#include "population.h"
#include "protokoll.h"
#include "system.h"

namespace evolvo {

namespace {

void schreibe_Ergebnisse(std::FILE* f) {
    std::fprintf(f, "Present results of \"%s\" after %d generations:\n\n", Name_of_the_Game,
                 Generation);
    for (int j = 0; j < Bestenzahl; ++j) {
        const Indi& ind = Individuum[j];
        std::fprintf(f, "Coefficients of the individual no. %d: \n", j);
        std::fputs("=================================================================\n", f);
        std::fprintf(f, "Value: %G\n", ind.Wert);
        std::fputs("Parameter name     /    Value +/- remaining variation range:\n", f);
        for (int k = 0; k < Parazahl; ++k)
            std::fprintf(f, "%23s:     %G  +/-  %G\n", Limits[k].Name, ind.Para[k], ind.Streu[k]);
        std::fputs("\n", f);
    }
    std::fputs("===============================================\n", f);
    std::fputs("End of result printout\n", f);
}

// The file the result is meant for: through a symbolic link to its target,
// so that renaming the new file into place keeps the link.
std::string Zielname() {
    struct stat info;
    if (lstat(Ergebfile, &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* ziel = realpath(Ergebfile, nullptr)) {
            std::string name = ziel;
            std::free(ziel);
            return name;
        }
    }
    return Ergebfile;
}

// A new file gets the permissions that a plain create would have given it.
void setze_uebliche_Rechte(int fd) {
    const mode_t maske = umask(0);
    umask(maske);
    fchmod(fd, 0666 & ~maske);
}

}  // namespace

namespace {

void melde_Ergebnisfehler(const std::string& ziel) {
    melde(formatiere("result file %s couldn't be written: %s", ziel.c_str(), std::strerror(errno)));
}

bool schliesse_geschrieben(std::FILE* f) {
    const bool geschrieben = std::fflush(f) == 0 && !std::ferror(f);
    const int fehler = errno;
    const bool geschlossen = std::fclose(f) == 0;
    if (!geschrieben) errno = fehler;
    return geschrieben && geschlossen;
}

// A device, a pipe or a socket is written in place, as a plain open would;
// replacing it by a renamed file would put a regular file where a device
// was. A pipe without a reader is not waited for.
bool schreibe_an_Ort(const std::string& ziel) {
    const int fd = open(ziel.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        return false;
    }
    schreibe_Ergebnisse(f);
    return schliesse_geschrieben(f);
}

// Only a file written whole replaces the previous result.
bool ersetze_Datei(const std::string& ziel) {
    std::string vorlaeufig = ziel + ".XXXXXX";
    const int fd = mkstemp(&vorlaeufig[0]);
    if (fd < 0) return false;
    setze_uebliche_Rechte(fd);
    std::FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(vorlaeufig.c_str());
        return false;
    }
    schreibe_Ergebnisse(f);
    if (schliesse_geschrieben(f) && std::rename(vorlaeufig.c_str(), ziel.c_str()) == 0) return true;
    const int fehler = errno;
    unlink(vorlaeufig.c_str());
    errno = fehler;
    return false;
}

bool ist_Sonderdatei(const std::string& ziel) {
    struct stat info;
    return stat(ziel.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

}  // namespace

void setze_Grabsteine() {
    const std::string ziel = Zielname();
    const bool geschrieben = ist_Sonderdatei(ziel) ? schreibe_an_Ort(ziel) : ersetze_Datei(ziel);
    if (!geschrieben) melde_Ergebnisfehler(ziel);
}

void schreibe_Historie(const std::string& zeile) {
    if (haenge_an(Histofile, zeile)) return;
    melde(formatiere("history file %s couldn't be written: %s", Histofile, std::strerror(errno)));
    std::printf("\aFile <%s> couldn't be written!!\n", Histofile);
    sende_Stopnachricht();  // the simulator is running and would wait for ever
    warte(5);
    beende(1);
}

namespace {

void zeige_Besten() {
    std::printf("Present %d best individuals:       (sleep time: %d)\n", anzuzeigen, sleeptime);
    for (int j = 0; j < anzuzeigen; ++j) {
        const Indi& ind = Individuum[j];
        std::printf("    %4d: from %4d and %4d,  Value = %G\n", ind.Kennzahl, ind.Mama, ind.Papa,
                    ind.Wert);
    }
    std::fputs("========================================\n", stdout);
}

void halte_neuen_Bestwert_fest() {
    Bestwert = Individuum[0].Wert;
    Bestgeneration = Generation;
    schreibe_Historie(formatiere("Gen = %4d,  Val = %G;    present sleep time %d\n", Generation,
                                 Individuum[0].Wert, sleeptime));
    std::printf("New best values in file '%s'.\n", Ergebfile);
    setze_Grabsteine();
}

}  // namespace

void berichte() {
    zeige_Besten();
    if (ist_besser(Individuum[0].Wert, Bestwert)) halte_neuen_Bestwert_fest();
    if (Bestgeneration != Generation)
        std::printf("Absolute best value %G in %d. generation\n\n", Bestwert, Bestgeneration);
    std::fflush(stdout);
}

}  // namespace evolvo
