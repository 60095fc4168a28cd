#include "konfiguration.h"

#include <climits>
#include <cstdio>
#include <string>

#include "population.h"
#include "protokoll.h"
#include "system.h"
#include "woerter.h"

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
// that the run never began.
[[noreturn]] void verweigere(const std::string& meldung, int pause) {
    std::fputs(meldung.c_str(), stdout);
    warte(pause);
    beende(1);
}

[[noreturn]] void verweigere_Problem(const std::string& meldung) {
    verweigere("\aFaulty problem file " + meldung, 5);
}

// --- problem file ---------------------------------------------------------

void lies_Problemname(Woerterquelle& woerter) {
    std::string wort;
    woerter.naechstes(wort);
    if (woerter.zu_lang() || !setze_Text(Name_of_the_Game, wort))
        verweigere_Problem("at the problem name: longer than 251 characters!\n");
    std::printf("Working on \"%s\":\n\n", Name_of_the_Game);
}

int lies_Anzahl(Woerterquelle& woerter) {
    std::string wort;
    int n = 0;
    woerter.naechstes(wort);  // caption before the count
    if (!woerter.naechstes(wort) || woerter.zu_lang() || !als_Zahl(wort, n))
        verweigere_Problem("at the parameter count: a whole number expected!\n");
    if (n < 1)
        verweigere_Problem("at the parameter count: at least 1 parameter needed, " +
                           std::to_string(n) + " given!\n");
    if (n > Maxparazahl)
        verweigere_Problem("at the parameter count: at most " + std::to_string(Maxparazahl) +
                           " parameters possible, " + std::to_string(n) + " given!\n");
    return n;
}

// Reversed bounds would pin the parameter to its upper bound for the whole
// run. A start outside the bounds is allowed: the first individual carries
// it as it is.
void pruefe_Grenzen(const Kondition& k, const std::string& ort) {
    if (k.Unten > k.Oben)
        verweigere_Problem(ort + "lower bound of \"" + k.Name + "\" above its upper bound!\n");
    if (k.Start < k.Unten || k.Start > k.Oben)
        melde(
            formatiere("parameter \"%s\" starts at %G outside its bounds [%G;%G]; only the "
                       "first individual keeps it, the others are clamped",
                       k.Name, k.Start, k.Unten, k.Oben));
}

void lies_Eintrag(Woerterquelle& woerter, int i) {
    const std::string ort = "at " + std::to_string(i) + ". parameter: ";
    std::string name, start, unten, oben;
    const bool name_da = woerter.naechstes(name);
    if (name_da && (woerter.zu_lang() || !setze_Text(Konditionen.Name, name)))
        verweigere_Problem(ort + "name longer than " + std::to_string(Namensbreite - 1) +
                           " characters!\n");
    const bool da =
        name_da && woerter.naechstes(start) && woerter.naechstes(unten) && woerter.naechstes(oben);
    if (!da || !als_Zahl(start, Konditionen.Start) || !als_Zahl(unten, Konditionen.Unten) ||
        !als_Zahl(oben, Konditionen.Oben))
        verweigere_Problem(ort + "name, start value, lower and upper bound expected!\n");
    pruefe_Grenzen(Konditionen, ort);
    Limits[i] = Konditionen;
    std::printf("%d. parameter: \"%s\" starting at %G in [%G;%G]\n", i, Konditionen.Name,
                Konditionen.Start, Konditionen.Unten, Konditionen.Oben);
}

// --- strategy file --------------------------------------------------------

[[noreturn]] void verweigere_Strategie(const std::string& meldung) { verweigere(meldung, 5); }

// Each key's own message; the first three say "initialization at", the others
// "initialization file at", and only the "best" message ends without a pause.
[[noreturn]] void verweigere_Eintrag(const std::string& schluessel) {
    if (schluessel == "simulator_name" || schluessel == "optidelay" ||
        schluessel == "individual_number")
        verweigere("\aFaulty initialization at \"" + schluessel + "\"!\n", 5);
    if (schluessel == "result_file")
        verweigere("\aFaulty initialization file at \"result_file\"! \n", 5);
    verweigere("\aFaulty initialization file at \"" + schluessel + "\"!\n",
               schluessel == "best" ? 0 : 5);
}

// One entry: a label that must equal the key, then its value as one word. A
// value that does not fit or does not convert is refused with the same message.
std::string lies_Eintrag(Woerterquelle& woerter, const char* schluessel) {
    std::string etikett, wert;
    const bool da = woerter.naechstes(etikett) && woerter.naechstes(wert) && !woerter.zu_lang();
    if (!da || etikett != schluessel) verweigere_Eintrag(schluessel);
    return wert;
}

template <std::size_t N>
void lies_Text(Woerterquelle& woerter, const char* schluessel, char (&feld)[N]) {
    if (!setze_Text(feld, lies_Eintrag(woerter, schluessel))) verweigere_Eintrag(schluessel);
}

template <typename T>
void lies_Zahl(Woerterquelle& woerter, const char* schluessel, T& zahl) {
    if (!als_Zahl(lies_Eintrag(woerter, schluessel), zahl)) verweigere_Eintrag(schluessel);
}

void lies_Kopf(Woerterquelle& woerter) {
    std::string wort;
    if (!woerter.naechstes(wort) || woerter.zu_lang() || wort != "GAV-0.5")
        verweigere_Strategie(Kopfzeile_fehlerhaft);
    woerter.naechstes(wort);
    if (wort == "maximize" && !woerter.zu_lang())
        groesser = -1;
    else if (wort == "minimize" && !woerter.zu_lang())
        groesser = 1;
    else
        verweigere_Strategie(Richtung_fehlerhaft);
}

float lies_Eintraege(Woerterquelle& woerter) {
    float init_var = 0;
    lies_Text(woerter, "simulator_name", Simuname);
    lies_Zahl(woerter, "optidelay", optidelay);
    lies_Zahl(woerter, "individual_number", Indizahl);
    lies_Zahl(woerter, "best", Bestenzahl);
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
    verweigere_Strategie(Elternzahl_fehlerhaft);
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
        beende(1);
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
        if (!datei.f) verweigere(Strategiedatei_fehlt, 5);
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
