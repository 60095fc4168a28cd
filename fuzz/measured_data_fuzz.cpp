// peakprobe's measured-data file, written by whoever runs the evaluator: the
// whole run from the command line to the output file, with the input as the
// data file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common.h"
#include "peakprobe/lauf.h"
#include "peakprobe/scheitern.h"
#include "peakprobe/zustand.h"

namespace {

constexpr const char* DataFile = "messdaten.txt";
constexpr const char* OutputFile = "ergebnis.txt";

int run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& arg : arguments) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    return peakprobe::lauf(static_cast<int>(arguments.size()), argv.data());
}

void check_result() {
    FUZZ_CHECK(peakprobe::Messdatzahl >= 1 &&
               peakprobe::Messdatzahl <= peakprobe::Hoechste_Messdatzahl);
    FUZZ_CHECK(!(peakprobe::Qsum < 0));
    FUZZ_CHECK(fuzz::read_file(OutputFile).rfind("Mittlerer quadrat. Fehler: ", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file(DataFile, data, size);
    std::remove(OutputFile);
    peakprobe::setze_zurueck();
    fuzz::replace_peakprobe_seam();
    const int status = run({"peakprobe", DataFile, "2.5", "0.5", "1.5", OutputFile});
    if (status == 0) {
        check_result();
        return 0;
    }
    // With a readable data file and a writable output the only failure left
    // is a file without a complete pair.
    FUZZ_CHECK(status == peakprobe::Fehlerstatus);
    FUZZ_CHECK(peakprobe::Messdatzahl == 0);
    FUZZ_CHECK(!fuzz::exists(OutputFile));
    return 0;
}
