// The generation loop and its stops, with a test that plays the simulator.
#include <filesystem>
#include <string>

#include "in_process.h"
#include "lauf.h"
#include "population.h"

namespace evolvo {
namespace {

class Lauf : public support::InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        write("conditio.dat", "Kugel Parameter: 2 Name Start Unten Oben\nx 3 -10 10\ny 2 -10 10\n");
        schreibe_Strategie("3");
    }
    void schreibe_Strategie(const std::string& abbruch, int individuen = 8, int eltern = 3) {
        write("strateg.dat",
              "GAV-0.5 minimize simulator_name ./sim optidelay 0 individual_number " +
                  std::to_string(individuen) + " best " + std::to_string(eltern) +
                  " inbreeding 0 display 2 result_file erg.dat history_file hist.dat "
                  "transfer_dir ./ tau0 0.3 tau1 0.3 init_var 1 auto_stop " +
                  abbruch + "\n");
    }
    // Runs to the end; the exit status.
    int laufe() {
        testing::internal::CaptureStdout();
        const int status = exit_status([] { lauf(); });
        ausgabe = testing::internal::GetCapturedStdout();
        return status;
    }
    static double Kugel(const evolvo::sim::Request& a) {
        double summe = 0;
        for (double p : support::values(a)) summe += p * p;
        return summe;
    }
    // The generation that a request number falls in, counting the parents as 0.
    int Generation_von(std::size_t anfrage, int individuen = 8, int eltern = 3) const {
        if (anfrage < static_cast<std::size_t>(eltern)) return 0;
        return 1 + static_cast<int>(anfrage - eltern) / (individuen - eltern);
    }
    std::string ausgabe;
};

const std::string Stopmeldung =
    "\n\n*******************************************\n"
    "Program stop by user or stopping condition.\n"
    "Simulator will also be stopped.\n"
    "*******************************************\n\n";

TEST_F(Lauf, KonvergiertUndHaeltDurchDenAbbruch) {
    play_simulator(Kugel);
    EXPECT_EQ(laufe(), 0);
    EXPECT_EQ(ausgabe.substr(ausgabe.size() - Stopmeldung.size()), Stopmeldung);
    EXPECT_EQ(pauses.back(), 4);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().count, 0) << "the stop message comes last";
    EXPECT_LT(Bestwert, 13) << "better than the starting point";
    const std::string status = read("Status.Erg");
    EXPECT_EQ(status.rfind("Present results of \"Kugel\" after " + std::to_string(Generation) +
                               " generations:\n\n",
                           0),
              0u)
        << status;
    EXPECT_NE(status.find("                      y:     "), std::string::npos)
        << "all parameters listed";
    EXPECT_NE(ausgabe.find("\n\nGeneration: 1          (Program stop: create file \"stop\"!)\n"),
              std::string::npos);
}

TEST_F(Lauf, AbbruchDreiNachNeuemBestenInGenerationZwei) {
    // Values fall until generation 2 and then never improve again.
    play_simulator([this](const evolvo::sim::Request&) {
        const int g = Generation_von(requests.size() - 1);
        return g <= 2 ? 100.0 - g : 200.0;
    });
    EXPECT_EQ(laufe(), 0);
    EXPECT_EQ(Bestgeneration, 2);
    EXPECT_EQ(Generation, 6);
    // parents, generations 1 to 5 whole, one offspring of generation 6, the stop message
    EXPECT_EQ(requests.size(), 3u + 5 * 5 + 1 + 1);
    EXPECT_EQ(read("Status.Erg").rfind("Present results of \"Kugel\" after 6 generations:", 0), 0u);
    EXPECT_EQ(read("hist.dat"),
              "Active problem: \"Kugel\":\n\n"
              "Gen =    1,  Val = 99;    present sleep time 0\n"
              "Gen =    2,  Val = 98;    present sleep time 0\n");
}

TEST_F(Lauf, AbbruchNullHaeltNachDemErstenNachkommen) {
    schreibe_Strategie("0");
    play_simulator(Kugel);
    EXPECT_EQ(laufe(), 0);
    EXPECT_EQ(requests.size(), 3u + 1 + 1);
    EXPECT_EQ(ausgabe.find("Present "), std::string::npos) << "no report before the stop";
}

TEST_F(Lauf, EineVorhandeneStopdateiHaeltNachDemErstenNachkommen) {
    schreibe_Strategie("100");
    write("stop", "");
    play_simulator(Kugel);
    EXPECT_EQ(laufe(), 0);
    EXPECT_EQ(requests.size(), 3u + 1 + 1);
    EXPECT_FALSE(exists("stop"));
    // the parents of generation 1 as they stand: the first parents
    const std::string status = read("Status.Erg");
    EXPECT_EQ(status.rfind("Present results of \"Kugel\" after 1 generations:", 0), 0u);
    EXPECT_NE(status.find("Value: 13\n"), std::string::npos) << status;
}

TEST_F(Lauf, StopdateiMittenInDerGeneration) {
    schreibe_Strategie("100");
    play_simulator([this](const evolvo::sim::Request& a) {
        if (requests.size() == 3 + 5 + 3) write("stop", "");  // third offspring of generation 2
        return Kugel(a);
    });
    EXPECT_EQ(laufe(), 0);
    EXPECT_EQ(requests.size(), 3u + 5 + 3 + 1);
    EXPECT_EQ(read("Status.Erg").rfind("Present results of \"Kugel\" after 2 generations:", 0), 0u);
}

TEST_F(Lauf, FehlgeschlageneUebertragungInGenerationSieben) {
    schreibe_Strategie("100");
    play_simulator([this](const evolvo::sim::Request& a) {
        // After the last answer of generation 6 the request file can no longer be created.
        if (requests.size() == 3 + 6 * 5) {
            std::filesystem::remove(path("o2s.dat"));
            std::filesystem::create_directory(path("o2s.dat"));
        }
        return Kugel(a);
    });
    write("Errors.Msg", "earlier block\n");
    EXPECT_EQ(laufe(), -1);
    EXPECT_EQ(read("Errors.Msg"),
              "earlier block\n"
              "Run time problem executing the task \"Kugel\":\n"
              "Faulty transmission of an individual in 7. generation\n"
              "Execution is stopped\n\n");
    EXPECT_FALSE(exists("Status.Erg"));
    EXPECT_EQ(ausgabe.find("Program stop by user"), std::string::npos);
    EXPECT_NE(pauses.back(), 4);
}

TEST_F(Lauf, EinePopulationMitEinemNachkommenJeGeneration) {
    schreibe_Strategie("2", 4, 3);
    play_simulator(Kugel);
    EXPECT_EQ(laufe(), 0);
    EXPECT_GE(Generation, 3);
}

}  // namespace
}  // namespace evolvo
