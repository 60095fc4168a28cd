// What a resume checks before it touches any file: that the journal is
// complete and unfinished, that the command line, the configuration files
// and the history file fit it. Each check gives the refusal's line, empty
// when it passes.
// German–English: pruefe = check; Einstellungen = settings; Saat = seed; Historie = history.
#pragma once

#include <cstdint>
#include <string>

#include "optimizer/journalformat.h"
#include "optimizer/optionen.h"

namespace evolvo {

std::string pruefe_Einstellungen(const Journalkopf& kopf, const std::string& name);

// The seed and the strategy the resumed run goes on with: the journal's,
// which an option given again must match.
std::string pruefe_Saat(const Journalkopf& kopf, const Einstellungen& e, std::uint32_t& saat);
std::string pruefe_Strategie(const Journalkopf& kopf, const Einstellungen& e, Strategieart& art);
// An asynchronous run is resumed as one on as many simulators, a synchronous
// one as a synchronous one: the order its requests were asked in depends on
// both.
std::string pruefe_Asynchron(const Journalkopf& kopf, const Einstellungen& e);

// The configuration files as they are now against the journal's copies,
// naming the first line that differs.
std::string pruefe_Konfiguration(const Journalkopf& kopf);

// The history file must still hold what it held when the journal began.
std::string pruefe_Historie(const Journalkopf& kopf, const char* histofile);

// The two configuration files, in the order the journal keeps them.
inline constexpr const char* Konfigurationsdateien[] = {"conditio.dat", "strateg.dat"};

// A file's whole text; da tells whether it could be read.
std::string lies_ganz(const std::string& name, bool& da);

long long Dateilaenge(const char* name);

}  // namespace evolvo
