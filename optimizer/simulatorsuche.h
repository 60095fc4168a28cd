// Finding the simulator before it is started. A command put in the
// background always "starts", so a name that the command interpreter cannot
// run would otherwise be waited for without end.
// German–English: Simulatorsuche = simulator search; Simulatorfehler = simulator fault.
#pragma once

#include <string>

namespace evolvo {

// Why the command interpreter could not run a program of this name: empty
// when it can. A name with a '/' is a path; any other is looked up in PATH,
// as the command interpreter does.
std::string Simulatorfehler(const std::string& name);

// The same reason without the word "simulator" in front, for any program.
std::string Programmfehler(const std::string& name);

}  // namespace evolvo
