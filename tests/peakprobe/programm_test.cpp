// The binaries run as a caller would run them, in a scratch directory. Runs
// that are expected to fail use the build whose pauses are only logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "programs.h"

namespace {

// The file's content, or nothing when there is no such file.
std::optional<std::string> Inhalt(const support::ScratchDir& ordner, const std::string& name) {
    // An empty file gives "", so the comparison with fehler.erg can tell it from a file that was
    // never written.
    if (!support::exists(ordner / name)) return std::nullopt;
    return support::read_file(ordner / name);
}

support::Result starte(const support::ScratchDir& ordner, const std::string& programm,
                       const std::vector<std::string>& argumente) {
    return support::run(programm, ordner.path(), argumente, 30);
}

std::vector<std::string> zeilen(const std::string& text) {
    std::vector<std::string> ergebnis;
    std::istringstream ein(text);
    // Text after the last newline would still count as a line; a closing newline adds none.
    for (std::string zeile; std::getline(ein, zeile);) ergebnis.push_back(zeile);
    return ergebnis;
}

// n pairs "k y" where only the first 99 have y = 1, so any point read beyond
// them would show in the mean.
std::string paare(int n) {
    std::string text;
    // With amplitude 0 each y = 1 adds 1 to Qsum, so the mean is exactly 1 for 98 or 99 points; a
    // point with y = 10 would add 100.
    for (int k = 0; k < n; ++k) text += std::to_string(k) + (k < 99 ? " 1\n" : " 10\n");
    return text;
}

const std::string Beispieldaten = "0 0.3\n1 2.1\n2 0.2\n";
// Columns are index, x, measured y, curve value and the running sum of squared deviations. The
// last step: 0.2 - 0.270671 = -0.070671, squared about 0.004994, which takes 0.010860 to 0.015855.
const std::vector<std::string> Beispielzeilen = {
    "0: 0.000000 0.300000 | 0.270671 ==> Qsum = 0.000860",
    "1: 1.000000 2.100000 | 2.000000 ==> Qsum = 0.010860",
    "2: 2.000000 0.200000 | 0.270671 ==> Qsum = 0.015855",
};
const std::string Beispielergebnis = "Mittlerer quadrat. Fehler: 0.005285\n";

struct Fall {
    std::string name;
    std::vector<std::string> argumente;
    std::optional<std::string> daten;      // mess.dat; none: no such file
    std::optional<std::string> vorher;     // fehler.erg before the run; none: absent
    bool ausgabe_ist_ordner;               // fehler.erg is a directory
    bool scheitert;                        // expects the logged pause and status 255
    int punkte;                            // console lines of data points
    std::vector<std::string> stichproben;  // console lines expected, in this order
    std::string schluss;                   // how the console output ends
    std::optional<std::string> ausgabe;    // fehler.erg afterwards; none: absent
};

// The fixed names match the files that the tests lay out and read back; a change here must be made
// there too.
std::vector<std::string> mit(const std::string& A, const std::string& M, const std::string& s) {
    return {"mess.dat", A, M, s, "fehler.erg"};
}

const char* const Keine_Paare = "Messdatenfile enthaelt keine vollstaendigen Messdaten!!\n";
const char* const Falsche_Anzahl = "Falsche Anzahl von Parametern!!\n";

// Initialized after Beispieldaten, Beispielzeilen and the others it copies, because they stand
// above it in the same file. With amplitude abc read as 0 the sum is 0.09 + 4.41 + 0.04, about
// 4.54, and a third of it 1.513333. With width 0 the curve is 2 at x = 1 and 0 elsewhere: 0.09 +
// 0.01 + 0.04 = 0.14, mean 0.046667. NurEinXLaesstFruehereAusgabeStehen has no full pair, so the
// run fails and the earlier output stays.
const std::vector<Fall> Faelle = {
    {"Rechenbeispiel", mit("2", "1", "0.5"), Beispieldaten, std::nullopt, false, false, 3,
     Beispielzeilen, "Ergebnis: 0.005285\n", Beispielergebnis},
    {"SiebteZahlWirdVerworfen", mit("2", "1", "0.5"), "0 0.3 1 2.1 2 0.2 5\n", std::nullopt, false,
     false, 3, Beispielzeilen, "Ergebnis: 0.005285\n", Beispielergebnis},
    {"AchtundneunzigPaare",
     mit("0", "0", "1"),
     paare(98),
     std::nullopt,
     false,
     false,
     98,
     {"0: 0.000000 1.000000 | 0.000000 ==> Qsum = 1.000000",
      "97: 97.000000 1.000000 | 0.000000 ==> Qsum = 98.000000"},
     "Ergebnis: 1.000000\n",
     "Mittlerer quadrat. Fehler: 1.000000\n"},
    {"NeunundneunzigPaare",
     mit("0", "0", "1"),
     paare(99),
     std::nullopt,
     false,
     false,
     99,
     {"98: 98.000000 1.000000 | 0.000000 ==> Qsum = 99.000000"},
     "Ergebnis: 1.000000\n",
     "Mittlerer quadrat. Fehler: 1.000000\n"},
    {"HundertfuenfzigPaareGebenDieErsten99",
     mit("0", "0", "1"),
     paare(150),
     std::nullopt,
     false,
     false,
     99,
     {"98: 98.000000 1.000000 | 0.000000 ==> Qsum = 99.000000"},
     "Ergebnis: 1.000000\n",
     "Mittlerer quadrat. Fehler: 1.000000\n"},
    {"WortInDenDatenLaesstNullpunkteBis99",
     mit("2", "1", "0.5"),
     "0 0.3\n1 abc 2 0.2\n",
     std::nullopt,
     false,
     false,
     99,
     {"0: 0.000000 0.300000 | 0.270671 ==> Qsum = 0.000860",
      "1: 1.000000 0.000000 | 2.000000 ==> Qsum = 4.000860",
      "2: 0.000000 0.000000 | 0.270671 ==> Qsum = 4.074123",
      "98: 0.000000 0.000000 | 0.270671 ==> Qsum = 11.107321"},
     "Ergebnis: 0.112195\n",
     "Mittlerer quadrat. Fehler: 0.112195\n"},
    {"AmplitudeKeineZahlGibtNull",
     mit("abc", "1", "0.5"),
     Beispieldaten,
     std::nullopt,
     false,
     false,
     3,
     {"0: 0.000000 0.300000 | 0.000000 ==> Qsum = 0.090000",
      "1: 1.000000 2.100000 | 0.000000 ==> Qsum = 4.500000",
      "2: 2.000000 0.200000 | 0.000000 ==> Qsum = 4.539999"},
     "Ergebnis: 1.513333\n",
     "Mittlerer quadrat. Fehler: 1.513333\n"},
    {"BreiteNullGibtDieSpitze",
     mit("2", "1", "0"),
     Beispieldaten,
     std::nullopt,
     false,
     false,
     3,
     {"0: 0.000000 0.300000 | 0.000000 ==> Qsum = 0.090000",
      "1: 1.000000 2.100000 | 2.000000 ==> Qsum = 0.100000",
      "2: 2.000000 0.200000 | 0.000000 ==> Qsum = 0.140000"},
     "Ergebnis: 0.046667\n",
     "Mittlerer quadrat. Fehler: 0.046667\n"},
    {"VierArgumente",
     {"mess.dat", "2", "1", "0.5"},
     Beispieldaten,
     std::nullopt,
     false,
     true,
     0,
     {},
     Falsche_Anzahl,
     std::nullopt},
    {"SechsArgumente",
     {"mess.dat", "2", "1", "0.5", "fehler.erg", "mehr"},
     Beispieldaten,
     std::nullopt,
     false,
     true,
     0,
     {},
     Falsche_Anzahl,
     std::nullopt},
    {"DatenfileFehlt",
     mit("2", "1", "0.5"),
     std::nullopt,
     std::nullopt,
     false,
     true,
     0,
     {},
     "Messdatenfile konnte nicht gelesen werden!!\n",
     std::nullopt},
    {"LeeresDatenfile",
     mit("2", "1", "0.5"),
     "",
     std::nullopt,
     false,
     true,
     0,
     {},
     Keine_Paare,
     std::nullopt},
    {"NurEinXLaesstFruehereAusgabeStehen",
     mit("2", "1", "0.5"),
     "7\n",
     "alt\n",
     false,
     true,
     0,
     {},
     Keine_Paare,
     "alt\n"},
    {"AusgabeNichtAnlegbar", mit("2", "1", "0.5"), Beispieldaten, std::nullopt, true, true, 3,
     Beispielzeilen, "Ergebnis: 0.005285\nErgebnisfile konnte nicht geschrieben werden!!\n",
     std::nullopt},
};

// Without this googletest would print a failing parameter as raw bytes; it must stay in the
// namespace of Fall to be found.
void PrintTo(const Fall& fall, std::ostream* os) { *os << fall.name; }

class ProgrammTest : public ::testing::TestWithParam<Fall> {
protected:
    // New for each row, because googletest constructs the fixture anew for each test.
    support::ScratchDir ordner;
};

// Returns void because the ASSERT inside needs it; a failure there ends this check alone, and the
// status and file are still compared.
void pruefe_Konsole(const Fall& fall, const std::string& konsole) {
    EXPECT_EQ(zeilen(konsole).size(), fall.punkte + zeilen(fall.schluss).size()) << konsole;
    // Guards the unsigned subtraction in the next line, which would wrap for output shorter than
    // the ending.
    ASSERT_GE(konsole.size(), fall.schluss.size());
    EXPECT_EQ(konsole.substr(konsole.size() - fall.schluss.size()), fall.schluss);
    const auto gezeigt = zeilen(konsole);
    auto stelle = gezeigt.begin();
    for (const auto& zeile : fall.stichproben) {
        // Starting at the previous hit makes the order count. A line that is absent leaves stelle
        // at the end, so the samples after it fail as well.
        stelle = std::find(stelle, gezeigt.end(), zeile);
        EXPECT_NE(stelle, gezeigt.end()) << "fehlt oder ausser der Reihe: " << zeile;
    }
}

// The macro builds the class name ProgrammTest_Fall_Test, so the test name does not clash with the
// struct Fall used inside.
TEST_P(ProgrammTest, Fall) {
    const Fall& fall = GetParam();
    if (fall.daten) support::write_file(ordner / "mess.dat", *fall.daten);
    if (fall.vorher) support::write_file(ordner / "fehler.erg", *fall.vorher);
    // A directory in the output's place makes opening it for writing fail, while the data is still
    // read and evaluated.
    if (fall.ausgabe_ist_ordner) std::filesystem::create_directory(ordner / "fehler.erg");

    // Which build runs decides the standard error expected below: the logged pause, or nothing.
    const support::Result ausgang =
        starte(ordner, fall.scheitert ? PEAKPROBE_PAUSELOG : PEAKPROBE_PROGRAMM, fall.argumente);

    pruefe_Konsole(fall, ausgang.out);
    EXPECT_EQ(ausgang.err, fall.scheitert ? "#pause 5\n" : "");
    EXPECT_EQ(ausgang.status, fall.scheitert ? 255 : 0);
    if (fall.ausgabe_ist_ordner) {
        EXPECT_TRUE(std::filesystem::is_directory(ordner / "fehler.erg"));
    } else {
        // Both sides are optional: no expected value demands that there is no file.
        EXPECT_EQ(Inhalt(ordner, "fehler.erg"), fall.ausgabe);
    }
}

// The case name becomes the end of the test name, as in Tabelle/ProgrammTest.Fall/Rechenbeispiel.
INSTANTIATE_TEST_SUITE_P(Tabelle, ProgrammTest, ::testing::ValuesIn(Faelle),
                         [](const auto& info) { return info.param.name; });

TEST(ProgrammZweimal, ZweiterLaufErsetztDasErgebnisGanz) {
    support::ScratchDir ordner;
    support::write_file(ordner / "mess.dat", Beispieldaten);
    // Longer than the new result, so a file only overwritten from the front would keep a tail.
    support::write_file(ordner / "fehler.erg",
                        "ein viel laengerer frueherer Inhalt\nueber zwei Zeilen\n");

    EXPECT_EQ(starte(ordner, PEAKPROBE_PROGRAMM, mit("2", "1", "0.5")).status, 0);
    EXPECT_EQ(Inhalt(ordner, "fehler.erg"), Beispielergebnis);
    // The second run must leave its own result alone in the file, not one line below the other.
    EXPECT_EQ(starte(ordner, PEAKPROBE_PROGRAMM, mit("abc", "1", "0.5")).status, 0);
    EXPECT_EQ(Inhalt(ordner, "fehler.erg"), "Mittlerer quadrat. Fehler: 1.513333\n");
}

}  // namespace
