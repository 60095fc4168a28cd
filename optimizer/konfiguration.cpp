#include "optimizer/konfiguration.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/population.h"
#include "base/protokoll.h"
#include "base/system.h"
#include "optimizer/woerter.h"

namespace evolvo {

namespace {

constexpr const char* Problemdatei = "conditio.dat";
constexpr const char* Strategiedatei = "strateg.dat";

// Closes the file it holds whichever way a reading step is left.
struct Datei {
    std::FILE* f;
    explicit Datei(const char* name) : f(std::fopen(name, "r")) {}
    ~Datei() {
        if (f) std::fclose(f);
    }
    Datei(const Datei&) = delete;
    Datei& operator=(const Datei&) = delete;
};

// A refusal ends with status 1, so that a script or a batch system sees
// that the run never began. The console keeps its message; the line on
// standard error says where and what, for a run whose console goes to a log.
[[noreturn]] void verweigere(const std::string& meldung, int pause, const std::string& grund) {
    std::fputs(meldung.c_str(), stdout);
    std::fflush(stdout);
    melde(grund);
    warte(pause);
    verlasse_Lauf(1, grund);
}

std::string Ort(const char* datei, int zeile) {
    return std::string(datei) + ":" + std::to_string(zeile) + ": ";
}

// What stands where a word was expected.
std::string gefunden(bool da, const std::string& wort) {
    return da ? "found " + zitiere(wort) : "found the end of the file";
}

[[noreturn]] void verweigere_Problem(const std::string& meldung, int zeile,
                                     const std::string& grund) {
    verweigere("\aFaulty problem file " + meldung, 5, Ort(Problemdatei, zeile) + grund);
}

// --- problem file ---------------------------------------------------------

void lies_Problemname(Woerterquelle& woerter) {
    std::string wort;
    woerter.naechstes(wort);
    if (woerter.zu_lang() || !setze_Text(Name_of_the_Game, wort))
        verweigere_Problem("at the problem name: longer than 251 characters!\n", woerter.zeile(),
                           "the problem name takes at most 251 characters, found " + zitiere(wort));
    std::printf("Working on \"%s\":\n\n", Name_of_the_Game);
}

int lies_Anzahl(Woerterquelle& woerter) {
    std::string wort;
    int n = 0;
    woerter.naechstes(wort);  // caption before the count
    const bool da = woerter.naechstes(wort);
    const std::string grund = "the parameter count, a whole number from 1 to " +
                              std::to_string(Maxparazahl) + ", expected after the caption, " +
                              gefunden(da, wort);
    if (!da || woerter.zu_lang() || !als_Zahl(wort, n))
        verweigere_Problem("at the parameter count: a whole number expected!\n", woerter.zeile(),
                           grund);
    if (n < 1)
        verweigere_Problem("at the parameter count: at least 1 parameter needed, " +
                               std::to_string(n) + " given!\n",
                           woerter.zeile(), grund);
    if (n > Maxparazahl)
        verweigere_Problem("at the parameter count: at most " + std::to_string(Maxparazahl) +
                               " parameters possible, " + std::to_string(n) + " given!\n",
                           woerter.zeile(), grund);
    return n;
}

// Reversed bounds would pin the parameter to its upper bound for the whole
// run. A start outside the bounds is allowed: the first individual carries
// it as it is.
void pruefe_Grenzen(const Kondition& k, int i, int zeile) {
    if (k.Unten > k.Oben)
        verweigere_Problem(formatiere("at %d. parameter: lower bound of \"%s\" above its upper "
                                      "bound!\n",
                                      i, k.Name),
                           zeile,
                           formatiere("%d. parameter \"%s\": its lower bound %G lies above its "
                                      "upper bound %G",
                                      i, k.Name, k.Unten, k.Oben));
    if (k.Start < k.Unten || k.Start > k.Oben)
        melde(
            formatiere("parameter \"%s\" starts at %G outside its bounds [%G;%G]; only the "
                       "first individual keeps it, the others are clamped",
                       k.Name, k.Start, k.Unten, k.Oben));
}

void lies_Eintrag(Woerterquelle& woerter, int i) {
    const std::string ort = "at " + std::to_string(i) + ". parameter: ";
    const std::string wer = std::to_string(i) + ". parameter";
    const std::string erwartet = ort + "name, start value, lower and upper bound expected!\n";
    std::string name;
    const bool name_da = woerter.naechstes(name);
    if (!name_da)
        verweigere_Problem(erwartet, woerter.zeile(),
                           wer + ": its name expected, found the end of the file");
    const int zeile = woerter.zeile();
    if (woerter.zu_lang() || !setze_Text(Konditionen.Name, name))
        verweigere_Problem(
            ort + "name longer than " + std::to_string(Namensbreite - 1) + " characters!\n", zeile,
            wer + ": the name takes at most " + std::to_string(Namensbreite - 1) +
                " characters, found " + zitiere(name));
    const std::pair<const char*, double*> zahlen[] = {{"start value", &Konditionen.Start},
                                                      {"lower bound", &Konditionen.Unten},
                                                      {"upper bound", &Konditionen.Oben}};
    for (const auto& [was, zahl] : zahlen) {
        std::string wort;
        const bool da = woerter.naechstes(wort);
        if (!da || !als_Zahl(wort, *zahl))
            verweigere_Problem(erwartet, woerter.zeile(),
                               wer + " \"" + Konditionen.Name + "\": its " + was +
                                   " expected as a number, " + gefunden(da, wort));
    }
    pruefe_Grenzen(Konditionen, i, zeile);
    Limits[i] = Konditionen;
    std::printf("%d. parameter: \"%s\" starting at %G in [%G;%G]\n", i, Konditionen.Name,
                Konditionen.Start, Konditionen.Unten, Konditionen.Oben);
}

// --- strategy file --------------------------------------------------------

[[noreturn]] void verweigere_Strategie(const std::string& meldung, int zeile,
                                       const std::string& grund) {
    verweigere(meldung, 5, Ort(Strategiedatei, zeile) + grund);
}

// Each key's own message; the first three say "initialization at", the others
// "initialization file at", and only the "best" message ends without a pause.
[[noreturn]] void verweigere_Eintrag(const std::string& schluessel, int zeile,
                                     const std::string& grund) {
    const std::string ort = Ort(Strategiedatei, zeile) + grund;
    if (schluessel == "simulator_name" || schluessel == "optidelay" ||
        schluessel == "individual_number")
        verweigere("\aFaulty initialization at \"" + schluessel + "\"!\n", 5, ort);
    if (schluessel == "result_file")
        verweigere("\aFaulty initialization file at \"result_file\"! \n", 5, ort);
    verweigere("\aFaulty initialization file at \"" + schluessel + "\"!\n",
               schluessel == "best" ? 0 : 5, ort);
}

// An entry's value as read, with its line, for the checks after the reading.
struct Eintragswert {
    std::string wort;
    int zeile = 0;
};

// One entry: a label that must equal the key, then its value as one word.
Eintragswert lies_Eintrag(Woerterquelle& woerter, const char* schluessel) {
    std::string etikett;
    const bool etikett_da = woerter.naechstes(etikett);
    if (!etikett_da || etikett != schluessel)
        verweigere_Eintrag(schluessel, woerter.zeile(),
                           "the key \"" + std::string(schluessel) + "\" expected, " +
                               gefunden(etikett_da, etikett));
    Eintragswert wert;
    const bool da = woerter.naechstes(wert.wort);
    wert.zeile = woerter.zeile();
    if (!da)
        verweigere_Eintrag(
            schluessel, wert.zeile,
            "\"" + std::string(schluessel) + "\" takes a value, found the end of the file");
    return wert;
}

// A value that does not fit or does not convert is refused with the key's
// message too.
template <std::size_t N>
void lies_Text(Woerterquelle& woerter, const char* schluessel, char (&feld)[N]) {
    const Eintragswert wert = lies_Eintrag(woerter, schluessel);
    if (woerter.zu_lang() || !setze_Text(feld, wert.wort))
        verweigere_Eintrag(schluessel, wert.zeile,
                           "\"" + std::string(schluessel) + "\" takes at most " +
                               std::to_string(N - 1) + " characters, found " + zitiere(wert.wort));
}

const char* Zahlart(int) { return "a whole number"; }
const char* Zahlart(float) { return "a number"; }

template <typename T>
Eintragswert lies_Zahl(Woerterquelle& woerter, const char* schluessel, T& zahl) {
    Eintragswert wert = lies_Eintrag(woerter, schluessel);
    if (woerter.zu_lang() || !als_Zahl(wert.wort, zahl))
        verweigere_Eintrag(schluessel, wert.zeile,
                           "\"" + std::string(schluessel) + "\" takes " + Zahlart(zahl) +
                               ", found " + zitiere(wert.wort));
    return wert;
}

void lies_Kopf(Woerterquelle& woerter) {
    std::string wort;
    bool da = woerter.naechstes(wort);
    if (!da || woerter.zu_lang() || wort != "GAV-0.5")
        verweigere_Strategie(Kopfzeile_fehlerhaft, woerter.zeile(),
                             "the header \"GAV-0.5\" expected, " + gefunden(da, wort));
    da = woerter.naechstes(wort);
    if (da && wort == "maximize" && !woerter.zu_lang())
        groesser = -1;
    else if (da && wort == "minimize" && !woerter.zu_lang())
        groesser = 1;
    else
        verweigere_Strategie(Richtung_fehlerhaft, woerter.zeile(),
                             "\"minimize\" or \"maximize\" expected, " + gefunden(da, wort));
}

// Where "best" stood and what it said, for the check of the parents after
// the clamps.
Eintragswert Elternwert;
int Elternzahl_gelesen = 0;

float lies_Eintraege(Woerterquelle& woerter) {
    float init_var = 0;
    lies_Text(woerter, "simulator_name", Simuname);
    lies_Zahl(woerter, "optidelay", optidelay);
    lies_Zahl(woerter, "individual_number", Indizahl);
    Elternwert = lies_Zahl(woerter, "best", Bestenzahl);
    Elternzahl_gelesen = Bestenzahl;
    lies_Zahl(woerter, "inbreeding", Inzucht);
    lies_Zahl(woerter, "display", anzuzeigen);
    lies_Text(woerter, "result_file", Ergebfile);
    lies_Text(woerter, "history_file", Histofile);
    lies_Text(woerter, "transfer_dir", Transdir);
    lies_Zahl(woerter, "tau0", tau0);
    lies_Zahl(woerter, "tau1", tau1);
    lies_Zahl(woerter, "init_var", init_var);
    lies_Zahl(woerter, "auto_stop", Abbruch);
    return init_var;
}

void begrenze_Populationsgroessen() {
    if (Indizahl > Platzzahl) Indizahl = Platzzahl;
    // The smallest population size has no predecessor; its parents stay as
    // low as they can go and are refused below.
    const int hoechstens = Indizahl > INT_MIN ? Indizahl - 1 : INT_MIN;
    if (Bestenzahl > hoechstens) Bestenzahl = hoechstens;
    // The report cannot list more than the population holds.
    if (anzuzeigen > Platzzahl) anzuzeigen = Platzzahl;
}

void zeige_Strategie() {
    std::printf("No. of individuals: %d\nNo. of parents: %d\n", Indizahl, Bestenzahl);
    std::fputs(Inzucht ? Ohne_Rekombination : Mit_Rekombination, stdout);
}

// Breeding needs a parent to draw from, and a second, different one unless
// inbreeding is allowed; without them the run could never breed.
void pruefe_Elternzahl() {
    if (Bestenzahl >= 2 || (Bestenzahl == 1 && Inzucht != 0)) return;
    // The word converted whole, so it is plain to show.
    const std::string gelesen = "\"best\" " + Elternwert.wort;
    const std::string wie = Elternzahl_gelesen == Bestenzahl
                                ? gelesen
                                : gelesen + " becomes " + std::to_string(Bestenzahl) +
                                      " in a population of " + std::to_string(Indizahl) +
                                      " (\"individual_number\" - 1 at most),";
    verweigere_Strategie(Elternzahl_fehlerhaft, Elternwert.zeile,
                         wie + " with \"inbreeding\" " + std::to_string(Inzucht) +
                             ": breeding needs 2 parents, or 1 with \"inbreeding\" not 0");
}

}  // namespace

void zeige_Banner() {
    setze_Text(Errorfile, "Errors.Msg");
    std::fputs(Banner, stdout);
}

void lies_Problemdatei() {
    Datei datei(Problemdatei);
    if (!datei.f) {
        protokolliere_Fehler(Problemdatei_fehlt);
        verlasse_Lauf(1);
    }
    Woerterquelle woerter(datei.f);
    lies_Problemname(woerter);
    const int n = lies_Anzahl(woerter);
    std::string wort;
    for (int k = 0; k < 4; ++k) woerter.naechstes(wort);  // table headings
    std::fputs("Read boundary conditions:\n", stdout);
    for (int i = 0; i < n; ++i) lies_Eintrag(woerter, i);
    Parazahl = Limitzahl = n;
    std::fputs("====================================\n", stdout);
}

float lies_Strategiedatei() {
    float init_var = 0;
    {
        Datei datei(Strategiedatei);
        if (!datei.f)
            verweigere(Strategiedatei_fehlt, 5,
                       std::string(Strategiedatei) + ": cannot be read: " + std::strerror(errno));
        Woerterquelle woerter(datei.f);
        lies_Kopf(woerter);
        init_var = lies_Eintraege(woerter);
    }
    std::fputs("Read strategy parameters:\n", stdout);
    begrenze_Populationsgroessen();
    zeige_Strategie();
    pruefe_Elternzahl();
    std::fputs("====================================\n\n", stdout);
    return init_var;
}

}  // namespace evolvo
