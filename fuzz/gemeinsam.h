// What every fuzz target needs around the code it drives: a private working
// directory, a silenced console, the seams of both programs replaced so that
// no pause is waited and no end of the program leaves the process, and a
// check that stops the run with a crash the fuzzer records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Thrown where a program would end.
struct Ende {
    int status;
};

// Once, from LLVMFuzzerInitialize: the paths on the command line are made
// absolute (corpus, artifacts and dictionary stay where they were meant to
// be), then the process moves into a fresh scratch directory, removed at
// exit, and standard output goes to /dev/null.
void richte_ein(int* argc, char*** argv);

// Before each input: the hooks replaced (pauses skipped, the end thrown as
// Ende, the command interpreter answering 0).
void ersetze_evolvo_Naht();
void ersetze_peakprobe_Naht();

void schreibe_Datei(const char* name, const std::uint8_t* daten, std::size_t groesse);
void schreibe_Datei(const char* name, const std::string& inhalt);
bool gibt_es(const char* name);
std::string lies_Datei(const char* name);

[[noreturn]] void verletzt(const char* bedingung, const char* datei, int zeile);

}  // namespace fuzz

// An invariant of the code under test; a violation becomes a crash.
#define PRUEFE(bedingung) \
    ((bedingung) ? static_cast<void>(0) : ::fuzz::verletzt(#bedingung, __FILE__, __LINE__))
