#include "optimizer/berichte.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/population.h"
#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/austausch.h"
#include "optimizer/optionen.h"

namespace evolvo {

namespace {

void schreibe_Ergebnisse(std::FILE* f, const Laufzustand& zustand) {
    std::fprintf(f, "Present results of \"%s\" after %d generations:\n\n", zustand.Name_of_the_Game,
                 zustand.Generation);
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
std::string Zielname(const char* Ergebfile) {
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
bool schreibe_an_Ort(const std::string& ziel, const Laufzustand& zustand) {
    const int fd = open(ziel.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        return false;
    }
    schreibe_Ergebnisse(f, zustand);
    return schliesse_geschrieben(f);
}

// Only a file written whole replaces the previous result.
bool ersetze_Datei(const std::string& ziel, const Laufzustand& zustand) {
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
    schreibe_Ergebnisse(f, zustand);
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

void setze_Grabsteine(const Laufzustand& zustand) {
    const std::string ziel = Zielname(zustand.Ergebfile);
    const bool geschrieben =
        ist_Sonderdatei(ziel) ? schreibe_an_Ort(ziel, zustand) : ersetze_Datei(ziel, zustand);
    if (!geschrieben) melde_Ergebnisfehler(ziel);
}

void schreibe_Historie(const Laufzustand& zustand, const std::string& zeile) {
    const char* Histofile = zustand.Histofile;
    if (haenge_an(Histofile, zeile)) return;
    melde(formatiere("history file %s couldn't be written: %s", Histofile, std::strerror(errno)));
    std::printf("\aFile <%s> couldn't be written!!\n", Histofile);
    sende_Stopnachricht(zustand);  // the simulator is running and would wait for ever
    warte(5);
    verlasse_Lauf(1);
}

namespace {

void zeige_Besten(const Laufzustand& zustand) {
    std::printf("Present %d best individuals:       (sleep time: %d)\n", zustand.anzuzeigen,
                zustand.sleeptime);
    for (int j = 0; j < zustand.anzuzeigen; ++j) {
        const Indi& ind = Individuum[j];
        std::printf("    %4d: from %4d and %4d,  Value = %G\n", ind.Kennzahl, ind.Mama, ind.Papa,
                    ind.Wert);
    }
    std::fputs("========================================\n", stdout);
}

// With --tol-fun or --tol-rel a new best counts for "auto_stop" only when
// it beats the best by more than max(F, R |best|); it is recorded all the
// same. A best that is no finite number is beaten by any.
bool mit_Toleranz() {
    const Einstellungen& e = einstellungen();
    return e.Toleranz_absolut > 0 || e.Toleranz_relativ > 0;
}

bool zaehlt_fuer_Abbruch(double neu, double alt, int groesser) {
    const Einstellungen& e = einstellungen();
    if (!mit_Toleranz()) return true;
    if (!std::isfinite(alt)) return true;
    const double gewinn = groesser * (alt - neu);
    return gewinn > std::max(e.Toleranz_absolut, e.Toleranz_relativ * std::fabs(alt));
}

int Generation_des_Bestwerts(const Laufzustand& zustand) {
    const int still = zustand.stille_Bestgeneration;
    if (mit_Toleranz() && still > zustand.Bestgeneration && still <= zustand.Generation &&
        zustand.stiller_Bestwert == zustand.Bestwert)
        return still;
    return zustand.Bestgeneration;
}

void halte_neuen_Bestwert_fest(Laufzustand& zustand) {
    if (zaehlt_fuer_Abbruch(Individuum[0].Wert, zustand.Bestwert, zustand.groesser)) {
        zustand.Bestgeneration = zustand.Generation;
    } else {
        zustand.stiller_Bestwert = Individuum[0].Wert;
        zustand.stille_Bestgeneration = zustand.Generation;
    }
    zustand.Bestwert = Individuum[0].Wert;
    schreibe_Historie(
        zustand, formatiere("Gen = %4d,  Val = %G;    present sleep time %d\n", zustand.Generation,
                            Individuum[0].Wert, zustand.sleeptime));
    std::printf("New best values in file '%s'.\n", zustand.Ergebfile);
    setze_Grabsteine(zustand);
}

}  // namespace

void berichte(Laufzustand& zustand) {
    zeige_Besten(zustand);
    if (ist_besser(Individuum[0].Wert, zustand.Bestwert, zustand.groesser))
        halte_neuen_Bestwert_fest(zustand);
    const int gefunden = Generation_des_Bestwerts(zustand);
    if (gefunden != zustand.Generation)
        std::printf("Absolute best value %G in %d. generation\n\n", zustand.Bestwert, gefunden);
    std::fflush(stdout);
}

}  // namespace evolvo
