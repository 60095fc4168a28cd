/*
 * Runs the program's steps inside the test with its system hooks replaced by free functions that
 * record into the current fixture. SetUp points the file's pointers at the fixture's members,
 * resets the run state, installs the hooks and enters the scratch directory. Each pause then calls
 * beim_Warten, through which spiele_Simulator reads a request file and writes the answer file. An
 * end of the program travels as an exception to Endstatus.
 */
#include "labor.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "population.h"
#include "system.h"
#include "zufall.h"

namespace labor {

namespace {

// The hook functions capture nothing, so they reach the running fixture through these pointers.
// They are null until SetUp sets them, which must happen before a hook runs.
std::vector<int>* aufgezeichnete_Pausen = nullptr;
std::vector<std::string>* aufgezeichnete_Kommandos = nullptr;
int* Kommandoergebnis = nullptr;
std::function<void()>* Warteschritt = nullptr;

void zeichne_Pause_auf(int sekunden) {
    aufgezeichnete_Pausen->push_back(sekunden);
    // Guards against a test that would otherwise wait for ever.
    if (aufgezeichnete_Pausen->size() > 200000) throw std::runtime_error("endless waiting");
    // Read through the pointer at each pause, so a test may set or change beim_Warten after SetUp.
    if (*Warteschritt) (*Warteschritt)();
}

std::time_t feste_Uhrzeit() { return 1; }

// Throwing keeps the test process alive and, like a real exit, never returns to the caller.
void wirf_Ende(int status) { throw Programmende{status}; }

int zeichne_Kommando_auf(const char* zeile) {
    aufgezeichnete_Kommandos->push_back(zeile);
    return *Kommandoergebnis;
}

int* Beobachtungen = nullptr;

// A directory that never reports a change: the caller looks again at once.
void zaehle_Beobachtung(const char*, int) { ++*Beobachtungen; }

}  // namespace

void Labor::SetUp() {
    aufgezeichnete_Pausen = &pausen;
    aufgezeichnete_Kommandos = &kommandos;
    Kommandoergebnis = &kommando_ergebnis;
    Warteschritt = &beim_Warten;
    Beobachtungen = &beobachtungen;
    beobachtungen = 0;
    pausen.clear();
    kommandos.clear();
    anfragen.clear();
    beim_Warten = nullptr;
    evolvo::setze_Anfangszustand();
    // A fixed seed gives every test the same random sequence.
    evolvo::srand(1);
    // The functions are matched to the hooks by position, so their order must follow the members
    // of the struct.
    evolvo::systemzugang() = {zeichne_Pause_auf, feste_Uhrzeit, wirf_Ende, zeichne_Kommando_auf,
                              zaehle_Beobachtung};
    char alt[4096];
    vorher_ = getcwd(alt, sizeof alt) ? alt : "/";
    ASSERT_EQ(chdir(verzeichnis_.pfad().c_str()), 0);
}

void Labor::TearDown() {
    std::fflush(stdout);
    evolvo::systemzugang() = evolvo::echter_Systemzugang();
    // Leaves the scratch directory before the destructor of verzeichnis_ removes it.
    if (chdir(vorher_.c_str()) != 0) std::perror("chdir");
}

void Labor::schreibe(const std::string& name, const std::string& inhalt) const {
    werkstatt::schreibe_Datei(pfad(name), inhalt);
}

std::string Labor::lies(const std::string& name) const { return werkstatt::lies_Datei(pfad(name)); }

bool Labor::gibt_es(const std::string& name) const { return werkstatt::gibt_es(pfad(name)); }

int Labor::Endstatus(const std::function<void()>& f) {
    try {
        f();
    } catch (const Programmende& ende) {
        return ende.status;
    }
    return -1000;
}

Anfrage lies_Anfrage(const std::string& text) {
    std::istringstream ein(text);
    Anfrage a;
    std::string wort;
    // The count is the third word of the text; the words around it are read into wort and dropped.
    ein >> wort >> wort >> a.parazahl >> wort;
    for (int i = 0; i < a.parazahl; ++i) {
        std::string name;
        double para, streu;
        ein >> name >> para >> streu;
        a.namen.push_back(name);
        a.para.push_back(para);
        a.streu.push_back(streu);
    }
    // Each number follows a one-word label, which is skipped.
    ein >> wort >> a.kennzahl >> wort >> a.mama >> wort >> a.papa >> wort >> a.alter;
    return a;
}

void Labor::spiele_Simulator(const std::function<double(const Anfrage&)>& bewerte,
                             const std::string& praefix) {
    beim_Warten = [this, bewerte, praefix] {
        if (!gibt_es(praefix + "o2s.msg")) return;
        // Taking the notice away first means that the next pause doesn't answer the same request
        // again.
        std::remove(pfad(praefix + "o2s.msg").c_str());
        const Anfrage a = lies_Anfrage(lies(praefix + "o2s.dat"));
        anfragen.push_back(a);
        // A request with no parameters is the stop message.
        if (a.parazahl == 0) return;
        std::vector<std::pair<double, double>> parameter;
        for (int i = 0; i < a.parazahl; ++i) parameter.push_back({a.para[i], a.streu[i]});
        schreibe(praefix + "s2o.dat",
                 Antwort(a.kennzahl, parameter, bewerte(a), a.mama, a.papa, a.alter));
        // The notice comes after the data, so whoever waits for it finds the answer complete.
        schreibe(praefix + "s2o.msg", "");
    };
}

std::string Antwort(int kennzahl, const std::vector<std::pair<double, double>>& parameter,
                    double wert, int mama, int papa, int alter) {
    std::ostringstream text;
    // 17 significant digits bring a double back exactly when it is read again; the default of 6
    // would round it.
    text.precision(17);
    text << "Antwort zu Kennzahl " << kennzahl << " mit " << parameter.size() << " Parametern\n";
    int i = 0;
    for (const auto& [para, streu] : parameter)
        text << "p" << i++ << " " << para << " " << streu << "\n";
    text << "Mama " << mama << "\nPapa " << papa << "\nAlter " << alter << "\nWert " << wert
         << "\n";
    return text.str();
}

}  // namespace labor
