/*
 * Turns the command line into the run's global settings, or picks a text to show instead. Auskunft
 * only returns that text and leaves the printing to its caller; nimm_Argumente stores the five
 * values for the later steps.
 */
#include "peakprobe/argumente.h"

#include <cstdlib>
#include <cstring>

#include "evolvo_version.h"

#include "peakprobe/scheitern.h"
#include "peakprobe/zustand.h"

namespace peakprobe {

namespace {

constexpr int Argumentzahl = 5;

// Not validated on purpose: a caller passing a text that is no number gets
// the curve with a 0 there, never a refusal.
float zahl_aus(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

}  // namespace

const char* const Hilfetext =
    "Usage: peakprobe DATAFILE AMPLITUDE CENTRE WIDTH OUTFILE\n"
    "Write the mean squared deviation of the bell curve\n"
    "AMPLITUDE*exp(-(x-CENTRE)^2/(2*WIDTH^2)) from the (x, y) points in DATAFILE\n"
    "to OUTFILE, and show each point's share on the console.\n"
    "\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "Either stands alone, as the only argument.\n";

// Joined at compile time, so EVOLVO_VERSION must be a string literal.
const char* const Versionszeile = "peakprobe " EVOLVO_VERSION "\n";

const char* Auskunft(int argc, char** argv) {
    // One argument can never be a full run, so a data file named "--help" among five arguments is
    // still taken as a file.
    if (argc != 2) return nullptr;
    if (std::strcmp(argv[1], "--help") == 0) return Hilfetext;
    if (std::strcmp(argv[1], "--version") == 0) return Versionszeile;
    return nullptr;
}

bool nimm_Argumente(int argc, char** argv) {
    // argv[0] is the program itself, so five arguments make argc 6. Checking first leaves the
    // globals untouched on a refusal.
    if (argc != Argumentzahl + 1) return scheitere("Falsche Anzahl von Parametern!!\n");
    Reinfilename = argv[1];
    Ampli = zahl_aus(argv[2]);
    Mitte = zahl_aus(argv[3]);
    sigma = zahl_aus(argv[4]);
    Rausfilename = argv[5];
    return true;
}

}  // namespace peakprobe
