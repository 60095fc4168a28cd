// What the tests need around the programs: scratch directories, files and
// running a program in a directory with its output captured.
#pragma once

#include <string>
#include <vector>

namespace werkstatt {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class Kratzverzeichnis {
public:
    Kratzverzeichnis();
    ~Kratzverzeichnis();
    Kratzverzeichnis(const Kratzverzeichnis&) = delete;
    Kratzverzeichnis& operator=(const Kratzverzeichnis&) = delete;

    const std::string& pfad() const { return pfad_; }
    std::string operator/(const std::string& name) const { return pfad_ + "/" + name; }

private:
    std::string pfad_;
};

void schreibe_Datei(const std::string& pfad, const std::string& inhalt);
std::string lies_Datei(const std::string& pfad);  // empty when missing
bool gibt_es(const std::string& pfad);

struct Ergebnis {
    int status = -1;     // exit status 0..255, or -1 when it did not end normally
    std::string aus;     // standard output
    std::string fehler;  // standard error
};

// Runs programm (a path, no arguments beyond argumente) with verzeichnis as
// working directory and waits for it; killed after zeitgrenze seconds.
Ergebnis fuehre_aus(const std::string& programm, const std::string& verzeichnis,
                    const std::string& argumente = "", int zeitgrenze = 120);

// The same with each argument passed as it is, quoted for the shell.
Ergebnis fuehre_aus(const std::string& programm, const std::string& verzeichnis,
                    const std::vector<std::string>& argumente, int zeitgrenze = 120);

// A name for a table case of a parameterized test: its letters and digits.
std::string Testname(const std::string& fall);

// The lines of a text that begin with "#pause ", as the pause-logging test
// build of a program writes them to standard error.
std::string Pausen(const std::string& fehler);

}  // namespace werkstatt
