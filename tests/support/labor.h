// A test fixture that runs evolvo's real steps inside the test process: the
// run state as at program start, a scratch directory as working directory,
// and the seam replaced, so that pauses are recorded instead of waited, the
// end of the program becomes an exception, and a test can act as simulator
// whenever the program pauses.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "werkstatt.h"

namespace labor {

// Thrown where the program would end.
struct Programmende {
    int status;
};

// A request as evolvo writes it.
struct Anfrage {
    int parazahl = -1;
    std::vector<std::string> namen;
    std::vector<double> para, streu;
    int kennzahl = -1, mama = -1, papa = -1, alter = -1;
};
Anfrage lies_Anfrage(const std::string& text);

class Labor : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string pfad(const std::string& name) const { return verzeichnis_ / name; }
    void schreibe(const std::string& name, const std::string& inhalt) const;
    std::string lies(const std::string& name) const;
    bool gibt_es(const std::string& name) const;

    // The exit status of f, which must end the program; -1000 when it returns.
    int Endstatus(const std::function<void()>& f);

    // Plays the simulator at every pause: each request is taken, recorded in
    // anfragen and answered with its own numbers and the value from bewerte.
    // The stop message is recorded and not answered.
    void spiele_Simulator(const std::function<double(const Anfrage&)>& bewerte,
                          const std::string& praefix = "");
    std::vector<Anfrage> anfragen;

    std::vector<int> pausen;             // every pause, in seconds, 0 included
    int beobachtungen = 0;               // waits for a change in a directory
    std::vector<std::string> kommandos;  // every line given to the interpreter
    int kommando_ergebnis = 0;           // what the interpreter "returns"
    std::function<void()> beim_Warten;   // runs at every pause, e.g. to answer

private:
    werkstatt::Kratzverzeichnis verzeichnis_;
    std::string vorher_;
};

// An answer file in the exchange's format.
std::string Antwort(int kennzahl, const std::vector<std::pair<double, double>>& parameter,
                    double wert, int mama = 0, int papa = 0, int alter = 0);

}  // namespace labor
