// evolvo-sim's set-up: the configuration, the files it names and the problem
// file, read once and checked against each other before any request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coupling/configuration.h"
#include "coupling/extraction.h"
#include "coupling/template.h"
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

// Thrown by set_up when stop() turned true while it read the measured data.
struct SetUpStopped {};

// Reads the configuration, the files it names and the problem file, and
// checks them against each other; throws ConfigError, also for a problem
// file that the shared reader refuses. environment: the value of a variable
// or nullptr, as getenv. stop, when given, is asked while outside files are
// read, so that a signal ends an endless one.
Setup set_up(const std::string& config_file, const char* (*environment)(const char*),
             const std::function<bool()>& stop = nullptr);

}  // namespace evolvo::coupling
