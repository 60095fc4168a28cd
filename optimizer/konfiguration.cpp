#include "optimizer/konfiguration.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/population.h"
#include "base/protokoll.h"
#include "base/system.h"
#include "formats/problem_file.h"
#include "formats/read_bounds.h"
#include "formats/words.h"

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
    return da ? "found " + formats::quote(wort) : "found the end of the file";
}

// --- problem file ---------------------------------------------------------

static_assert(formats::max_parameters == Maxparazahl);
static_assert(formats::longest_parameter_name == Namensbreite - 1);
static_assert(formats::longest_problem_name == sizeof Laufzustand::Name_of_the_Game - 1);

// The console's words for each refusal of the shared reader; its reason goes
// to standard error.
std::string Problemmeldung(const formats::ProblemReading& r) {
    using F = formats::ProblemFault;
    const std::string i = std::to_string(r.problem.parameters.size());
    const std::string bei = "at " + i + ". parameter: ";
    const std::string name = "\"" + r.fault_name + "\"";
    switch (r.fault) {
        case F::problem_name_too_long:
            return "at the problem name: longer than 251 characters!\n";
        case F::count_no_number:
            return "at the parameter count: a whole number expected!\n";
        case F::count_too_small:
            return "at the parameter count: at least 1 parameter needed, " +
                   std::to_string(r.count) + " given!\n";
        case F::count_too_large:
            return "at the parameter count: at most " + std::to_string(Maxparazahl) +
                   " parameters possible, " + std::to_string(r.count) + " given!\n";
        case F::parameter_name_too_long:
            return bei + "name longer than " + std::to_string(Namensbreite - 1) + " characters!\n";
        case F::number_not_finite:
            return bei + r.fault_what + " of " + name + " is not a finite number!\n";
        case F::number_underflows:
            return bei + r.fault_what + " of " + name + " underflows to 0!\n";
        case F::bounds_reversed:
            return bei + "lower bound of " + name + " above its upper bound!\n";
        case F::name_twice:
            return bei + "name " + name + " given twice!\n";
        case F::line_too_long:
            return "at line " + std::to_string(r.line) + ": longer than " +
                   std::to_string(formats::longest_problem_line) + " bytes!\n";
        case F::file_too_long:
            return "at line " + std::to_string(r.line) + ": longer than " +
                   std::to_string(formats::most_problem_bytes) + " bytes in all!\n";
        default:
            return bei + "name, start value, lower and upper bound expected!\n";
    }
}

// A start outside the bounds is allowed: the first individual carries it as
// it is.
void warne_vor_Start(const Kondition& k) {
    if (k.Start < k.Unten || k.Start > k.Oben)
        melde(
            formatiere("parameter \"%s\" starts at %G outside its bounds [%G;%G]; only the "
                       "first individual keeps it, the others are clamped",
                       k.Name, k.Start, k.Unten, k.Oben));
}

// The echo of what was read, as far as it was read: a refused file ends it
// with its message.
void zeige_Problem(const formats::ProblemReading& r, Laufzustand& zustand) {
    if (!r.name_read) return;
    setze_Text(zustand.Name_of_the_Game, r.problem.name);
    std::printf("Working on \"%s\":\n\n", zustand.Name_of_the_Game);
    if (!r.count_read) return;
    std::fputs("Read boundary conditions:\n", stdout);
    // Each definition is formed here before it goes into Limits.
    Kondition Konditionen{};
    for (std::size_t i = 0; i < r.problem.parameters.size(); ++i) {
        const formats::ProblemParameter& p = r.problem.parameters[i];
        setze_Text(Konditionen.Name, p.name);
        Konditionen.Start = p.start;
        Konditionen.Unten = p.lower;
        Konditionen.Oben = p.upper;
        warne_vor_Start(Konditionen);
        Limits[i] = Konditionen;
        std::printf("%d. parameter: \"%s\" starting at %G in [%G;%G]\n", static_cast<int>(i),
                    Konditionen.Name, Konditionen.Start, Konditionen.Unten, Konditionen.Oben);
    }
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

// The next word within the file's bounds; a reading cut short at a bound is
// refused with the message of what was being read (meldung, schluessel),
// since an endless stream or a runaway word must not hold the run.
bool nimm(formats::WordSource& woerter, std::string& wort, const std::string& meldung,
          const char* schluessel = nullptr) {
    const bool da = woerter.next(wort);
    if (woerter.overrun() == formats::Overrun::none) return da;
    const formats::ReadLimits& grenzen = formats::strategy_file_limits;
    const std::string grund =
        woerter.overrun() == formats::Overrun::line
            ? "the line is longer than " + std::to_string(grenzen.longest_line) + " bytes"
            : "the file is longer than " + std::to_string(grenzen.most_bytes) +
                  " bytes before its last entry";
    if (schluessel) verweigere_Eintrag(schluessel, woerter.overrun_line(), grund);
    verweigere_Strategie(meldung, woerter.overrun_line(), grund);
}

// An entry's value as read, with its line, for the checks after the reading.
struct Eintragswert {
    std::string wort;
    int zeile = 0;
};

// One entry: a label that must equal the key, then its value as one word.
Eintragswert lies_Eintrag(formats::WordSource& woerter, const char* schluessel) {
    std::string etikett;
    const bool etikett_da = nimm(woerter, etikett, "", schluessel);
    if (!etikett_da || etikett != schluessel)
        verweigere_Eintrag(schluessel, woerter.line(),
                           "the key \"" + std::string(schluessel) + "\" expected, " +
                               gefunden(etikett_da, etikett));
    Eintragswert wert;
    const bool da = nimm(woerter, wert.wort, "", schluessel);
    wert.zeile = woerter.line();
    if (!da)
        verweigere_Eintrag(
            schluessel, wert.zeile,
            "\"" + std::string(schluessel) + "\" takes a value, found the end of the file");
    return wert;
}

// A value that does not fit or does not convert is refused with the key's
// message too.
template <std::size_t N>
void lies_Text(formats::WordSource& woerter, const char* schluessel, char (&feld)[N]) {
    const Eintragswert wert = lies_Eintrag(woerter, schluessel);
    if (woerter.too_long() || !setze_Text(feld, wert.wort))
        verweigere_Eintrag(schluessel, wert.zeile,
                           "\"" + std::string(schluessel) + "\" takes at most " +
                               std::to_string(N - 1) + " characters, found " +
                               formats::quote(wert.wort));
}

const char* Zahlart(int) { return "a whole number"; }
const char* Zahlart(float) { return "a number"; }

template <typename T>
Eintragswert lies_Zahl(formats::WordSource& woerter, const char* schluessel, T& zahl) {
    Eintragswert wert = lies_Eintrag(woerter, schluessel);
    if (woerter.too_long() || !formats::as_number(wert.wort, zahl))
        verweigere_Eintrag(schluessel, wert.zeile,
                           "\"" + std::string(schluessel) + "\" takes " + Zahlart(zahl) +
                               ", found " + formats::quote(wert.wort));
    return wert;
}

void lies_Kopf(formats::WordSource& woerter, Laufzustand& zustand) {
    std::string wort;
    bool da = nimm(woerter, wort, Kopfzeile_fehlerhaft);
    if (!da || woerter.too_long() || wort != "GAV-0.5")
        verweigere_Strategie(Kopfzeile_fehlerhaft, woerter.line(),
                             "the header \"GAV-0.5\" expected, " + gefunden(da, wort));
    da = nimm(woerter, wort, Richtung_fehlerhaft);
    if (da && wort == "maximize" && !woerter.too_long())
        zustand.groesser = -1;
    else if (da && wort == "minimize" && !woerter.too_long())
        zustand.groesser = 1;
    else
        verweigere_Strategie(Richtung_fehlerhaft, woerter.line(),
                             "\"minimize\" or \"maximize\" expected, " + gefunden(da, wort));
}

// Where "best" stood and what it said, for the check of the parents after
// the clamps.
Eintragswert Elternwert;
int Elternzahl_gelesen = 0;

float lies_Eintraege(formats::WordSource& woerter, Laufzustand& zustand) {
    float init_var = 0;
    lies_Text(woerter, "simulator_name", zustand.Simuname);
    lies_Zahl(woerter, "optidelay", zustand.optidelay);
    lies_Zahl(woerter, "individual_number", Indizahl);
    Elternwert = lies_Zahl(woerter, "best", Bestenzahl);
    Elternzahl_gelesen = Bestenzahl;
    lies_Zahl(woerter, "inbreeding", zustand.Zucht.Inzucht);
    lies_Zahl(woerter, "display", zustand.anzuzeigen);
    lies_Text(woerter, "result_file", zustand.Ergebfile);
    lies_Text(woerter, "history_file", zustand.Histofile);
    lies_Text(woerter, "transfer_dir", zustand.Transdir);
    lies_Zahl(woerter, "tau0", zustand.Zucht.tau0);
    lies_Zahl(woerter, "tau1", zustand.Zucht.tau1);
    lies_Zahl(woerter, "init_var", init_var);
    lies_Zahl(woerter, "auto_stop", zustand.Abbruch);
    return init_var;
}

void begrenze_Populationsgroessen(Laufzustand& zustand) {
    if (Indizahl > Platzzahl) Indizahl = Platzzahl;
    // The smallest population size has no predecessor; its parents stay as
    // low as they can go and are refused below.
    const int hoechstens = Indizahl > INT_MIN ? Indizahl - 1 : INT_MIN;
    if (Bestenzahl > hoechstens) Bestenzahl = hoechstens;
    // The report cannot list more than the population holds.
    if (zustand.anzuzeigen > Platzzahl) zustand.anzuzeigen = Platzzahl;
}

void zeige_Strategie(int Inzucht) {
    std::printf("No. of individuals: %d\nNo. of parents: %d\n", Indizahl, Bestenzahl);
    std::fputs(Inzucht ? Ohne_Rekombination : Mit_Rekombination, stdout);
}

// Breeding needs a parent to draw from, and a second, different one unless
// inbreeding is allowed; without them the run could never breed.
void pruefe_Elternzahl(int Inzucht) {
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

void zeige_Banner(Laufzustand& zustand) {
    setze_Text(zustand.Errorfile, "Errors.Msg");
    std::fputs(Banner, stdout);
}

void lies_Problemdatei(Laufzustand& zustand) {
    formats::ProblemReading r;
    {
        Datei datei(Problemdatei);
        if (!datei.f) {
            protokolliere_Fehler(zustand.Errorfile, Problemdatei_fehlt);
            verlasse_Lauf(1);
        }
        r = formats::read_problem(datei.f);
    }
    zeige_Problem(r, zustand);
    if (!r.accepted())
        verweigere("\aFaulty problem file " + Problemmeldung(r), 5, r.message(Problemdatei));
    Parazahl = Limitzahl = static_cast<int>(r.problem.parameters.size());
    std::fputs("====================================\n", stdout);
}

float lies_Strategiedatei(Laufzustand& zustand) {
    float init_var = 0;
    {
        Datei datei(Strategiedatei);
        if (!datei.f)
            verweigere(Strategiedatei_fehlt, 5,
                       std::string(Strategiedatei) + ": cannot be read: " + std::strerror(errno));
        formats::WordSource woerter(datei.f, formats::strategy_file_limits);
        lies_Kopf(woerter, zustand);
        init_var = lies_Eintraege(woerter, zustand);
    }
    std::fputs("Read strategy parameters:\n", stdout);
    begrenze_Populationsgroessen(zustand);
    zeige_Strategie(zustand.Zucht.Inzucht);
    pruefe_Elternzahl(zustand.Zucht.Inzucht);
    std::fputs("====================================\n\n", stdout);
    return init_var;
}

}  // namespace evolvo
