// A test fixture that runs evolvo's real steps inside the test process: the
// run state as at program start, a scratch directory as working directory,
// and the seam replaced, so that pauses are recorded instead of waited and a
// test can act as simulator whenever the program pauses. A run that is left
// (verlasse_Lauf) comes back to the test as its exit status.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "exchange/simulator_side/simulator_side.h"
#include "files.h"

namespace support {

class InProcessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return dir_ / name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

    // The exit status of f, which must leave the run, after the steps at the
    // end of a run; -1000 when it returns.
    int exit_status(const std::function<void()>& f);

    // Plays the simulator at every pause: each request is taken, recorded in
    // requests and answered with its own numbers and the value from evaluate.
    // The stop message is recorded and not answered.
    void play_simulator(const std::function<double(const evolvo::sim::Request&)>& evaluate,
                        const std::string& prefix = "");
    std::vector<evolvo::sim::Request> requests;

    std::vector<int> pauses;            // every pause, in seconds, 0 included
    int watches = 0;                    // waits for a change in a directory
    std::vector<std::string> commands;  // every program started, its words joined by blanks
    bool start_fails = false;           // starting a program fails
    int simulator_status = -1;       // the wait status once the simulator ended, -1 while it runs
    long long clock_ms = 0;          // the monotonic clock, moved on by every wait
    std::function<void()> on_pause;  // runs at every pause, e.g. to answer

private:
    ScratchDir dir_;
    std::string previous_dir_;
};

// An answer file in the exchange's format; the parameters are named p0, p1, ...
std::string answer(int kennzahl, const std::vector<std::pair<double, double>>& parameters,
                   double wert, int mama = 0, int papa = 0, int alter = 0);

// A request's parameter names, values and step sizes.
std::vector<std::string> names(const evolvo::sim::Request& r);
std::vector<double> values(const evolvo::sim::Request& r);
std::vector<double> steps(const evolvo::sim::Request& r);

}  // namespace support
