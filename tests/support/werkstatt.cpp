/*
 * Gives the tests scratch directories, whole-file access and a way to run a program with its
 * output captured. fuehre_aus sends the output to two hidden files in the working directory, reads
 * them back with lies_Datei and deletes them. Pausen can then pick the logged pauses out of the
 * captured error text.
 */
#include "werkstatt.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace werkstatt {

Kratzverzeichnis::Kratzverzeichnis() {
    std::string vorlage = (std::filesystem::temp_directory_path() / "evolvo-test-XXXXXX").string();
    // mkdtemp writes the real name over the six X's, so it gets the string's own buffer and not a
    // copy.
    if (!mkdtemp(&vorlage[0])) throw std::runtime_error("no scratch directory");
    pfad_ = vorlage;
}

Kratzverzeichnis::~Kratzverzeichnis() {
    // With an error_code a failed removal is ignored; the other overload could throw, which in a
    // destructor would end the test process.
    std::error_code egal;
    std::filesystem::remove_all(pfad_, egal);
}

void schreibe_Datei(const std::string& pfad, const std::string& inhalt) {
    std::ofstream(pfad, std::ios::binary) << inhalt;
}

std::string lies_Datei(const std::string& pfad) {
    std::ifstream datei(pfad, std::ios::binary);
    std::ostringstream inhalt;
    inhalt << datei.rdbuf();
    return inhalt.str();
}

bool gibt_es(const std::string& pfad) { return std::filesystem::exists(pfad); }

namespace {

// A quote within the text closes the quoted part, adds an escaped quote and opens it again, so a'b
// becomes 'a'\''b'.
std::string in_Anfuehrung(const std::string& text) {
    std::string ergebnis = "'";
    for (char c : text) ergebnis += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return ergebnis + "'";
}

}  // namespace

Ergebnis fuehre_aus(const std::string& programm, const std::string& verzeichnis,
                    const std::string& argumente, int zeitgrenze) {
    const std::string aus = verzeichnis + "/.stdout", fehler = verzeichnis + "/.stderr";
    // The directory and the program are quoted, but argumente is not, so the shell splits and
    // expands it. Input comes from /dev/null, so a program that reads it meets the end at once
    // instead of hanging.
    const std::string befehl = "cd " + in_Anfuehrung(verzeichnis) + " && timeout -k 5 " +
                               std::to_string(zeitgrenze) + " " + in_Anfuehrung(programm) + " " +
                               argumente + " >.stdout 2>.stderr </dev/null";
    const int roh = std::system(befehl.c_str());
    Ergebnis ergebnis;
    // Otherwise status keeps its -1. When the time limit is hit, timeout normally reports 124.
    if (roh != -1 && WIFEXITED(roh)) ergebnis.status = WEXITSTATUS(roh);
    ergebnis.aus = lies_Datei(aus);
    ergebnis.fehler = lies_Datei(fehler);
    std::remove(aus.c_str());
    std::remove(fehler.c_str());
    return ergebnis;
}

Ergebnis fuehre_aus(const std::string& programm, const std::string& verzeichnis,
                    const std::vector<std::string>& argumente, int zeitgrenze) {
    std::string zeile;
    // Quoting each argument keeps blanks and empty arguments intact when the other overload hands
    // the line to the shell.
    for (const std::string& a : argumente) zeile += " " + in_Anfuehrung(a);
    return fuehre_aus(programm, verzeichnis, zeile, zeitgrenze);
}

std::string Testname(const std::string& fall) {
    std::string name;
    for (char c : fall)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    // Different texts can give the same name: "a-1" and "a 1" both become "a1".
    return name;
}

std::string Pausen(const std::string& fehler) {
    std::istringstream zeilen(fehler);
    std::string zeile, ergebnis;
    // rfind with position 0 tests only the start of the line, so "#pause " further along doesn't
    // count.
    while (std::getline(zeilen, zeile))
        if (zeile.rfind("#pause ", 0) == 0) ergebnis += zeile + "\n";
    return ergebnis;
}

}  // namespace werkstatt
