#include "ganzlauf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace ganzlauf {

const char* const Stopblock =
    "\n\n*******************************************\n"
    "Program stop by user or stopping condition.\n"
    "Simulator will also be stopped.\n"
    "*******************************************\n\n";

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// --- the simulator's process ----------------------------------------------

// A zombie counts as gone: the simulator is orphaned at once, and whoever
// adopts it need not reap it. A process of that id that is no test simulator
// is someone else's.
bool laeuft(int pid) {
    if (pid <= 0) return false;
    const std::string stat = support::read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto klammer = stat.rfind(')');
    if (klammer == std::string::npos || klammer + 2 >= stat.size()) return false;
    const char zustand = stat[klammer + 2];
    if (zustand == 'Z' || zustand == 'X') return false;
    const std::string aufruf = support::read_file("/proc/" + std::to_string(pid) + "/cmdline");
    return aufruf.find("testsimulator") != std::string::npos;
}

bool endet_binnen(int pid, int sekunden) {
    const auto grenze = std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
    while (laeuft(pid)) {
        if (std::chrono::steady_clock::now() > grenze) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// --- the simulator's log ---------------------------------------------------

bool lies_Anfragezeile(const std::string& zeile, Anfrage& a) {
    std::istringstream ein(zeile);
    std::string art, wort;
    int anzahl = -1;
    ein >> art;
    a.stop = art == "Stopnachricht";
    if (!a.stop && !(art == "Anfrage" && ein >> a.nummer)) return false;
    ein >> wort >> anzahl;
    a.parameter.resize(anzahl > 0 ? anzahl : 0);
    for (Parameterzeile& p : a.parameter) ein >> p.name >> p.wert >> p.streu;
    ein >> wort >> a.kennzahl >> wort >> a.mama >> wort >> a.papa >> wort >> a.alter;
    return static_cast<bool>(ein) && anzahl >= 0;
}

// --- result file ------------------------------------------------------------

class Zeilenleser {
public:
    explicit Zeilenleser(const std::string& text) : zeilen_(Zeilen(text)) {}
    std::string naechste() { return fertig() ? "<end of file>" : zeilen_[i_++]; }
    bool fertig() const { return i_ >= zeilen_.size(); }
    bool vor(const std::string& anfang) const {
        return !fertig() && zeilen_[i_].rfind(anfang, 0) == 0;
    }

private:
    std::vector<std::string> zeilen_;
    std::size_t i_ = 0;
};

// The rest of a line behind an expected beginning; a failure when it differs.
std::string Rest(const std::string& zeile, const std::string& anfang) {
    if (zeile.rfind(anfang, 0) != 0) {
        ADD_FAILURE() << "line \"" << zeile << "\" should begin with \"" << anfang << "\"";
        return "";
    }
    return zeile.substr(anfang.size());
}

Parameterzeile lies_Ergebnisparameter(const std::string& zeile, const std::string& name) {
    const std::string rest = Rest(zeile, Format("%23s:     ", name.c_str()));
    const auto trenner = rest.find("  +/-  ");
    if (trenner == std::string::npos) {
        ADD_FAILURE() << "no \"  +/-  \" in \"" << zeile << "\"";
        return {name, rest, ""};
    }
    return {name, rest.substr(0, trenner), rest.substr(trenner + 7)};
}

Elterneintrag lies_Block(Zeilenleser& leser, int j, const std::vector<std::string>& namen) {
    Elterneintrag e;
    EXPECT_EQ(leser.naechste(), "Coefficients of the individual no. " + std::to_string(j) + ": ");
    EXPECT_EQ(leser.naechste(), std::string(65, '='));
    e.wert = Rest(leser.naechste(), "Value: ");
    EXPECT_EQ(leser.naechste(), "Parameter name     /    Value +/- remaining variation range:");
    for (const std::string& name : namen)
        e.parameter.push_back(lies_Ergebnisparameter(leser.naechste(), name));
    EXPECT_EQ(leser.naechste(), "");
    return e;
}

int lies_Generationenzahl(const std::string& kopf, const std::string& problem) {
    const std::string rest = Rest(kopf, "Present results of \"" + problem + "\" after ");
    int g = -1;
    if (std::sscanf(rest.c_str(), "%d", &g) != 1 || rest != Format("%d generations:", g))
        ADD_FAILURE() << "result header \"" << kopf << "\"";
    return g;
}

}  // namespace

// --- the fixture ------------------------------------------------------------

void Ganzlauf::SetUp() { ASSERT_EQ(mkdir(path(Transfer).c_str(), 0755), 0); }

void Ganzlauf::TearDown() {
    const int pid = std::atoi(read("simulator.pid").c_str());
    if (!laeuft(pid)) return;
    kill(pid, SIGKILL);
    EXPECT_TRUE(endet_binnen(pid, 5)) << "simulator " << pid << " survives";
}

void Ganzlauf::schreibe_Problem(const std::vector<Parameterdefinition>& parameter,
                                const std::string& name) {
    std::string text =
        name + " Parameterzahl: " + std::to_string(parameter.size()) + "\nName Start Unten Oben\n";
    for (const auto& p : parameter)
        text += Format("%s %.17g %.17g %.17g\n", p.name.c_str(), p.start, p.unten, p.oben);
    support::write_file(path("conditio.dat"), text);
}

void Ganzlauf::schreibe_Strategie(const Strategie& s) {
    std::ostringstream text;
    text << "GAV-0.5 " << s.richtung << "\n"
         << "simulator_name " << path("simulator.sh") << "\n"
         << "optidelay " << s.optidelay << "\n"
         << "individual_number " << s.indizahl << "\n"
         << "best " << s.bestenzahl << "\n"
         << "inbreeding " << s.inzucht << "\n"
         << "display " << s.anzeige << "\n"
         << "result_file ergebnis.erg\n"
         << "history_file historie.txt\n"
         << "transfer_dir " << Transfer << "\n"
         << "tau0 " << s.tau0 << "\ntau1 " << s.tau1 << "\ninit_var " << s.init_var << "\n"
         << "auto_stop " << s.abbruch << "\n";
    support::write_file(path("strateg.dat"), text.str());
}

void Ganzlauf::schreibe_Simulator(const std::string& optionen) {
    // The idle limit only ends a simulator that a broken test left behind.
    support::write_file(path("simulator.sh"), std::string("#!/bin/sh\nexec '") + TESTSIMULATOR +
                                                  "' --transfer " + Transfer + " --leerlauf 30 " +
                                                  optionen + "\n");
    ASSERT_EQ(chmod(path("simulator.sh").c_str(), 0755), 0);
}

support::Result Ganzlauf::starte(int zeitgrenze) { return starte(EVOLVO_PROGRAMM, zeitgrenze); }

support::Result Ganzlauf::starte(const std::string& programm, int zeitgrenze) {
    return support::run(programm, ort.path(), "", zeitgrenze);
}

std::string Ganzlauf::read(const std::string& name) const { return support::read_file(path(name)); }

bool Ganzlauf::exists(const std::string& name) const { return support::exists(path(name)); }

std::vector<Anfrage> Ganzlauf::Anfragen() const {
    std::vector<Anfrage> anfragen;
    for (const std::string& zeile : Zeilen(read("anfragen.log"))) {
        if (zeile == "Leerlauf") continue;
        Anfrage a;
        if (lies_Anfragezeile(zeile, a))
            anfragen.push_back(a);
        else
            ADD_FAILURE() << "simulator log: \"" << zeile << "\"";
    }
    return anfragen;
}

int Ganzlauf::Bewertungen() const {
    int n = 0;
    for (const Anfrage& a : Anfragen())
        if (!a.stop) {
            EXPECT_EQ(a.nummer, ++n) << "log out of order";
        }
    return n;
}

bool Ganzlauf::Simulator_gestoppt(int sekunden) const {
    const int pid = std::atoi(read("simulator.pid").c_str());
    const auto grenze = std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
    while (!exists("gestoppt") && std::chrono::steady_clock::now() < grenze)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return pid > 0 && exists("gestoppt") && endet_binnen(pid, sekunden);
}

// --- readers ----------------------------------------------------------------

std::vector<std::string> Zeilen(const std::string& text) {
    std::vector<std::string> zeilen;
    std::istringstream ein(text);
    for (std::string zeile; std::getline(ein, zeile);) zeilen.push_back(zeile);
    return zeilen;
}

int Anzahl(const std::string& text, const std::string& stueck) {
    int n = 0;
    for (auto p = text.find(stueck); p != std::string::npos; p = text.find(stueck, p + 1)) ++n;
    return n;
}

Ergebnisdatei lies_Ergebnis(const std::string& text, const std::string& problem,
                            const std::vector<std::string>& namen) {
    Ergebnisdatei e;
    Zeilenleser leser(text);
    e.generationen = lies_Generationenzahl(leser.naechste(), problem);
    EXPECT_EQ(leser.naechste(), "");
    for (int j = 0; leser.vor("Coefficients"); ++j) e.eltern.push_back(lies_Block(leser, j, namen));
    EXPECT_EQ(leser.naechste(), std::string(47, '='));
    EXPECT_EQ(leser.naechste(), "End of result printout");
    EXPECT_TRUE(leser.fertig()) << "lines after the end of the result printout";
    return e;
}

std::vector<Historienzeile> lies_Historie(const std::string& text, const std::string& problem) {
    Zeilenleser leser(text);
    EXPECT_EQ(leser.naechste(), "Active problem: \"" + problem + "\":");
    EXPECT_EQ(leser.naechste(), "");
    std::vector<Historienzeile> historie;
    while (!leser.fertig()) {
        const std::string zeile = leser.naechste();
        Historienzeile h{-1, "", -1};
        char wert[64] = "";
        std::sscanf(zeile.c_str(), "Gen = %d,  Val = %63[^;];    present sleep time %d",
                    &h.generation, wert, &h.schlafzeit);
        h.wert = wert;
        EXPECT_EQ(zeile, Format("Gen = %4d,  Val = %s;    present sleep time %d", h.generation,
                                wert, h.schlafzeit));
        historie.push_back(h);
    }
    return historie;
}

std::vector<Bericht> Berichte(const std::string& konsole) {
    std::vector<Bericht> berichte;
    Zeilenleser leser(konsole);
    while (!leser.fertig()) {
        const std::string zeile = leser.naechste();
        int n = 0;
        Bericht b{-1, {}};
        if (std::sscanf(zeile.c_str(), "Present %d best individuals:       (sleep time: %d)", &n,
                        &b.schlafzeit) != 2)
            continue;
        for (int j = 0; j < n; ++j) {
            const std::string eintrag = leser.naechste();
            Listenzeile l{-1, -1, -1, ""};
            char wert[64] = "";
            std::sscanf(eintrag.c_str(), "%d: from %d and %d,  Value = %63s", &l.kennzahl, &l.mama,
                        &l.papa, wert);
            l.wert = wert;
            EXPECT_EQ(eintrag, Format("    %4d: from %4d and %4d,  Value = %s", l.kennzahl, l.mama,
                                      l.papa, wert));
            b.liste.push_back(l);
        }
        EXPECT_EQ(leser.naechste(), std::string(40, '='));
        berichte.push_back(b);
    }
    return berichte;
}

int Generationskoepfe(const std::string& konsole) {
    int n = 0;
    for (const std::string& zeile : Zeilen(konsole))
        if (zeile.rfind("Generation: ", 0) == 0) {
            EXPECT_EQ(zeile, Format("Generation: %d          (Program stop: create file "
                                    "\"stop\"!)",
                                    ++n));
        }
    return n;
}

}  // namespace ganzlauf
