// What a run has done, told on standard error when it ends: evaluations
// filed, failed and replayed, the time it took, the best individual, the
// files written. A user reads it without opening a file.
// German–English: Bilanz = balance (the run's summary); beginne = begin; vermerke = note.
#pragma once

#include "base/laufzustand.h"
#include "base/population.h"

namespace evolvo {

// At the start of the run, after the configuration: the clock starts and
// the result file's name is kept, since the stop renames it.
void beginne_Bilanz(const Laufzustand& zustand);

// Every evaluation filed, start-up's included.
void vermerke_Bewertung(const Laufzustand& zustand, const Indi& ind);

// True once an evaluation gave a value that is a finite number.
bool hat_endlichen_Wert();

// The summary's lines, each led by "evolvo: ".
void melde_Bilanz(const Laufzustand& zustand);

}  // namespace evolvo
