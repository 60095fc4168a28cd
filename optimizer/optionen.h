// The command line. Without options a run is exactly what it always was; the
// options add a fixed seed and several simulator instances side by side.
// German–English: Optionen = options; Einstellungen = settings; Strategieart = kind of strategy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/population.h"
#include "evolvo_version.h"

namespace evolvo {

// Restarts beyond this are a typing error rather than a plan.
constexpr int Neustartgrenze = 1000;

// More instances than this are a typing error rather than a plan.
constexpr int Instanzgrenze = 64;

// The largest --population L whose L samples and L/2 parents fit the
// population's slots together.
constexpr int Populationsgrenze(int platzzahl) {
    int L = 2;
    while ((L + 1) + (L + 1) / 2 <= platzzahl) ++L;
    return L;
}

inline constexpr char Versionszeile[] = "evolvo " EVOLVO_VERSION "\n";

inline constexpr char Hilfetext[] =
    "Usage: evolvo [OPTION]...\n"
    "Optimize the parameters in conditio.dat with the strategy in strateg.dat,\n"
    "both read from the working directory.\n"
    "\n"
    "  -j, --parallel N     evaluate up to N offspring at once, each by its own\n"
    "                       simulator instance (1 to 64)\n"
    "      --seed S         seed the generator with S (0 to 4294967295) instead\n"
    "                       of the clock\n"
    "      --launcher 'CMD' start every instance as CMD <simulator_name>,\n"
    "                       e.g. 'srun -N1 -n1 --exclusive'\n"
    "      --timeout S      an evaluation taking longer than S seconds has failed\n"
    "      --retries R      send a failed evaluation again up to R times (1)\n"
    "      --on-failure nan|stop  after the retries, file the offspring as nan\n"
    "                       and go on (nan), or end the run (stop)\n"
    "      --journal FILE   record the settings and every evaluation in FILE,\n"
    "                       which must not exist yet\n"
    "      --resume FILE    repeat the run recorded in FILE without asking the\n"
    "                       simulator, then go on and record in FILE\n"
    "      --strategy es|cma  choose the parameter sets by the evolution strategy\n"
    "                       (es, the default) or covariance matrix adaptation (cma)\n"
    "      --population L   cma: L samples per generation (2 to 67) instead of\n"
    "                       4 + 3 ln n for n parameters; L/2 of them are selected\n"
    "      --tol-fun F      a new best value counts for \"auto_stop\" only if it\n"
    "                       beats the best by more than F; under cma also the\n"
    "                       method's tolfun\n"
    "      --tol-rel R      the same, by more than R times the best's magnitude\n"
    "      --restarts K     under cma, start again up to K times when a stopping\n"
    "                       rule holds, each time with twice the samples, from a\n"
    "                       fresh point drawn uniformly in the bounds\n"
    "      --bound-handling fold|penalty  under cma, fold every sample into the\n"
    "                       bounds (fold, the default), or project it onto them\n"
    "                       and penalize the distance (penalty)\n"
    "      --asynchronous   under cma, send a new request whenever an instance is\n"
    "                       free and update once lambda answers are in\n"
    "      --no-pause       read each answer at once and end at once after the\n"
    "                       stop message, for a simulator that writes its answer\n"
    "                       file whole before its message file (as evolvo-sim)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Instance k of N uses the transfer prefix <transfer_dir>evolvo.k/ and finds\n"
    "it in EVOLVO_TRANSFER, with EVOLVO_INSTANCE=k and EVOLVO_INSTANCES=N.\n"
    "With any option the seed used is shown after the banner.\n";

// How the next parameter sets are chosen: the evolution strategy, or
// covariance matrix adaptation.
enum class Strategieart { es, cma };

// How cma keeps its samples within the bounds (Randregel = rule at the
// bounds): folded into them, or projected onto them with a penalty.
enum class Randregel { falten, strafen };

// What the command line asked for, read by the engine.
struct Einstellungen {
    bool mit_Optionen = false;  // any option at all: the seed is shown
    bool mit_Saat = false;
    std::uint32_t Saat = 0;
    int Instanzen = 0;                 // 0: the one simulator in the background, as without options
    std::vector<std::string> Starter;  // the launcher's words, empty without one

    // Failed evaluations, serial or parallel.
    bool Fehlerbehandlung = false;
    double Zeitgrenze_s = 0;  // 0: no time limit
    int Wiederholungen = 1;
    bool bei_Fehler_stoppen = false;
    // The journal: written (--journal), or resumed and appended to (--resume).
    std::string Journal;
    bool Fortsetzen = false;
    Strategieart Strategie = Strategieart::es;
    bool mit_Strategie = false;  // --strategy given, which a resumed journal must match
    int Population = 0;          // cma's lambda; 0: the method's default
    // A new best counts for "auto_stop" only beyond max(absolute, relative *
    // |best|); 0: not set.
    double Toleranz_absolut = 0;
    double Toleranz_relativ = 0;
    // --no-pause: no pause before an answer's first reading, none after the
    // stop message.
    bool ohne_Pausen = false;
    // --restarts K: cma starts again up to K times when a stopping rule
    // holds, with twice the samples each time.
    int Neustarts = 0;
    Randregel Rand = Randregel::falten;
    bool mit_Randregel = false;  // --bound-handling given, which es refuses
    // --asynchronous: cma sends a new request whenever an instance is free
    // and updates once lambda answers are in, whichever requests they answer.
    bool Asynchron = false;
};

Einstellungen& einstellungen();

// What lies_Optionen decided: go on with the run, or end with this status
// (0 after --help or --version, 2 after a bad command line, with its line
// on standard error).
struct Optionsbefund {
    bool weiter;
    int status;
};

Optionsbefund lies_Optionen(int argc, char** argv, Einstellungen& e);

}  // namespace evolvo
