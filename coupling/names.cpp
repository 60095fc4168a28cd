/*
 * Gathers parameter names from a problem file or a request into a Names, whose names and lines run
 * in parallel by index, and checks them against the configuration, the templates and the command.
 * The check throws at the first clash it finds, with the file and line where the name stands.
 */
#include "coupling/names.h"

#include <cstdio>

#include "coupling/configuration.h"
#include "coupling/evaluation_log.h"
#include "coupling/template.h"

namespace evolvo::coupling {

Names problem_names(const formats::Problem& problem, const std::string& file) {
    Names n;
    n.file = file;
    for (const formats::ProblemParameter& p : problem.parameters) {
        n.names.push_back(p.name);
        n.lines.push_back(p.line);
        n.starts.push_back(p.start_text);
    }
    return n;
}

std::optional<Names> problem_names(const std::string& text, const std::string& file) {
    // A stream of no bytes is no stream to fmemopen; a blank reads the same.
    std::string bytes = text.empty() ? " " : text;
    // The stream reads straight from bytes, which must therefore live until fclose.
    std::FILE* in = fmemopen(bytes.data(), bytes.size(), "r");
    if (!in) return std::nullopt;
    const formats::ProblemReading r = formats::read_problem(in);
    std::fclose(in);
    if (!r.accepted()) return std::nullopt;
    return problem_names(r.problem, file);
}

Names request_names(const evolvo::sim::Request& request, const std::string& file) {
    Names n;
    n.file = file;
    for (size_t i = 0; i < request.parameters.size(); ++i) {
        n.names.push_back(request.parameters[i].name);
        n.lines.push_back(static_cast<int>(i) + 2);
    }
    return n;
}

void check_names(const Setup& s, const Names& n) {
    // A search with rfind from position 0 can match only at the start of the name, so this tests
    // for a prefix. Without observations such names are allowed.
    if (!s.config.observations.empty())
        for (size_t i = 0; i < n.names.size(); ++i)
            if (n.names[i].rfind(observation_prefix, 0) == 0)
                throw ConfigError(n.file, n.lines[i],
                                  "the parameter " + n.names[i] + " begins with \"" +
                                      observation_prefix +
                                      "\", which the evaluation log keeps for the observations");
    check_prior_names(s.config, n.names);
    for (const Template& t : s.templates) check_placeholders(t, n.names, n.file);
    check_placeholders(s.command, n.names, n.file);
    // One use anywhere is enough: a parameter that stands only in the command passes, though no
    // template holds it.
    for (size_t i = 0; i < n.names.size(); ++i) {
        bool used = uses(s.command, n.names[i]);
        for (const Template& t : s.templates) used = used || uses(t, n.names[i]);
        if (!used)
            throw ConfigError(n.file, n.lines[i],
                              "the parameter " + n.names[i] +
                                  " has no placeholder in any template nor in the command");
    }
}

}  // namespace evolvo::coupling
