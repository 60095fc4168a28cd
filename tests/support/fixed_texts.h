// Texts that the programs print and that no option changes, written out here
// rather than taken from the programs' own constants: a text changed in the
// program by mistake must fail the tests that compare against these.
#pragma once

#include <string>

namespace support {

// evolvo's banner, the first thing on its console.
inline const std::string Banner =
    "\n\n"
    "  ************************************************** \n"
    "  * GAV                                            *\n"
    "  * for general problem definitions                *\n"
    "  *                                                *\n"
    "  **************************************************\n\n";

// What the console shows at an orderly stop, just before the last pause.
inline const std::string StopMessage =
    "\n\n*******************************************\n"
    "Program stop by user or stopping condition.\n"
    "Simulator will also be stopped.\n"
    "*******************************************\n\n";

// The block that a failed hand-over appends to Errors.Msg, with the line
// that explains it where there is one.
inline std::string failed_transmission(const std::string& task, int generation,
                                       const std::string& explanation = "") {
    return "Run time problem executing the task \"" + task + "\":\n" +
           "Faulty transmission of an individual in " + std::to_string(generation) +
           ". generation\n" + explanation + "Execution is stopped\n\n";
}

}  // namespace support
