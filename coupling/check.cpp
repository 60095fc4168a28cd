/*
 * Runs one evaluation from the problem file's start values and reports it on standard output, with
 * complaints going through complain(). The set-up is loaded first, then a request is built by hand
 * from names and start values and its names are checked, and only then is the directory prepared
 * and the steps run. Mistakes found before the directory is made return 2, while later failures
 * are gathered in one text and reported together.
 */
#include "coupling/check.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "coupling/complain.h"
#include "coupling/evaluation.h"
#include "coupling/evaluation_dir.h"
#include "coupling/evaluation_log.h"
#include "coupling/model_output.h"
#include "coupling/names.h"
#include "coupling/process.h"
#include "coupling/setup.h"
#include "exchange/simulator_side/simulator_side.h"

namespace evolvo::coupling {

int check_coupling(const std::string& config_file) {
    Setup s;
    try {
        s = set_up(
            config_file, [](const char* name) -> const char* { return std::getenv(name); },
            stop_requested);
    } catch (const ConfigError& e) {
        complain(e.what());
        return 2;
    } catch (const SetUpStopped&) {
        return stop_status();
    }
    // Set before the steps run, so that processes started from here on inherit it; the 1 replaces
    // a value already in the environment.
    setenv("EVOLVO_SIM_HOME", s.home.c_str(), 1);
    if (!s.problem) {
        complain("--check takes the start values of " + s.config.problem_file +
                 ", which cannot be read as a problem file");
        return 2;
    }
    const Names names = problem_names(*s.problem, s.config.problem_file);
    evolvo::sim::Request r;
    r.count = static_cast<int>(names.names.size());
    // names and starts run in parallel: entry i of one belongs to entry i of the other.
    for (size_t i = 0; i < names.names.size(); ++i) {
        evolvo::sim::Parameter p;
        p.name = names.names[i];
        p.value_text = names.starts[i];
        p.step_text = "0";
        // The number is derived from the text, which stays in the request exactly as the problem
        // file gave it.
        p.value = std::strtod(p.value_text.c_str(), nullptr);
        r.parameters.push_back(p);
    }
    try {
        check_names(s, request_names(r, s.config.problem_file));
    } catch (const ConfigError& e) {
        complain(e.what());
        return 2;
    }
    std::cout << "start values of " << s.config.problem_file << ":";
    for (const auto& p : r.parameters) std::cout << " " << p.name << " " << p.value_text;
    std::cout << "\n";
    LogLine line;
    // Starts as not a number and not stopped, so an exception before any result leads to status 1.
    Evaluated result{std::nan(""), false, "", ""};
    std::string failure;
    // Declared outside the try because the complaint below needs it; it is still empty when
    // preparing the directory threw.
    std::string dir;
    try {
        dir = prepare_directory_at(s.config, s.work + "/check", stop_requested);
        std::cout << "directory: " << dir << "\n";
        failure = run_steps(s, r, dir, line, result, &std::cout);
    } catch (const std::exception& e) {
        // An exception joins the failures that run_steps() returns as text, so both take the same
        // way out.
        failure = e.what();
    }
    if (!failure.empty()) {
        // endl flushes, so the value line is out before the complaint is made.
        std::cout << "value: nan" << std::endl;
        complain("--check: " + failure + stderr_tail(stderr_path(s.config, dir)));
        return result.stopped ? stop_status() : 1;
    }
    std::cout << "value: " << evolvo::sim::number_text(result.value) << std::endl;
    return 0;
}

}  // namespace evolvo::coupling
