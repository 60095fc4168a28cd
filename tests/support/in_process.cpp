/*
 * Runs the program's steps inside the test by swapping its system hooks for lambdas that record
 * into the fixture. SetUp resets the recorded state and the run state, installs the hooks and
 * enters the scratch directory; TearDown undoes the last two. Control returns to the test at each
 * pause through on_pause, where play_simulator takes a waiting request and delivers its answer
 * before the run goes on. The free functions at the end build answer files and pick columns out of
 * recorded requests.
 */
#include "in_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "base/population.h"
#include "base/system.h"
#include "exchange/instanzen.h"

namespace support {

namespace sim = evolvo::sim;

void InProcessTest::SetUp() {
    pauses.clear();
    commands.clear();
    start_fails = false;
    simulator_status = -1;
    clock_ms = 0;
    evolvo::Instanzen().clear();
    evolvo::fehlerregel() = evolvo::Fehlerregel{};
    requests.clear();
    watches = 0;
    on_pause = nullptr;
    evolvo::setze_Anfangszustand();
    // Starting from the real hooks means that any hook not replaced below keeps its real
    // behaviour.
    evolvo::Systemzugang hooks = evolvo::echter_Systemzugang();
    hooks.warte = [this](int seconds) {
        pauses.push_back(seconds);
        // Time passes only on paper: a pause of 3 seconds moves the clock on by 3000 ms at once,
        // so time limits measured with it can still run out.
        clock_ms += 1000LL * seconds;
        // Guards against a test that would otherwise wait for ever.
        if (pauses.size() > 200000) throw std::runtime_error("endless waiting");
        // Runs last, so the callback already sees this pause in pauses and in the clock.
        if (on_pause) on_pause();
    };
    hooks.uhrzeit = [] { return std::time_t{1}; };
    // The simulator is the test's: started in name only, and ended by any
    // signal, so that the run's end never waits for it.
    hooks.starte = [this](const std::vector<std::string>& program,
                          const std::vector<std::string>&) {
        std::string line;
        for (const std::string& word : program) line += (line.empty() ? "" : " ") + word;
        commands.push_back(line);
        // 4242 is a made-up process number; the hooks for ending and signalling ignore it.
        return start_fails ? -1 : 4242;
    };
    // A negative simulator_status means still running, so a test ends the simulator by setting it
    // to 0 or more.
    hooks.ist_beendet = [this](int, int& status) {
        status = simulator_status;
        return simulator_status >= 0;
    };
    hooks.signalisiere = [this](int, int signal) {
        // The first signal becomes the wait status, which ist_beendet then reports as ended; later
        // signals don't overwrite it. The bare number fits, since a wait status of 15 reads as
        // killed by signal 15.
        if (simulator_status < 0) simulator_status = signal;
        return false;
    };
    // A directory that never reports a change: the caller looks again at once.
    hooks.beobachte = [this](const char*, int) { ++watches; };
    hooks.beobachte_alle = [this](const std::vector<std::string>&, const std::vector<int>&,
                                  int milliseconds) {
        ++watches;
        // The whole timeout counts as passed, as no change is ever reported; without this a loop
        // waiting on the clock would not end.
        clock_ms += milliseconds;
    };
    hooks.millisekunden = [this] { return clock_ms; };
    // The test process keeps its own signals; a test sets one with setze_Signal.
    hooks.fange_Signale = [] {};
    evolvo::setze_Signal(0);
    // The lambdas hold this fixture's address, so TearDown must put the real hooks back before the
    // fixture goes.
    evolvo::systemzugang() = hooks;
    char previous[4096];
    previous_dir_ = getcwd(previous, sizeof previous) ? previous : "/";
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // The tests' strategy files name ./sim; start-up looks for a program the
    // command interpreter could run before it hands over the command line.
    write("sim", "#!/bin/sh\n");
    ASSERT_EQ(chmod(path("sim").c_str(), 0755), 0);
}

void InProcessTest::TearDown() {
    std::fflush(stdout);
    evolvo::Instanzen().clear();
    evolvo::systemzugang() = evolvo::echter_Systemzugang();
    // Leaves the scratch directory before the destructor of dir_ removes it.
    if (chdir(previous_dir_.c_str()) != 0) std::perror("chdir");
}

void InProcessTest::write(const std::string& name, const std::string& content) const {
    write_file(path(name), content);
}

std::string InProcessTest::read(const std::string& name) const { return read_file(path(name)); }

bool InProcessTest::exists(const std::string& name) const { return support::exists(path(name)); }

int InProcessTest::exit_status(const std::function<void()>& f) {
    try {
        f();
    } catch (const evolvo::Laufende& ende) {
        // The exception only carries the status out of the run; schliesse_ab does the closing
        // steps and gives the final status.
        return evolvo::schliesse_ab(ende.status);
    }
    return -1000;
}

void InProcessTest::play_simulator(const std::function<double(const sim::Request&)>& evaluate,
                                   const std::string& prefix) {
    // evaluate and prefix are captured by copy because the callback runs long after this call has
    // returned.
    on_pause = [this, evaluate, prefix] {
        // Without a notice there is no request yet, and the pause passes with nothing done.
        if (!sim::take_notice(path(prefix))) return;
        const auto request = sim::read_request(path(prefix));
        if (!request) throw std::runtime_error("unreadable request:\n" + read(prefix + "o2s.dat"));
        requests.push_back(*request);
        if (request->is_stop()) return;
        if (!sim::deliver_answer(path(prefix),
                                 sim::answer_text(sim::echo(*request, evaluate(*request)))))
            throw std::runtime_error("answer not written");
    };
}

std::string answer(int kennzahl, const std::vector<std::pair<double, double>>& parameters,
                   double wert, int mama, int papa, int alter) {
    sim::Answer a;
    a.kennzahl = std::to_string(kennzahl);
    for (const auto& [value, step] : parameters) {
        sim::Parameter p;
        // The size before push_back serves as the index, giving p0, p1 and so on.
        p.name = "p" + std::to_string(a.parameters.size());
        p.value_text = sim::number_text(value);
        p.step_text = sim::number_text(step);
        a.parameters.push_back(p);
    }
    a.mama = std::to_string(mama);
    a.papa = std::to_string(papa);
    a.alter = std::to_string(alter);
    a.wert = sim::number_text(wert);
    return sim::answer_text(a);
}

std::vector<std::string> names(const sim::Request& r) {
    std::vector<std::string> result;
    for (const auto& p : r.parameters) result.push_back(p.name);
    return result;
}

std::vector<double> values(const sim::Request& r) {
    std::vector<double> result;
    for (const auto& p : r.parameters) result.push_back(p.value);
    return result;
}

std::vector<double> steps(const sim::Request& r) {
    std::vector<double> result;
    for (const auto& p : r.parameters) result.push_back(p.step);
    return result;
}

}  // namespace support
