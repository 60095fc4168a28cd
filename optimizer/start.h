// Start-up of a run: seed, configuration, the simulator in the background,
// the history heading and the first parents, built and evaluated.
#pragma once

namespace evolvo {

// What the console shows when the command interpreter cannot run at all.
inline constexpr char Simulator_nicht_gestartet[] =
    "\n\n\aSpecified simulator couldn't be started!!\n";

// Returns 1 when the run is ready to breed; every failure ends the program here.
int init();

// The steps of init after the configuration, in their order.
void starte_Simulator();
void schreibe_Kopfzeile();
void erzeuge_Eltern(float init_var);
// The strategy's start individuals, evaluated, each reported as it is filed.
void bewerte_Eltern();

}  // namespace evolvo
