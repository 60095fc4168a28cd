// Start-up of a run: seed, configuration, the simulator in the background,
// the history heading and the first parents, built and evaluated.
// German–English: Start = start-up; erzeuge_Eltern = make the first parents; Kopfzeile = heading.
#pragma once

#include "base/laufzustand.h"
#include "base/stopgrund.h"

namespace evolvo {

// What the console shows when the command interpreter cannot run at all.
inline constexpr char Simulator_nicht_gestartet[] =
    "\n\n\aSpecified simulator couldn't be started!!\n";

// Stopgrund::keiner when the run is ready to breed, else the reason to stop
// that came while the parents were evaluated. A failure of start-up leaves
// the run (verlasse_Lauf) where it is noticed.
Stopgrund init(Laufzustand& zustand);

// The steps of init after the configuration, in their order.
void starte_Simulator(const Laufzustand& zustand);
void schreibe_Kopfzeile(const Laufzustand& zustand);
void erzeuge_Eltern(float init_var, Zufallsgenerator& zufall);
// The strategy's start individuals, evaluated, each reported as it is filed;
// the reason to stop, when one came.
Stopgrund bewerte_Eltern(Laufzustand& zustand);

}  // namespace evolvo
