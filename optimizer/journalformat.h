// The journal's format, and nothing else: every line is tab-separated fields,
// the last one "*" and the FNV-1a hash (32 bits, 8 hex digits) of the line
// before that tab. Texts in fields are escaped: backslash, tab and newline as
// \\, \t and \n.
//   evolvo-journal 1
//   version  <the program's version line>
//   seed     <the seed the run used>
//   strategy cma         (only for a run with --strategy cma)
//   asynchronous <N>     (only for a run with --asynchronous, on N simulators)
//   history  <history file>  <its length in bytes when the journal began>
//   file     conditio.dat|strateg.dat  <the whole file>
//   answer   <request's number>  (asynchronous runs, after start-up: the
//            request, counted from 0 in the order of asking, that the eval
//            record after it answers; written with it at once)
//   eval     <generation> <request as sent> <Kennzahl> <Parazahl>
//            <Para Streu>... <Mama> <Papa> <Alter> <Wert> <sleeptime>
//   restart  <generation> <lambda>   (cma started again after that generation)
//   stop     file|file_while_waiting|auto_stop|rule   (the run decided to stop;
//            a rule of the strategy holds again at the same point of a replay)
//   end      <best value> <generation>  (the stop sequence is done)
// Reading a journal never ends the program: what does not read is a
// Lesefehler, with its reason.
// German–English: maskiere = escape; zerlege = split; Zeile = line; Bewertung = evaluation.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "base/population.h"

namespace evolvo {

// FNV-1a over a text, as every journal line carries it.
std::uint32_t Pruefsumme(const std::string& text);

std::string maskiere(const std::string& text);
// False when the text holds an escape that is none of the three.
bool entmaskiere(const std::string& text, std::string& aus);

// A whole line: the fields, the checksum, the newline.
std::string Zeile(const std::vector<std::string>& felder);
// The fields of a line (without its newline) whose checksum holds; false
// when it does not.
bool zerlege(const std::string& zeile, std::vector<std::string>& felder);

struct Lesefehler {
    std::string grund;
};

// One evaluation as recorded.
struct Bewertung {
    int Zeile = 0;  // in the journal, from 1
    int Generation = 0;
    std::string Anfrage;
    std::vector<double> Para, Streu;
    std::int32_t Kennzahl = 0, Mama = 0, Papa = 0, Alter = 0;
    double Wert = 0;
    int Parazahl = 0;
    int sleeptime = 0;
    long long Folge = -1;  // an asynchronous run's request number, from its answer record
};

// The eval record of an answer, with the run's state as it stands when the
// answer is filed.
std::string Bewertungszeile(int generation, const std::string& anfrage, const Indi& ind,
                            int parazahl, int sleeptime);
// An eval record's fields; throws Lesefehler.
Bewertung lies_Bewertung(const std::vector<std::string>& felder, int zeile);

// A journal's lines one at a time, in constant memory. A last line without
// its newline or its checksum is what a crash leaves: it ends the reading,
// and abgeschnitten names its number. Anything else that does not read
// throws Lesefehler.
class Journalzeilen {
public:
    explicit Journalzeilen(std::istream& in) : in_(in) {}
    // The next line's fields; false at the end.
    bool naechste(std::vector<std::string>& felder);
    int Nummer() const { return nummer_; }
    // Bytes of whole lines read so far.
    long long Laenge() const { return laenge_; }
    int abgeschnitten = 0;
    bool abgeschnitten_ganz = false;  // that line has its newline: damaged, not cut short

private:
    std::istream& in_;
    std::string zeile_;
    int nummer_ = 0;
    long long laenge_ = 0;
};

// What a journal holds besides its evaluations.
struct Journalkopf {
    std::string Saat, Historie;
    std::string Strategie = "es";      // recorded only for cma
    long long Asynchron = 0;           // the simulators of an asynchronous run, 0 for none
    bool Antwort_offen = false;        // an answer record still waiting for its eval
    long long Historienlaenge = -1;    // -1 until its record is read
    std::vector<std::string> Dateien;  // the configuration files' texts, in their order
    long long Bewertungszahl = 0;
    long long Neustarts = 0;
    bool Stop_vermerkt = false;
    std::string Stop;                 // "file", "file_while_waiting" or "auto_stop"
    std::string Ende;                 // "its best value V after generation G" of a finished run
    long long gueltige_Laenge = 0;    // bytes of whole, sound lines
    int abgeschnitten = 0;            // the number of a last line a crash cut short, or 0
    bool abgeschnitten_ganz = false;  // it was whole but damaged
};

// Reads a whole journal, checking every line and the order of the records,
// and keeps only its settings and counts. version is the line a journal of
// this program carries. Throws Lesefehler, with the line's number in zeile.
struct Journalfehler {
    int zeile;
    std::string grund;
};
Journalkopf lies_Journalkopf(std::istream& in, const std::string& version);

}  // namespace evolvo
