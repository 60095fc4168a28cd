// evolvo-sim's configuration file as the user writes it: any bytes at all.
// Each input is read from memory and from the file, and both readings must
// agree; a configuration that is taken must be one evolvo-sim can run, and a
// refusal names the file and stays short whatever the input. The reader as
// evolvo-plot uses it, without compiling the patterns, takes every
// configuration evolvo-sim takes and refuses nothing that evolvo-sim takes.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "coupling/configuration.h"
#include "coupling/template.h"
#include "formats/sim_config.h"

namespace {

using evolvo::coupling::ConfigError;
using evolvo::coupling::Configuration;
using evolvo::coupling::Locator;
using evolvo::coupling::Rule;

const char* const file = "evolvo-sim.cfg";

void check_locator(const Locator& at) {
    if (at.by_regex) {
        FUZZ_CHECK(at.regex != nullptr);
    } else {
        FUZZ_CHECK(at.line >= 1 && at.word >= 1);
    }
}

void check_taken(const Configuration& c) {
    FUZZ_CHECK(!c.command.empty());
    FUZZ_CHECK(c.rule != Rule::none);
    FUZZ_CHECK(c.time_limit >= 0 && c.patience >= 0);
    if (c.rule == Rule::value) check_locator(c.value);
    if (c.rule == Rule::observations || c.rule == Rule::both) {
        FUZZ_CHECK(!c.observations.empty());
        for (const auto& o : c.observations) {
            FUZZ_CHECK(o.weight >= 0);
            FUZZ_CHECK(o.sigma == 0 || (o.sigma >= 1e-150 && std::isfinite(o.weight)));
            check_locator(o.where);
        }
    }
    for (const auto& p : c.priors)
        FUZZ_CHECK(std::isfinite(p.value) && p.sigma > 0 && p.sigma < HUGE_VAL);
    if (c.rule == Rule::value) FUZZ_CHECK(c.priors.empty());
    if (c.has_series())
        FUZZ_CHECK(c.series.x_column >= 1 && c.series.y_column >= 1 && c.series.measured_x >= 1 &&
                   c.series.measured_y >= 1 && c.series.measured_sigma >= 0);
    if (!c.allow_outside)
        for (const auto& t : c.templates) FUZZ_CHECK(!evolvo::coupling::leaves_directory(t.target));
}

// The command is a template too: what it renders to stays within the
// bounds of its formats, for any value.
void check_command(const Configuration& c) {
    evolvo::coupling::Template t;
    try {
        t = evolvo::coupling::parse_template(c.command, file, c.command_line);
    } catch (const ConfigError& e) {
        FUZZ_CHECK(std::string(e.what()).rfind(std::string(file) + ":", 0) == 0);
        return;
    }
    std::vector<evolvo::sim::Parameter> parameters;
    for (const auto& h : t.holes)
        parameters.push_back({h.name, "1", "0", -1.7976931348623157e308, 0});
    const std::string text = evolvo::coupling::render(t, parameters);
    // A formatted double takes at most its 309 digits, a sign, the point and
    // the precision of 64, or the width of 64.
    FUZZ_CHECK(text.size() <= c.command.size() + 400 * t.holes.size());
}

// A refusal: "FILE:LINE: what", or "FILE: what", and never the whole input.
std::string refusal_of(const ConfigError& e) {
    std::string what = e.what();
    FUZZ_CHECK(what.rfind(std::string(file) + ":", 0) == 0);
    FUZZ_CHECK(what.size() < 600);
    return what;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string from_memory, from_file, unchecked;
    try {
        const Configuration c = evolvo::coupling::parse_configuration(text, file);
        check_taken(c);
        check_command(c);
    } catch (const ConfigError& e) {
        from_memory = refusal_of(e);
    }
    try {
        evolvo::formats::sim_config::parse_configuration(text, file);
    } catch (const ConfigError& e) {
        unchecked = refusal_of(e);
    }
    // Only a pattern can be refused by the one and not the other.
    FUZZ_CHECK(unchecked.empty() || !from_memory.empty());
    fuzz::write_file(file, data, size);
    try {
        evolvo::coupling::read_configuration(file);
    } catch (const ConfigError& e) {
        from_file = refusal_of(e);
    }
    FUZZ_CHECK(from_memory == from_file);
    return 0;
}
