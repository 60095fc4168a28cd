/*
 * Carries a run from its command line to its exit status. Signals and the parent's death are
 * watched before any configuration is read; then either the check runs alone, or the setup is made
 * and served. A configuration error ends in status 2, a stop during setup in stop_status().
 */
#include "coupling/loop.h"

#include <cstdlib>

#include "coupling/command_line.h"
#include "coupling/complain.h"
#include "coupling/process.h"
#include "coupling/serve.h"

namespace evolvo::coupling {

namespace {

std::string config_file_of(const CommandLine& c) {
    if (!c.config_file.empty()) return c.config_file;
    const char* named = std::getenv("EVOLVO_SIM_CONFIG");
    // An EVOLVO_SIM_CONFIG that is set but empty counts as unset.
    return named && *named ? named : "evolvo-sim.cfg";
}

}  // namespace

int run_program(int argc, char** argv) {
    const CommandLine c = read_command_line(argc, argv);
    if (!c.go_on) return c.status;
    catch_signals();
    watch_parent();
    if (c.check) return check_coupling(config_file_of(c));
    Setup s;
    int status = 0;
    try {
        s = set_up(
            config_file_of(c), [](const char* name) -> const char* { return std::getenv(name); },
            stop_requested);
        setenv("EVOLVO_SIM_HOME", s.home.c_str(), 1);
        status = serve(s);
    } catch (const ConfigError& e) {
        complain(e.what());
        return 2;
    } catch (const SetUpStopped&) {
        status = stop_status();
    }
    if (status == stop_status() && parent_gone()) complain(stop_reason() + "; ending");
    return status;
}

}  // namespace evolvo::coupling
