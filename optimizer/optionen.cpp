/*
 * Turns the command line into the settings that the run reads. A loop fetches one option at a time
 * and offers it to three evaluators in turn; their converters check the text and throw a ready
 * message when it is refused. Rules that join several options are tested after the loop, so
 * --population may stand before --strategy. The outermost function catches the message, reports it
 * and tells the caller to end, while settings stored before the bad option stay in place.
 */
#include "optimizer/optionen.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "base/protokoll.h"
#include "cli/option_reader.h"
#include "optimizer/simulatorsuche.h"

namespace evolvo {

// The object is made at the first call and lives on, so what the option reader stores is what
// later callers see.
Einstellungen& einstellungen() {
    static Einstellungen e;
    return e;
}

namespace {

// Long options without a letter start at 256, above the codes of single characters, so none can be
// mistaken for 'j', '?' or ':' in the reading loop. The values need only be distinct; the jump to
// 300 has no effect.
enum Langoption {
    Saatoption = 256,
    Starteroption,
    Hilfeoption,
    Versionsoption,
    Zeitgrenzeoption,
    Wiederholungsoption,
    Fehleroption,
    Journaloption = 300,
    Fortsetzungsoption,
    Strategieoption,
    Populationsoption,
    Toleranzoption,
    Pausenoption,
    Neustartoption,
    Relativoption,
    Randoption,
    Asynchronoption,
};

// The row of nulls ends the table, as getopt_long expects, so new rows go above it. "parallel"
// yields 'j', which brings -j and --parallel to the same case.
const option Optionen[] = {
    {"parallel", required_argument, nullptr, 'j'},
    {"seed", required_argument, nullptr, Saatoption},
    {"launcher", required_argument, nullptr, Starteroption},
    {"help", no_argument, nullptr, Hilfeoption},
    {"version", no_argument, nullptr, Versionsoption},
    {"timeout", required_argument, nullptr, Zeitgrenzeoption},
    {"retries", required_argument, nullptr, Wiederholungsoption},
    {"on-failure", required_argument, nullptr, Fehleroption},
    {"journal", required_argument, nullptr, Journaloption},
    {"resume", required_argument, nullptr, Fortsetzungsoption},
    {"strategy", required_argument, nullptr, Strategieoption},
    {"population", required_argument, nullptr, Populationsoption},
    {"tol-fun", required_argument, nullptr, Toleranzoption},
    {"tol-rel", required_argument, nullptr, Relativoption},
    {"no-pause", no_argument, nullptr, Pausenoption},
    {"restarts", required_argument, nullptr, Neustartoption},
    {"bound-handling", required_argument, nullptr, Randoption},
    {"asynchronous", no_argument, nullptr, Asynchronoption},
    {nullptr, 0, nullptr, 0},
};

struct Fehler {
    std::string zeile;
};

// Only digits, so that a sign and blanks are refused too.
bool Zahl_in(const char* text, unsigned long long hoechstens, unsigned long long& zahl) {
    // On refusal zahl keeps its old value, so callers must test the result before they use the
    // number.
    const auto n = cli::digits_number(text, hoechstens);
    if (n) zahl = *n;
    return n.has_value();
}

// 0 is refused here, which leaves Instanzen == 0 free to mean that --parallel was not given; the
// launcher rule after the loop relies on that.
int Instanzzahl(const char* text) {
    unsigned long long n = 0;
    if (!Zahl_in(text, Instanzgrenze, n) || n < 1)
        throw Fehler{
            formatiere("--parallel: '%s' is not a number from 1 to %d", text, Instanzgrenze)};
    return static_cast<int>(n);
}

std::uint32_t Saatzahl(const char* text) {
    unsigned long long n = 0;
    // The bound is the largest 32-bit value, so the cast below loses nothing: 4294967296 is
    // refused instead of wrapping to 0.
    if (!Zahl_in(text, 4294967295ull, n))
        throw Fehler{formatiere("--seed: '%s' is not a number from 0 to 4294967295", text)};
    return static_cast<std::uint32_t>(n);
}

std::vector<std::string> Starterworte(const char* text) {
    std::istringstream worte(text);
    std::vector<std::string> starter;
    // Splits at white space alone and knows no quotes: "nice -n 5" gives three words, and a path
    // with a blank in it falls apart. Text of blanks gives no word, which must be caught before
    // starter[0] is read.
    for (std::string wort; worte >> wort;) starter.push_back(wort);
    if (starter.empty()) throw Fehler{formatiere("--launcher: '%s' names no program", text)};
    // Just the first word is checked as a program; the others are kept as they are.
    const std::string grund = Programmfehler(starter[0]);
    if (!grund.empty()) throw Fehler{"--launcher: " + grund};
    return starter;
}

// --- failed evaluations ---

// The smallest number above 0: a bound of "positive".
constexpr double ueber_null = std::numeric_limits<double>::denorm_min();

double Zeitgrenze(const char* text) {
    // Past a day in milliseconds the time-out is no time-out at all.
    if (const auto s = cli::real_number(text, ueber_null, 1e9)) return *s;
    throw Fehler{formatiere("--timeout: '%s' is not a positive number of seconds", text)};
}

int Wiederholungszahl(const char* text) {
    unsigned long long n = 0;
    if (!Zahl_in(text, 1000000, n))
        throw Fehler{formatiere("--retries: '%s' is not a number from 0 to 1000000", text)};
    return static_cast<int>(n);
}

bool Fehlerwahl(const char* text) {
    if (std::strcmp(text, "nan") == 0) return false;
    if (std::strcmp(text, "stop") == 0) return true;
    throw Fehler{formatiere("--on-failure: '%s' is neither nan nor stop", text)};
}

// The result tells whether the option belonged to this group. False leaves the settings untouched
// and lets the loop try the next evaluator.
bool werte_Fehleroption_aus(int zeichen, Einstellungen& e) {
    switch (zeichen) {
        case Zeitgrenzeoption:
            e.Zeitgrenze_s = Zeitgrenze(optarg);
            break;
        case Wiederholungsoption:
            e.Wiederholungen = Wiederholungszahl(optarg);
            break;
        case Fehleroption:
            e.bei_Fehler_stoppen = Fehlerwahl(optarg);
            break;
        default:
            return false;
    }
    // Reached from all three cases, so even "--retries 0" or "--on-failure nan" switches this on.
    e.Fehlerbehandlung = true;
    return true;
}

Strategieart Strategiewahl(const char* text) {
    if (std::strcmp(text, "es") == 0) return Strategieart::es;
    if (std::strcmp(text, "cma") == 0) return Strategieart::cma;
    throw Fehler{formatiere("--strategy: '%s' is neither es nor cma", text)};
}

Randregel Randwahl(const char* text) {
    if (std::strcmp(text, "fold") == 0) return Randregel::falten;
    if (std::strcmp(text, "penalty") == 0) return Randregel::strafen;
    throw Fehler{formatiere("--bound-handling: '%s' is neither fold nor penalty", text)};
}

// --- the method's population and the tolerances ---

// The help text names the bound.
static_assert(Populationsgrenze(Platzzahl) == 67);

int Populationszahl(const char* text) {
    // Worked out at compile time from the slot count: 67 is taken, 68 refused, and 1 fails the
    // lower test.
    constexpr int grenze = Populationsgrenze(Platzzahl);
    unsigned long long n = 0;
    if (!Zahl_in(text, grenze, n) || n < 2)
        throw Fehler{formatiere(
            "--population: '%s' is not a number from 2 to %d (the samples and half as many "
            "parents must fit the population's %d slots)",
            text, grenze, Platzzahl)};
    return static_cast<int>(n);
}

// The option's name comes in as a parameter so that both tolerances share one check and still name
// themselves in the message. Zero is refused.
double Toleranz(const char* option, const char* text) {
    if (const auto t = cli::real_number(text, ueber_null, std::numeric_limits<double>::max()))
        return *t;
    throw Fehler{formatiere("%s: '%s' is not a positive number", option, text)};
}

bool werte_Toleranzoption_aus(int zeichen, Einstellungen& e) {
    switch (zeichen) {
        case Populationsoption:
            e.Population = Populationszahl(optarg);
            return true;
        case Toleranzoption:
            e.Toleranz_absolut = Toleranz("--tol-fun", optarg);
            return true;
        case Relativoption:
            e.Toleranz_relativ = Toleranz("--tol-rel", optarg);
            return true;
        case Pausenoption:
            e.ohne_Pausen = true;
            return true;
        case Asynchronoption:
            e.Asynchron = true;
            return true;
        // The braces confine n to this case; without them the later labels would jump past its
        // initialisation, which C++ forbids.
        case Neustartoption: {
            unsigned long long n = 0;
            if (!Zahl_in(optarg, Neustartgrenze, n))
                throw Fehler{formatiere("--restarts: '%s' is not a number from 0 to %d", optarg,
                                        Neustartgrenze)};
            e.Neustarts = static_cast<int>(n);
            return true;
        }
        case Randoption:
            e.Rand = Randwahl(optarg);
            // Remembers that the option was given, whatever its value, so that the check after the
            // loop can refuse it for es.
            e.mit_Randregel = true;
            return true;
        default:
            return false;
    }
}

// One journal, either new or resumed.
void nimm_Journal(int zeichen, const char* name, Einstellungen& e) {
    // A name already stored is the mark that a journal was given, so a second one is refused even
    // if it is the same. An empty name would leave no such mark, hence the next test.
    if (!e.Journal.empty()) throw Fehler{"--journal and --resume name one journal, once"};
    if (!*name) throw Fehler{"--journal/--resume: the file name is empty"};
    e.Journal = name;
    // True for --resume, which also lifts the strategy checks after the loop.
    e.Fortsetzen = zeichen == Fortsetzungsoption;
}

Optionsbefund werte_aus(int zeichen, Einstellungen& e) {
    switch (zeichen) {
        case Journaloption:
        case Fortsetzungsoption:
            nimm_Journal(zeichen, optarg, e);
            break;
        case 'j':
            e.Instanzen = Instanzzahl(optarg);
            break;
        case Saatoption:
            // Kept apart from the number because 0 is a valid seed.
            e.mit_Saat = true;
            e.Saat = Saatzahl(optarg);
            break;
        case Starteroption:
            e.Starter = Starterworte(optarg);
            break;
        case Strategieoption:
            e.Strategie = Strategiewahl(optarg);
            e.mit_Strategie = true;
            break;
        // Help and version end the reading at once with status 0: later options are not looked at
        // and the joint checks are skipped, but a bad option before them still gives 2.
        case Hilfeoption:
            std::fputs(Hilfetext, stdout);
            return {false, 0};
        case Versionsoption:
            std::fputs(Versionszeile, stdout);
            return {false, 0};
    }
    // A code without a case also arrives here and changes nothing, so a new option needs an enum
    // value, a table row and a case in one of the three evaluators.
    return {true, 0};
}

Optionsbefund lies_alle(int argc, char** argv, Einstellungen& e) {
    // The leading colon makes getopt report a missing value as ':' instead of '?', which keeps the
    // two messages below apart.
    cli::OptionReader leser(argc, argv, ":j:", Optionen);
    int zeichen;
    while ((zeichen = leser.next()) != -1) {
        e.mit_Optionen = true;
        if (zeichen == '?') throw Fehler{"unknown option '" + leser.refused() + "'"};
        if (zeichen == ':') throw Fehler{"option '" + leser.refused() + "' needs a value"};
        // The order is free, since no code is handled by two evaluators; an option taken by one of
        // the first two never asks for an early end.
        if (werte_Fehleroption_aus(zeichen, e) || werte_Toleranzoption_aus(zeichen, e)) continue;
        const Optionsbefund befund = werte_aus(zeichen, e);
        if (!befund.weiter) return befund;
    }
    // Words left over after the options are refused, as the program takes none.
    if (leser.index() < argc)
        throw Fehler{formatiere("unexpected argument '%s'", argv[leser.index()])};
    // A resumed run takes its strategy from the journal, known only later.
    if (e.Population > 0 && e.Strategie != Strategieart::cma && !e.Fortsetzen)
        throw Fehler{
            "--population sets the samples of --strategy cma; es takes its sizes from "
            "\"individual_number\" and \"best\""};
    // "--restarts 0" passes with es too, because it asks for nothing.
    if (e.Neustarts > 0 && e.Strategie != Strategieart::cma && !e.Fortsetzen)
        throw Fehler{"--restarts starts --strategy cma again; es has no restarts"};
    if (e.mit_Randregel && e.Strategie != Strategieart::cma && !e.Fortsetzen)
        throw Fehler{
            "--bound-handling chooses how --strategy cma keeps its samples within the bounds; "
            "es has no such choice"};
    if (e.Asynchron && e.Strategie != Strategieart::cma && !e.Fortsetzen)
        throw Fehler{
            "--asynchronous needs --strategy cma: es breeds each generation from the whole "
            "one before it"};
    // A launcher alone starts one instance through it.
    if (!e.Starter.empty() && e.Instanzen == 0) e.Instanzen = 1;
    return {true, 0};
}

}  // namespace

Optionsbefund lies_Optionen(int argc, char** argv, Einstellungen& e) {
    try {
        return lies_alle(argc, argv, e);
    } catch (const Fehler& f) {
        // The single place where a refused command line is reported; other exceptions pass through
        // to the caller.
        melde(f.zeile);
        return {false, 2};
    }
}

}  // namespace evolvo
