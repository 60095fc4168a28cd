// evolvo-sim's run: set up from the configuration, then take each request,
// evaluate it through the user's program and answer, until the stop message.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coupling/configuration.h"
#include "coupling/evaluation_log.h"
#include "coupling/extraction.h"
#include "coupling/template.h"
#include "exchange/simulator_side/simulator_side.h"
#include "formats/problem_file.h"

namespace evolvo::coupling {

struct Setup {
    Configuration config;
    std::vector<Template> templates;  // beside config.templates
    Template command;
    std::vector<Point> measured;  // of a series rule
    std::string home;             // the working directory, absolute
    std::string transfer;         // prefix of the transfer files
    std::string work;             // where the evaluation directories are made
    std::string log;              // the evaluation log
    // The problem file as read; nothing when the default one is missing,
    // with the reason in problem_unread.
    std::optional<formats::Problem> problem;
    std::string problem_unread;
};

// Where each name stands, for the messages.
struct Names {
    std::vector<std::string> names;
    std::vector<int> lines;
    std::string file;
    std::vector<std::string> starts;  // of a problem file: the start values as written
};

// The parameter names of a problem file; nothing when the shared reader
// refuses it.
std::optional<Names> problem_names(const std::string& text, const std::string& file);
Names problem_names(const formats::Problem& problem, const std::string& file);
Names request_names(const evolvo::sim::Request& request, const std::string& file);

// Every placeholder names a parameter and every parameter has a placeholder;
// throws ConfigError otherwise.
void check_names(const Setup& s, const Names& names);

// Thrown by set_up when stop() turned true while it read the measured data.
struct SetUpStopped {};

// Reads the configuration, the files it names and the problem file, and
// checks them against each other; throws ConfigError, also for a problem
// file that the shared reader refuses. environment: the value of a variable
// or nullptr, as getenv. stop, when given, is asked while outside files are
// read, so that a signal ends an endless one.
Setup set_up(const std::string& config_file, const char* (*environment)(const char*),
             const std::function<bool()>& stop = nullptr);

// The value of one request; also fills the log line.
struct Evaluated {
    double value;
    bool stopped = false;  // a signal came while the command ran
    std::string dir;       // the evaluation directory, for the caller to remove
    std::string made;      // the evaluation directory, removed or kept
};
Evaluated evaluate(const Setup& s, const evolvo::sim::Request& request, LogLine& line);

// evolvo-sim --check: the start values of the problem file evaluated once, in
// <work_dir>/check, kept, with every step printed on standard output. 0 when
// a finite value came out, 1 when not, 2 for a configuration mistake.
int check_coupling(const std::string& config_file);

int run_program(int argc, char** argv);

}  // namespace evolvo::coupling
