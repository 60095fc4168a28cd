// What every fuzz target needs around the code it drives: a private working
// directory, a silenced console, the seams of both programs replaced so that
// no pause is waited, and a check that stops the run with a crash the fuzzer
// records. No part of either program ends the process: evolvo's failures
// come back as evolvo::Laufende, peakprobe's as its returned status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once, from LLVMFuzzerInitialize: the paths on the command line are made
// absolute (corpus, artifacts and dictionary stay where they were meant to
// be), then the process moves into a fresh scratch directory, removed at
// exit, and standard output goes to /dev/null.
void set_up(int* argc, char*** argv);

// Before each input: the hooks replaced (pauses skipped).
void replace_evolvo_seam();
void replace_peakprobe_seam();

void write_file(const char* name, const std::uint8_t* data, std::size_t size);
void write_file(const char* name, const std::string& content);
bool exists(const char* name);
std::string read_file(const char* name);

[[noreturn]] void broken(const char* condition, const char* file, int line);

}  // namespace fuzz

// An invariant of the code under test; a violation becomes a crash.
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::fuzz::broken(#condition, __FILE__, __LINE__))
