#include "berichte.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

void setze_Grabsteine() {
    const std::string ziel = Zielname();
    std::string vorlaeufig = ziel + ".XXXXXX";
    const int fd = mkstemp(&vorlaeufig[0]);
    if (fd < 0) return;
    setze_uebliche_Rechte(fd);
    std::FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(vorlaeufig.c_str());
        return;
    }
    schreibe_Ergebnisse(f);
    const bool geschrieben = !std::ferror(f);
    // Only a file written whole replaces the previous result.
    if (std::fclose(f) != 0 || !geschrieben || std::rename(vorlaeufig.c_str(), ziel.c_str()) != 0)
        unlink(vorlaeufig.c_str());
}

void schreibe_Historie(const std::string& zeile) {
    if (haenge_an(Histofile, zeile)) return;
    std::printf("\aFile <%s> couldn't be written!!\n", Histofile);
    sende_Stopnachricht();  // the simulator is running and would wait for ever
    warte(5);
    beende(0);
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
