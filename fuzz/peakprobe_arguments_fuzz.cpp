// peakprobe's command line, formed by whatever simulator runs it: the input
// split into arguments, one a line, behind the program name. Only names in
// the scratch directory are tried, so a run never touches a file outside it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "peakprobe/lauf.h"
#include "peakprobe/scheitern.h"
#include "peakprobe/zustand.h"

namespace {

constexpr const char* DataFile = "messdaten.txt";
constexpr const char* MeasuredData = "0 0.1\n0.5 1.9\n1 2.3\n1.5 1.2\n2 0.4\n";
constexpr std::size_t MaxArguments = 64;

// A last line end closes the last argument, it does not open an empty one.
std::vector<std::string> split(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"peakprobe"};
    std::string arg;
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] != '\n') {
            arg.push_back(static_cast<char>(data[k]));
            continue;
        }
        arguments.push_back(arg);
        arg.clear();
    }
    if (!arg.empty()) arguments.push_back(arg);
    return arguments;
}

int run(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& arg : arguments) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    return peakprobe::lauf(static_cast<int>(arguments.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::memchr(data, '/', size)) return 0;
    std::vector<std::string> arguments = split(data, size);
    if (arguments.size() > MaxArguments) return 0;
    // A run may have written its result over the data file.
    fuzz::write_file(DataFile, MeasuredData);
    peakprobe::setze_zurueck();
    fuzz::replace_peakprobe_seam();
    // The help or the version alone is answered and nothing else is done;
    // the program sees each argument up to its first zero byte.
    const char* first = arguments.size() == 2 ? arguments[1].c_str() : "";
    const bool question = std::strcmp(first, "--help") == 0 || std::strcmp(first, "--version") == 0;
    const int status = run(arguments);
    if (question) {
        FUZZ_CHECK(status == 0);
        return 0;
    }
    if (status == 0) {
        FUZZ_CHECK(arguments.size() == 6);
        FUZZ_CHECK(peakprobe::Messdatzahl >= 1);
        FUZZ_CHECK(fuzz::read_file(arguments[5].c_str()).rfind("Mittlerer quadrat. Fehler: ", 0) ==
                   0);
    } else {
        FUZZ_CHECK(status == peakprobe::Fehlerstatus);
    }
    // Every output goes again, so the scratch directory does not fill up.
    if (arguments.size() == 6) std::remove(arguments[5].c_str());
    return 0;
}
