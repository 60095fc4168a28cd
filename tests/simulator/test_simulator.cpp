// A simulator for tests of whole evolvo runs. It keeps the simulator's side of
// the transfer files: wait for <prefix>o2s.msg, remove it, read <prefix>o2s.dat,
// end on a request of 0 parameters, otherwise answer in <prefix>s2o.dat and
// announce the answer with <prefix>s2o.msg. On request it misbehaves in the
// ways a real simulator might, so that a test can watch evolvo cope.
//
// evolvo starts it with one word and no arguments, so a test starts it through
// a small shell script that passes the options below. Requests are counted
// from 1; the stop message is not counted.
//
//   --transfer PREFIX   the transfer prefix, as "transfer_dir" in strateg.dat
//   --mitte C           value = sum of (x - C)^2 over the parameters (C = 0)
//   --rest V            value V for every request that --wert does not name
//   --wert K=V          value V for request K ("nan" is a value too)
//   --wortwert K=W      the value item of answer K is the word W, as written
//   --spaet K=MS        wait MS milliseconds before answering request K
//   --zweiteilig K=L    answer K with its first L lines only, announce it, and
//                       complete the file after the --nachzug delay
//   --nachzug MS        that delay (1000)
//   --anzahl K=C        the answer to K announces and carries C parameters: the
//                       first of the request's, then lines "zusatzI 0 0"
//   --setze K=P         the answer to K returns P for every parameter
//   --stumm K           take request K and every later one, but never answer
//   --stopdatei K       create the file "stop" when request K is taken
//   --sperre K=NAME     when request K is taken, put a directory where the
//                       transfer file NAME (o2s.dat, o2s.msg) belongs, answer
//                       K, then only watch o2s.dat for the stop message
//   --leerlauf S        end (status 3) after S seconds without a request (60)
//
// In the working directory it keeps "simulator.pid" (its process id), the log
// "anfragen.log" (one line for each request and for the stop message) and, when
// it ended through the stop message, the marker "gestoppt".
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testsimulator {

namespace {

using Uhr = std::chrono::steady_clock;

struct Einstellungen {
    std::string transfer;
    double mitte = 0;
    bool hat_rest = false;
    double rest = 0;
    std::map<int, double> werte;
    std::map<int, std::string> wortwert;
    std::map<int, int> spaet;
    std::map<int, int> zweiteilig;
    int nachzug = 1000;
    std::map<int, int> anzahl;
    std::map<int, double> setze;
    int stumm = 0;
    int stopdatei = 0;
    std::map<int, std::string> sperre;
    int leerlauf = 60;
};

struct Parameter {
    std::string name, wert, streu;  // as the request wrote them
};

struct Anfrage {
    int anzahl = -1;
    std::vector<Parameter> parameter;
    std::string kennzahl, mama, papa, alter;
};

[[noreturn]] void verweigere(const std::string& grund) {
    std::fprintf(stderr, "testsimulator: %s\n", grund.c_str());
    std::exit(64);
}

// --- options ----------------------------------------------------------------

std::pair<int, std::string> Paar(const std::string& text) {
    const auto gleich = text.find('=');
    if (gleich == std::string::npos) verweigere("K=V expected: " + text);
    return {std::atoi(text.substr(0, gleich).c_str()), text.substr(gleich + 1)};
}

double Zahl(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
int Ganzzahl(const std::string& text) { return std::atoi(text.c_str()); }

template <typename T, typename F>
void trage_ein(std::map<int, T>& tabelle, const std::string& text, F wandle) {
    const auto [k, v] = Paar(text);
    tabelle[k] = wandle(v);
}

void setze_Option(Einstellungen& e, const std::string& name, const std::string& wert) {
    auto text = [](const std::string& s) { return s; };
    if (name == "--transfer")
        e.transfer = wert;
    else if (name == "--mitte")
        e.mitte = Zahl(wert);
    else if (name == "--rest")
        e.hat_rest = true, e.rest = Zahl(wert);
    else if (name == "--wert")
        trage_ein(e.werte, wert, Zahl);
    else if (name == "--wortwert")
        trage_ein(e.wortwert, wert, text);
    else if (name == "--spaet")
        trage_ein(e.spaet, wert, Ganzzahl);
    else if (name == "--zweiteilig")
        trage_ein(e.zweiteilig, wert, Ganzzahl);
    else if (name == "--nachzug")
        e.nachzug = Ganzzahl(wert);
    else if (name == "--anzahl")
        trage_ein(e.anzahl, wert, Ganzzahl);
    else if (name == "--setze")
        trage_ein(e.setze, wert, Zahl);
    else if (name == "--stumm")
        e.stumm = Ganzzahl(wert);
    else if (name == "--stopdatei")
        e.stopdatei = Ganzzahl(wert);
    else if (name == "--sperre")
        trage_ein(e.sperre, wert, text);
    else if (name == "--leerlauf")
        e.leerlauf = Ganzzahl(wert);
    else
        verweigere("unknown option " + name);
}

Einstellungen lies_Optionen(int argc, char** argv) {
    Einstellungen e;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) verweigere(std::string("value missing after ") + argv[i]);
        setze_Option(e, argv[i], argv[i + 1]);
    }
    return e;
}

// --- files ------------------------------------------------------------------

void ruhe(int millisekunden) {
    std::this_thread::sleep_for(std::chrono::milliseconds(millisekunden));
}

bool ist_Datei(const std::string& pfad) {
    struct stat info;
    return stat(pfad.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void haenge_an(const std::string& pfad, const std::string& zeile) {
    std::ofstream(pfad, std::ios::app) << zeile << "\n";
}

void schreibe(const std::string& pfad, const std::string& inhalt,
              std::ios::openmode art = std::ios::trunc) {
    std::ofstream datei(pfad, std::ios::out | art);
    datei << inhalt;
}

// --- the request ------------------------------------------------------------

Anfrage lies_Anfrage(const std::string& pfad) {
    std::ifstream ein(pfad);
    Anfrage a;
    std::string wort;
    if (!(ein >> wort >> wort >> a.anzahl >> wort)) return Anfrage{};
    a.parameter.resize(a.anzahl > 0 ? a.anzahl : 0);
    for (Parameter& p : a.parameter) ein >> p.name >> p.wert >> p.streu;
    ein >> wort >> a.kennzahl >> wort >> a.mama >> wort >> a.papa >> wort >> a.alter;
    if (!ein) return Anfrage{};
    return a;
}

std::string Protokollzeile(const std::string& art, const Anfrage& a) {
    std::string zeile = art + " Parameter " + std::to_string(a.anzahl);
    for (const Parameter& p : a.parameter) zeile += " " + p.name + " " + p.wert + " " + p.streu;
    return zeile + " Kennzahl " + a.kennzahl + " Mama " + a.mama + " Papa " + a.papa + " Alter " +
           a.alter;
}

// --- the answer -------------------------------------------------------------

std::string Zahltext(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

double Wert(const Einstellungen& e, int nr, const Anfrage& a) {
    if (auto w = e.werte.find(nr); w != e.werte.end()) return w->second;
    if (e.hat_rest) return e.rest;
    double summe = 0;
    for (const Parameter& p : a.parameter) summe += std::pow(Zahl(p.wert) - e.mitte, 2);
    return summe;
}

std::string Parameterzeile(const Einstellungen& e, int nr, const Anfrage& a, int i) {
    if (i >= a.anzahl) return "zusatz" + std::to_string(i) + " 0 0";
    const Parameter& p = a.parameter[i];
    const auto gesetzt = e.setze.find(nr);
    return p.name + " " + (gesetzt != e.setze.end() ? Zahltext(gesetzt->second) : p.wert) + " " +
           p.streu;
}

std::vector<std::string> Antwortzeilen(const Einstellungen& e, int nr, const Anfrage& a) {
    const auto c = e.anzahl.find(nr);
    const int anzahl = c != e.anzahl.end() ? c->second : a.anzahl;
    std::vector<std::string> zeilen = {"Antwort zu Kennzahl " + a.kennzahl + " mit " +
                                       std::to_string(anzahl) + " Parametern"};
    for (int i = 0; i < anzahl; ++i) zeilen.push_back(Parameterzeile(e, nr, a, i));
    zeilen.push_back("Mama " + a.mama);
    zeilen.push_back("Papa " + a.papa);
    zeilen.push_back("Alter " + a.alter);
    const auto wort = e.wortwert.find(nr);
    zeilen.push_back("Wert " +
                     (wort != e.wortwert.end() ? wort->second : Zahltext(Wert(e, nr, a))));
    return zeilen;
}

std::string verbinde(const std::vector<std::string>& zeilen, std::size_t von, std::size_t bis) {
    std::string text;
    for (std::size_t i = von; i < bis && i < zeilen.size(); ++i) text += zeilen[i] + "\n";
    return text;
}

// The data file is complete and closed before its message file exists, except
// for an answer meant to arrive in two halves.
void antworte(const Einstellungen& e, int nr, const Anfrage& a) {
    const std::vector<std::string> zeilen = Antwortzeilen(e, nr, a);
    const std::string dat = e.transfer + "s2o.dat", msg = e.transfer + "s2o.msg";
    const auto teil = e.zweiteilig.find(nr);
    const std::size_t erst = teil != e.zweiteilig.end() ? teil->second : zeilen.size();
    schreibe(dat, verbinde(zeilen, 0, erst));
    schreibe(msg, "");
    if (erst >= zeilen.size()) return;
    ruhe(e.nachzug);
    schreibe(dat, verbinde(zeilen, erst, zeilen.size()), std::ios::app);
}

// --- the run ----------------------------------------------------------------

// False when no request came for the idle limit: evolvo is gone.
bool warte_auf(const std::string& nachricht, int leerlauf) {
    const auto grenze = Uhr::now() + std::chrono::seconds(leerlauf);
    while (!ist_Datei(nachricht)) {
        if (Uhr::now() > grenze) return false;
        ruhe(3);
    }
    return true;
}

[[noreturn]] void ende_durch_Stop(const Anfrage& a) {
    const std::string zeile = Protokollzeile("Stopnachricht", a);
    haenge_an("anfragen.log", zeile);
    schreibe("gestoppt", zeile + "\n");
    std::exit(0);
}

[[noreturn]] void ende_im_Leerlauf() {
    haenge_an("anfragen.log", "Leerlauf");
    std::exit(3);
}

void sperre(const Einstellungen& e, const std::string& name) {
    const std::string pfad = e.transfer + name;
    std::remove(pfad.c_str());
    if (mkdir(pfad.c_str(), 0755) != 0) std::perror(pfad.c_str());
}

// With a transfer file blocked no message file can come; the stop message can
// still show in the request file.
[[noreturn]] void beobachte_Anfrage(const Einstellungen& e) {
    const std::string dat = e.transfer + "o2s.dat";
    const auto grenze = Uhr::now() + std::chrono::seconds(e.leerlauf);
    while (Uhr::now() < grenze) {
        if (ist_Datei(dat)) {
            const Anfrage a = lies_Anfrage(dat);
            if (a.anzahl == 0) ende_durch_Stop(a);
        }
        ruhe(3);
    }
    ende_im_Leerlauf();
}

void bediene(const Einstellungen& e, int nr, const Anfrage& a) {
    haenge_an("anfragen.log", Protokollzeile("Anfrage " + std::to_string(nr), a));
    if (nr == e.stopdatei) schreibe("stop", "");
    if (e.stumm > 0 && nr >= e.stumm) return;
    const auto gesperrt = e.sperre.find(nr);
    if (gesperrt != e.sperre.end()) sperre(e, gesperrt->second);
    if (auto s = e.spaet.find(nr); s != e.spaet.end()) ruhe(s->second);
    antworte(e, nr, a);
    if (gesperrt != e.sperre.end()) beobachte_Anfrage(e);
}

int laufe(const Einstellungen& e) {
    schreibe("simulator.pid", std::to_string(getpid()) + "\n");
    const std::string msg = e.transfer + "o2s.msg", dat = e.transfer + "o2s.dat";
    for (int nr = 0;;) {
        if (!warte_auf(msg, e.leerlauf)) ende_im_Leerlauf();
        std::remove(msg.c_str());
        const Anfrage a = lies_Anfrage(dat);
        if (a.anzahl < 0) {
            haenge_an("anfragen.log", "unlesbar");
            continue;
        }
        if (a.anzahl == 0) ende_durch_Stop(a);
        bediene(e, ++nr, a);
    }
}

}  // namespace

}  // namespace testsimulator

int main(int argc, char** argv) {
    return testsimulator::laufe(testsimulator::lies_Optionen(argc, argv));
}
