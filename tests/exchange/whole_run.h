// Whole runs of the shipped evolvo against the test simulator, each in a
// scratch directory: the files a test lays out there, and readers for what the
// run leaves behind (console, history, result files, the simulator's log).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "programs.h"

namespace ganzlauf {

struct Parameterdefinition {
    std::string name;
    double start, unten, oben;
};

struct Strategie {
    std::string richtung = "minimize";
    int optidelay = 0;  // evolvo looks for the answer without pausing
    int indizahl = 4;
    int bestenzahl = 2;
    int inzucht = 0;
    int anzeige = 2;
    std::string tau0 = "0.3", tau1 = "0.3", init_var = "0.5";
    int abbruch = 100;
};

// One parameter as a file shows it, numbers as written.
struct Parameterzeile {
    std::string name, wert, streu;
};

// One request as the simulator logged it.
struct Anfrage {
    bool stop = false;
    int nummer = 0;  // counted from 1; 0 for the stop message
    std::vector<Parameterzeile> parameter;
    int kennzahl = 0, mama = 0, papa = 0, alter = 0;
};

// One parent block of a result file.
struct Elterneintrag {
    std::string wert;
    std::vector<Parameterzeile> parameter;
};

struct Ergebnisdatei {
    int generationen = -1;
    std::vector<Elterneintrag> eltern;
};

struct Historienzeile {
    int generation;
    std::string wert;
    int schlafzeit;
};

// One line of a generation report's list.
struct Listenzeile {
    int kennzahl, mama, papa;
    std::string wert;
};

struct Bericht {
    int schlafzeit;
    std::vector<Listenzeile> liste;
};

// What evolvo prints at an orderly stop, and nothing after it.
extern const char* const Stopblock;

class Ganzlauf : public ::testing::Test {
protected:
    static constexpr const char* Transfer = "tausch/";

    void SetUp() override;
    // A simulator still running is killed by the pid it left.
    void TearDown() override;

    void schreibe_Problem(const std::vector<Parameterdefinition>& parameter,
                          const std::string& name = "Kugel");
    void schreibe_Strategie(const Strategie& s);
    // The script that evolvo starts as its simulator.
    void schreibe_Simulator(const std::string& optionen);
    support::Result starte(int zeitgrenze = 40);
    // The same run with another build of evolvo, e.g. the one whose pauses
    // are only logged.
    support::Result starte(const std::string& programm, int zeitgrenze);

    std::string path(const std::string& name) const { return ort / name; }
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

    // The simulator's log: the evaluation requests, then the stop message if
    // one came.
    std::vector<Anfrage> Anfragen() const;
    int Bewertungen() const;
    // Ended through the stop message: its marker is there and its process is
    // gone (within the given seconds).
    bool Simulator_gestoppt(int sekunden = 3) const;

    support::ScratchDir ort;
};

std::vector<std::string> Zeilen(const std::string& text);
int Anzahl(const std::string& text, const std::string& stueck);

// The readers check the layout as they go (test failures) and return what
// they could read.
Ergebnisdatei lies_Ergebnis(const std::string& text, const std::string& problem,
                            const std::vector<std::string>& namen);
std::vector<Historienzeile> lies_Historie(const std::string& text, const std::string& problem);
std::vector<Bericht> Berichte(const std::string& konsole);
int Generationskoepfe(const std::string& konsole);

}  // namespace ganzlauf
