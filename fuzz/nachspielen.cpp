// Without libFuzzer (another compiler than clang): a target built with this
// driver runs each file named on its command line once, so the seed corpora
// and the crash findings replay as ordinary tests, also under the sanitizers
// of the gcc build. Options of the fuzzer, led by '-', are passed over.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse);

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    int gespielt = 0;
    for (int k = 1; k < argc; ++k) {
        const std::string pfad = argv[k];
        if (pfad.empty() || pfad[0] == '-') continue;
        std::ifstream ein(pfad, std::ios::binary);
        if (!ein) {
            std::fprintf(stderr, "cannot read %s\n", pfad.c_str());
            return 1;
        }
        const std::vector<char> inhalt{std::istreambuf_iterator<char>(ein),
                                       std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", pfad.c_str(), inhalt.size());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(inhalt.data()), inhalt.size());
        ++gespielt;
    }
    std::fprintf(stderr, "%d inputs replayed\n", gespielt);
    return 0;
}
