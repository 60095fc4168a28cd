// The configuration files: their echo and clamps inside the test process, and
// every refusal end to end, with the real program in a scratch directory.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "in_process.h"
#include "konfiguration.h"
#include "population.h"
#include "programs.h"

namespace evolvo {
namespace {

const std::string Banner =
    "\n\n"
    "  ************************************************** \n"
    "  * GAV                                            *\n"
    "  * for general problem definitions                *\n"
    "  *                                                *\n"
    "  **************************************************\n\n";

const std::string Problem =
    "Testfall\nParameter: 2\nName Start Unten Oben\nx 1 -5 5\nweite 2.5 0 1e6\n";

const std::string Problemecho =
    "Working on \"Testfall\":\n\n"
    "Read boundary conditions:\n"
    "0. parameter: \"x\" starting at 1 in [-5;5]\n"
    "1. parameter: \"weite\" starting at 2.5 in [0;1E+06]\n"
    "====================================\n";

struct Eintrag {
    std::string schluessel, wert;
};

std::vector<Eintrag> Eintraege() {
    return {{"simulator_name", "./sim"},
            {"optidelay", "0"},
            {"individual_number", "20"},
            {"best", "5"},
            {"inbreeding", "0"},
            {"display", "5"},
            {"result_file", "erg.dat"},
            {"history_file", "h.dat"},
            {"transfer_dir", "./"},
            {"tau0", "0.3"},
            {"tau1", "0.2"},
            {"init_var", "1"},
            {"auto_stop", "3"}};
}

std::string Strategie(const std::vector<Eintrag>& eintraege,
                      const std::string& kopf = "GAV-0.5\nminimize\n") {
    std::string text = kopf;
    for (const auto& e : eintraege) text += e.schluessel + " " + e.wert + "\n";
    return text;
}

std::string Strategie_mit(const std::string& schluessel, const std::string& wert) {
    auto eintraege = Eintraege();
    for (auto& e : eintraege)
        if (e.schluessel == schluessel) e.wert = wert;
    return Strategie(eintraege);
}

// --- inside the test process ----------------------------------------------

class Konfiguration : public support::InProcessTest {
protected:
    std::string lies_beide(const std::string& problem, const std::string& strategie,
                           float* init_var = nullptr) {
        write("conditio.dat", problem);
        write("strateg.dat", strategie);
        testing::internal::CaptureStdout();
        zeige_Banner();
        lies_Problemdatei();
        const float v = lies_Strategiedatei();
        if (init_var) *init_var = v;
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(Konfiguration, GuteProgrammdateienWerdenGelesenUndGezeigt) {
    float init_var = 0;
    const std::string aus = lies_beide(Problem, Strategie(Eintraege()), &init_var);
    EXPECT_EQ(aus, Banner + Problemecho +
                       "Read strategy parameters:\n"
                       "No. of individuals: 20\nNo. of parents: 5\n"
                       "True recombinations required.\n"
                       "====================================\n\n");
    EXPECT_STREQ(Errorfile, "Errors.Msg");
    EXPECT_STREQ(Name_of_the_Game, "Testfall");
    EXPECT_EQ(Parazahl, 2);
    EXPECT_STREQ(Limits[1].Name, "weite");
    EXPECT_EQ(Limits[1].Oben, 1e6);
    EXPECT_EQ(groesser, 1);
    EXPECT_STREQ(Simuname, "./sim");
    EXPECT_STREQ(Transdir, "./");
    EXPECT_EQ(anzuzeigen, 5);
    EXPECT_EQ(Abbruch, 3);
    EXPECT_EQ(tau1, 0.2f);
    EXPECT_EQ(init_var, 1.0f);
    EXPECT_TRUE(pauses.empty());
}

TEST_F(Konfiguration, AllesAufEinerZeileLiestSichGleich) {
    std::string eine_Zeile = Strategie(Eintraege(), "GAV-0.5 maximize ");
    for (char& c : eine_Zeile)
        if (c == '\n') c = '\t';
    std::string problem = Problem;
    for (char& c : problem)
        if (c == '\n') c = ' ';
    lies_beide(problem + " und was danach kommt", eine_Zeile + " auto_stop 99");
    EXPECT_EQ(groesser, -1);
    EXPECT_EQ(Abbruch, 3);
    EXPECT_EQ(Parazahl, 2);
}

TEST_F(Konfiguration, DiePopulationsgroessenWerdenBegrenzt) {
    struct Fall {
        std::string individuen, eltern, inzucht, anzeige;
        int indizahl, bestenzahl, anzuzeigen;
        std::string zeile;
    };
    const Fall faelle[] = {
        {"150", "5", "0", "5", 100, 5, 5, "True recombinations required.\n"},
        {"100", "5", "0", "5", 100, 5, 5, "True recombinations required.\n"},
        {"150", "120", "0", "5", 100, 99, 5, "True recombinations required.\n"},
        {"20", "25", "0", "5", 20, 19, 5, "True recombinations required.\n"},
        {"20", "1", "1", "500", 20, 1, 100, "Mutations without recombination are allowed.\n"},
        {"20", "5", "7", "-4", 20, 5, -4, "Mutations without recombination are allowed.\n"},
    };
    for (const Fall& f : faelle) {
        SetUp();
        auto eintraege = Eintraege();
        eintraege[2].wert = f.individuen;
        eintraege[3].wert = f.eltern;
        eintraege[4].wert = f.inzucht;
        eintraege[5].wert = f.anzeige;
        const std::string aus = lies_beide(Problem, Strategie(eintraege));
        EXPECT_EQ(Indizahl, f.indizahl) << f.individuen;
        EXPECT_EQ(Bestenzahl, f.bestenzahl) << f.eltern;
        EXPECT_EQ(anzuzeigen, f.anzuzeigen) << f.anzeige;
        EXPECT_NE(aus.find("No. of individuals: " + std::to_string(f.indizahl) +
                           "\nNo. of parents: " + std::to_string(f.bestenzahl) + "\n" + f.zeile),
                  std::string::npos)
            << aus;
        TearDown();
    }
}

TEST_F(Konfiguration, TexteBisZurFeldbreitePassen) {
    const std::string name51(51, 'n'), text251(251, 't');
    const std::string problem = "Testfall Parameter: 1 a b c d " + name51 + " 1 0 2\n";
    lies_beide(problem, Strategie_mit("simulator_name", text251));
    EXPECT_EQ(std::string(Limits[0].Name), name51);
    EXPECT_EQ(std::string(Simuname), text251);
}

// --- the real program, end to end -----------------------------------------

struct Verweigerung {
    const char* fall;
    std::string problem;    // "-" for no file
    std::string strategie;  // "-" for no file
    std::string ausgabe;    // what follows the banner and, where read, the problem echo
    std::string pauses;
    bool problem_gezeigt = true;
};

std::string Ohne(const std::string& schluessel) {
    auto eintraege = Eintraege();
    std::vector<Eintrag> rest;
    for (const auto& e : eintraege) {
        if (e.schluessel == schluessel) break;
        rest.push_back(e);
    }
    return Strategie(rest);
}

std::string Problem_mit_Zeilen(const std::string& anzahl, const std::string& eintraege) {
    return "Testfall Parameter: " + anzahl + " Name Start Unten Oben\n" + eintraege;
}

std::vector<Verweigerung> Verweigerungen() {
    const std::string p5 = "#pause 5\n";
    std::vector<Verweigerung> faelle = {
        {"no strategy file", Problem, "-", "Strategy file couldn't be read!\n", p5},
        {"wrong header", Problem, "GAV-0.4\nminimize\n",
         "\aFaulty initialization file at header line!\n\n", p5},
        {"empty strategy file", Problem, "", "\aFaulty initialization file at header line!\n\n",
         p5},
        {"direction in capitals", Problem, Strategie(Eintraege(), "GAV-0.5 Minimize "),
         "\aFaulty initialization file at \"minimize/maximize\"!\n", p5},
        {"shortened direction", Problem, Strategie(Eintraege(), "GAV-0.5 max "),
         "\aFaulty initialization file at \"minimize/maximize\"!\n", p5},
        {"ends after the header", Problem, "GAV-0.5\n",
         "\aFaulty initialization file at \"minimize/maximize\"!\n", p5},
        {"ends before best", Problem, Ohne("best"), "\aFaulty initialization file at \"best\"!\n",
         ""},
        {"ends before auto_stop", Problem, Ohne("auto_stop"),
         "\aFaulty initialization file at \"auto_stop\"!\n", p5},
        {"swapped entries", Problem,
         "GAV-0.5 minimize optidelay 0 simulator_name ./sim individual_number 20",
         "\aFaulty initialization at \"simulator_name\"!\n", p5},
        {"value missing before the next key", Problem,
         "GAV-0.5 minimize simulator_name ./sim optidelay individual_number 20",
         "\aFaulty initialization at \"optidelay\"!\n", p5},
        {"int that is no number", Problem, Strategie_mit("optidelay", "abc"),
         "\aFaulty initialization at \"optidelay\"!\n", p5},
        {"int with a tail", Problem, Strategie_mit("display", "5x"),
         "\aFaulty initialization file at \"display\"!\n", p5},
        {"int out of range", Problem, Strategie_mit("individual_number", "99999999999"),
         "\aFaulty initialization at \"individual_number\"!\n", p5},
        {"float with a tail", Problem, Strategie_mit("tau0", "0.3,"),
         "\aFaulty initialization file at \"tau0\"!\n", p5},
        {"best that is no whole number", Problem, Strategie_mit("best", "1e3"),
         "\aFaulty initialization file at \"best\"!\n", ""},
        {"over-long simulator name", Problem,
         Strategie_mit("simulator_name", std::string(252, 's')),
         "\aFaulty initialization at \"simulator_name\"!\n", p5},
        {"over-long transfer prefix", Problem,
         Strategie_mit("transfer_dir", std::string(5000, 'd')),
         "\aFaulty initialization file at \"transfer_dir\"!\n", p5},
        {"over-long label", Problem, "GAV-0.5 minimize " + std::string(300, 'x') + " ./sim",
         "\aFaulty initialization at \"simulator_name\"!\n", p5},
    };
    const std::string eltern_fehlen =
        "Read strategy parameters:\nNo. of individuals: %I\nNo. of parents: %B\n%R"
        "\aFaulty initialization file at \"best\": at least 2 parents needed, or 1 with "
        "\"inbreeding\" 1; the population must be larger by at least 1!\n";
    struct Eltern {
        const char* fall;
        std::string individuen, eltern, inzucht;
    };
    for (const Eltern& e :
         {Eltern{"no parent", "20", "0", "1"}, Eltern{"negative parents", "20", "-2", "1"},
          Eltern{"one parent without inbreeding", "20", "1", "0"},
          Eltern{"population of one", "1", "5", "1"}, Eltern{"population of zero", "0", "5", "1"},
          Eltern{"smallest population", "-2147483648", "5", "1"}}) {
        auto eintraege = Eintraege();
        eintraege[2].wert = e.individuen;
        eintraege[3].wert = e.eltern;
        eintraege[4].wert = e.inzucht;
        std::string text = eltern_fehlen;
        const int indizahl = std::stoi(e.individuen);
        const int bestenzahl = static_cast<int>(
            std::max<long long>(INT_MIN, std::min<long long>(std::stoi(e.eltern), indizahl - 1LL)));
        text.replace(text.find("%I"), 2, std::to_string(indizahl));
        text.replace(text.find("%B"), 2, std::to_string(bestenzahl));
        text.replace(text.find("%R"), 2,
                     e.inzucht == "0" ? "True recombinations required.\n"
                                      : "Mutations without recombination are allowed.\n");
        faelle.push_back({e.fall, Problem, Strategie(eintraege), text, p5});
    }
    const std::string s = Strategie(Eintraege());
    const std::string kopf = "Working on \"Testfall\":\n\n";
    const std::string tabelle = kopf + "Read boundary conditions:\n";
    const std::string x = "0. parameter: \"x\" starting at 1 in [-5;5]\n";
    for (Verweigerung v : std::vector<Verweigerung>{
             {"count that is no number", Problem_mit_Zeilen("zwei", "x 1 -5 5\n"), s,
              kopf + "\aFaulty problem file at the parameter count: a whole number expected!\n",
              p5},
             {"empty problem file", "", s,
              "Working on \"\":\n\n\aFaulty problem file at the parameter count: a whole number "
              "expected!\n",
              p5},
             {"count zero", Problem_mit_Zeilen("0", ""), s,
              kopf + "\aFaulty problem file at the parameter count: at least 1 parameter needed, 0 "
                     "given!\n",
              p5},
             {"negative count", Problem_mit_Zeilen("-3", ""), s,
              kopf + "\aFaulty problem file at the parameter count: at least 1 parameter needed, "
                     "-3 given!\n",
              p5},
             {"huge count", Problem_mit_Zeilen("2000000000", "x 1 -5 5\n"), s,
              kopf +
                  "\aFaulty problem file at the parameter count: at most 1000 parameters possible, "
                  "2000000000 given!\n",
              p5},
             {"fewer entries than announced", Problem_mit_Zeilen("3", "x 1 -5 5\ny 1 2 3\n"), s,
              tabelle + x + "1. parameter: \"y\" starting at 1 in [2;3]\n" +
                  "\aFaulty problem file at 2. parameter: name, start value, lower and upper bound "
                  "expected!\n",
              p5},
             {"entry that is no number", Problem_mit_Zeilen("2", "x 1 -5 5\ny 1 zwei 3\n"), s,
              tabelle + x +
                  "\aFaulty problem file at 1. parameter: name, start value, lower and upper bound "
                  "expected!\n",
              p5},
             {"entry cut short", Problem_mit_Zeilen("1", "x 1 -5"), s,
              tabelle + "\aFaulty problem file at 0. parameter: name, start value, lower and upper "
                        "bound expected!\n",
              p5},
             {"over-long parameter name",
              Problem_mit_Zeilen("1", std::string(52, 'n') + " 1 0 2\n"), s,
              tabelle + "\aFaulty problem file at 0. parameter: name longer than 51 characters!\n",
              p5},
             {"over-long problem name", std::string(252, 'P') + " Parameter: 1 a b c d x 1 0 2\n",
              s, "\aFaulty problem file at the problem name: longer than 251 characters!\n", p5},
         }) {
        v.problem_gezeigt = false;
        faelle.push_back(v);
    }
    return faelle;
}

class Verweigert : public testing::TestWithParam<Verweigerung> {};

TEST_P(Verweigert, MitEigenerMeldungPauseUndStatusNull) {
    const Verweigerung& v = GetParam();
    support::ScratchDir dir;
    if (v.problem != "-") support::write_file(dir / "conditio.dat", v.problem);
    if (v.strategie != "-") support::write_file(dir / "strateg.dat", v.strategie);
    const auto lauf = support::run(EVOLVO_PAUSELOG, dir.path(), "", 30);
    EXPECT_EQ(lauf.status, 0);
    EXPECT_EQ(lauf.out, Banner + (v.problem_gezeigt ? Problemecho : "") + v.ausgabe);
    EXPECT_EQ(support::pause_lines(lauf.err), v.pauses);
    EXPECT_FALSE(support::exists(dir / "h.dat")) << "nothing may be started or written";
    EXPECT_FALSE(support::exists(dir / "o2s.msg"));
}

INSTANTIATE_TEST_SUITE_P(Konfiguration, Verweigert, testing::ValuesIn(Verweigerungen()),
                         [](const testing::TestParamInfo<Verweigerung>& info) {
                             return support::case_name(info.param.fall);
                         });

TEST(KonfigurationEndeZuEnde, JederFalscheSchluesselHatSeineMeldung) {
    const std::vector<std::pair<std::string, std::string>> meldungen = {
        {"simulator_name", "\aFaulty initialization at \"simulator_name\"!\n"},
        {"optidelay", "\aFaulty initialization at \"optidelay\"!\n"},
        {"individual_number", "\aFaulty initialization at \"individual_number\"!\n"},
        {"best", "\aFaulty initialization file at \"best\"!\n"},
        {"inbreeding", "\aFaulty initialization file at \"inbreeding\"!\n"},
        {"display", "\aFaulty initialization file at \"display\"!\n"},
        {"result_file", "\aFaulty initialization file at \"result_file\"! \n"},
        {"history_file", "\aFaulty initialization file at \"history_file\"!\n"},
        {"transfer_dir", "\aFaulty initialization file at \"transfer_dir\"!\n"},
        {"tau0", "\aFaulty initialization file at \"tau0\"!\n"},
        {"tau1", "\aFaulty initialization file at \"tau1\"!\n"},
        {"init_var", "\aFaulty initialization file at \"init_var\"!\n"},
        {"auto_stop", "\aFaulty initialization file at \"auto_stop\"!\n"},
    };
    for (std::size_t k = 0; k < meldungen.size(); ++k) {
        auto eintraege = Eintraege();
        eintraege[k].schluessel[0] = 'X';
        support::ScratchDir dir;
        support::write_file(dir / "conditio.dat", Problem);
        support::write_file(dir / "strateg.dat", Strategie(eintraege));
        const auto lauf = support::run(EVOLVO_PAUSELOG, dir.path(), "", 30);
        EXPECT_EQ(lauf.status, 0) << meldungen[k].first;
        EXPECT_EQ(lauf.out, Banner + Problemecho + meldungen[k].second);
        EXPECT_EQ(support::pause_lines(lauf.err), meldungen[k].first == "best" ? "" : "#pause 5\n");
    }
}

TEST(KonfigurationEndeZuEnde, OhneProblemdateiNurBannerUndEineZeileImFehlerprotokoll) {
    support::ScratchDir dir;
    support::write_file(dir / "strateg.dat", Strategie(Eintraege()));
    support::write_file(dir / "Errors.Msg", "earlier line\n");
    const auto lauf = support::run(EVOLVO_PAUSELOG, dir.path(), "", 30);
    EXPECT_EQ(lauf.status, 0);
    EXPECT_EQ(lauf.out, Banner);
    EXPECT_EQ(support::pause_lines(lauf.err), "");
    EXPECT_EQ(support::read_file(dir / "Errors.Msg"),
              "earlier line\nInitialization file couldn't be opened!!\n\n");
}

TEST(KonfigurationEndeZuEnde, EinUnschreibbaresFehlerprotokollGehtAufDieStandardfehlerausgabe) {
    support::ScratchDir dir;
    support::write_file(dir / "strateg.dat", Strategie(Eintraege()));
    std::filesystem::create_directory(dir / "Errors.Msg");
    const auto lauf = support::run(EVOLVO_PAUSELOG, dir.path(), "", 30);
    EXPECT_EQ(lauf.status, 0);
    EXPECT_NE(lauf.err.find("Initialization file couldn't be opened!!\n"), std::string::npos);
}

}  // namespace
}  // namespace evolvo
