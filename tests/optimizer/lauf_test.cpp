// The generation loop and its stops, with a test that plays the simulator.
#include <filesystem>
#include <string>

#include "base/population.h"
#include "in_process.h"
#include "optimizer/lauf.h"

namespace evolvo {
namespace {

class Run : public support::InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        write("conditio.dat", "Kugel Parameter: 2 Name Start Unten Oben\nx 3 -10 10\ny 2 -10 10\n");
        write_strategy("3");
    }
    void write_strategy(const std::string& auto_stop, int individuals = 8, int parents = 3) {
        write("strateg.dat",
              "GAV-0.5 minimize simulator_name ./sim optidelay 0 individual_number " +
                  std::to_string(individuals) + " best " + std::to_string(parents) +
                  " inbreeding 0 display 2 result_file erg.dat history_file hist.dat "
                  "transfer_dir ./ tau0 0.3 tau1 0.3 init_var 1 auto_stop " +
                  auto_stop + "\n");
    }
    // Runs to the end on zustand, which keeps the run's counters; the exit status.
    int run_to_the_end() {
        testing::internal::CaptureStdout();
        const int status = lauf(zustand);
        output = testing::internal::GetCapturedStdout();
        return status;
    }
    static double sphere(const evolvo::sim::Request& request) {
        double sum = 0;
        for (double p : support::values(request)) sum += p * p;
        return sum;
    }
    // The generation that a request number falls in, counting the parents as 0.
    int generation_of(std::size_t request, int individuals = 8, int parents = 3) const {
        if (request < static_cast<std::size_t>(parents)) return 0;
        return 1 + static_cast<int>(request - parents) / (individuals - parents);
    }
    std::string output;
    Laufzustand zustand;
};

const std::string StopMessage =
    "\n\n*******************************************\n"
    "Program stop by user or stopping condition.\n"
    "Simulator will also be stopped.\n"
    "*******************************************\n\n";

TEST_F(Run, ConvergesAndStopsByAutoStop) {
    play_simulator(sphere);
    EXPECT_EQ(run_to_the_end(), 0);
    EXPECT_EQ(output.substr(output.size() - StopMessage.size()), StopMessage);
    EXPECT_EQ(pauses.back(), 4);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().count, 0) << "the stop message comes last";
    EXPECT_LT(zustand.Bestwert, 13) << "better than the starting point";
    // From the seed 1: the last new best in generation 6, so generation 10 is
    // the fourth without one and its first offspring ends the run.
    EXPECT_EQ(zustand.Bestgeneration, 6);
    EXPECT_EQ(zustand.Generation, 10);
    EXPECT_EQ(requests.size(), 3u + 9 * 5 + 1 + 1) << "parents, 9 generations, 1 offspring, stop";
    const std::string status = read("Status.Erg");
    EXPECT_EQ(status.rfind("Present results of \"Kugel\" after " +
                               std::to_string(zustand.Generation) + " generations:\n\n",
                           0),
              0u)
        << status;
    EXPECT_NE(status.find("                      y:     "), std::string::npos)
        << "all parameters listed";
    EXPECT_NE(output.find("\n\nGeneration: 1          (Program stop: create file \"stop\"!)\n"),
              std::string::npos);
}

TEST_F(Run, AutoStopThreeAfterANewBestInGenerationTwo) {
    // Values fall until generation 2 and then never improve again.
    play_simulator([this](const evolvo::sim::Request&) {
        const int g = generation_of(requests.size() - 1);
        return g <= 2 ? 100.0 - g : 200.0;
    });
    EXPECT_EQ(run_to_the_end(), 0);
    EXPECT_EQ(zustand.Bestgeneration, 2);
    EXPECT_EQ(zustand.Generation, 6);
    // parents, generations 1 to 5 whole, one offspring of generation 6, the stop message
    EXPECT_EQ(requests.size(), 3u + 5 * 5 + 1 + 1);
    EXPECT_EQ(read("Status.Erg").rfind("Present results of \"Kugel\" after 6 generations:", 0), 0u);
    EXPECT_EQ(read("hist.dat"),
              "Active problem: \"Kugel\":\n\n"
              "Gen =    1,  Val = 99;    present sleep time 0\n"
              "Gen =    2,  Val = 98;    present sleep time 0\n");
}

TEST_F(Run, AutoStopZeroStopsAfterTheFirstOffspring) {
    write_strategy("0");
    play_simulator(sphere);
    EXPECT_EQ(run_to_the_end(), 0);
    EXPECT_EQ(requests.size(), 3u + 1 + 1);
    EXPECT_EQ(output.find("Present "), std::string::npos) << "no report before the stop";
}

TEST_F(Run, AStopFileAlreadyThereStopsAfterTheFirstOffspring) {
    write_strategy("100");
    write("stop", "");
    play_simulator(sphere);
    EXPECT_EQ(run_to_the_end(), 0);
    EXPECT_EQ(requests.size(), 3u + 1 + 1);
    EXPECT_FALSE(exists("stop"));
    // the parents of generation 1 as they stand: the first parents
    const std::string status = read("Status.Erg");
    EXPECT_EQ(status.rfind("Present results of \"Kugel\" after 1 generations:", 0), 0u);
    EXPECT_NE(status.find("Value: 13\n"), std::string::npos) << status;
}

TEST_F(Run, AStopFileInTheMiddleOfAGeneration) {
    write_strategy("100");
    play_simulator([this](const evolvo::sim::Request& request) {
        if (requests.size() == 3 + 5 + 3) write("stop", "");  // third offspring of generation 2
        return sphere(request);
    });
    EXPECT_EQ(run_to_the_end(), 0);
    EXPECT_EQ(requests.size(), 3u + 5 + 3 + 1);
    EXPECT_EQ(read("Status.Erg").rfind("Present results of \"Kugel\" after 2 generations:", 0), 0u);
}

TEST_F(Run, AFailedTransmissionInGenerationSeven) {
    write_strategy("100");
    play_simulator([this](const evolvo::sim::Request& request) {
        // After the last answer of generation 6 the request file can no longer be created.
        if (requests.size() == 3 + 6 * 5) {
            std::filesystem::remove(path("o2s.dat"));
            std::filesystem::create_directory(path("o2s.dat"));
        }
        return sphere(request);
    });
    write("Errors.Msg", "earlier block\n");
    EXPECT_EQ(run_to_the_end(), -1);
    EXPECT_EQ(read("Errors.Msg"),
              "earlier block\n"
              "Run time problem executing the task \"Kugel\":\n"
              "Faulty transmission of an individual in 7. generation\n"
              "Execution is stopped\n\n");
    EXPECT_FALSE(exists("Status.Erg"));
    EXPECT_EQ(output.find("Program stop by user"), std::string::npos);
    EXPECT_NE(pauses.back(), 4);
}

TEST_F(Run, APopulationWithOneOffspringPerGeneration) {
    write_strategy("2", 4, 3);
    play_simulator(sphere);
    EXPECT_EQ(run_to_the_end(), 0);
    // From the seed 1 no offspring beats the first parent's 13, so the run
    // ends with the only offspring of generation 3.
    EXPECT_EQ(zustand.Bestgeneration, 0);
    EXPECT_EQ(zustand.Bestwert, 13);
    EXPECT_EQ(zustand.Generation, 3);
    EXPECT_EQ(requests.size(), 3u + 3 + 1) << "parents, one offspring per generation, stop";
}

}  // namespace
}  // namespace evolvo
