/*
 * Moves a fuzzing process into a temporary directory of its own and reads and writes the files its
 * targets need there. richte_ein runs once and in a fixed order: paths in argv are resolved, the
 * directory is made and entered, its removal is registered, stdout is silenced. Kratzverzeichnis
 * carries the directory's name from there to the exit handler. verletzt is the common way out for
 * failed checks.
 */
#include "gemeinsam.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fuzz {

namespace {

std::string Kratzverzeichnis;

void raeume_auf() {
    // With an error_code a failed removal is ignored; the other overload would throw out of an
    // exit handler.
    std::error_code egal;
    if (!Kratzverzeichnis.empty()) std::filesystem::remove_all(Kratzverzeichnis, egal);
}

// Options of the fuzzer whose value is a path.
bool ist_Pfadoption(const std::string& arg, std::size_t& wertbeginn) {
    for (const char* option :
         {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir="}) {
        const std::string vorsilbe = option;
        // compare stops at the end of arg, so an argument shorter than the option simply does not
        // match.
        if (arg.compare(0, vorsilbe.size(), vorsilbe) == 0) {
            wertbeginn = vorsilbe.size();
            return true;
        }
    }
    return false;
}

// Started in /work, "funde/" becomes "/work/funde/"; an empty or already absolute path comes back
// unchanged.
std::string absolut(const std::string& pfad) {
    if (pfad.empty() || pfad[0] == '/') return pfad;
    // A prefix such as "funde/" must keep its trailing separator.
    return (std::filesystem::current_path() / pfad).string();
}

void mache_Pfade_absolut(int* argc, char*** argv) {
    static std::vector<std::string> texte;
    static std::vector<char*> zeiger;
    texte.assign(*argv, *argv + *argc);
    for (std::size_t k = 1; k < texte.size(); ++k) {
        std::string& arg = texte[k];
        std::size_t wertbeginn = 0;
        if (ist_Pfadoption(arg, wertbeginn))
            arg = arg.substr(0, wertbeginn) + absolut(arg.substr(wertbeginn));
        else if (!arg.empty() && arg[0] != '-')
            arg = absolut(arg);
    }
    // Left to itself the fuzzer would put a crashing input into the scratch
    // directory, which goes at exit.
    bool mit_Ablage = false;
    for (const std::string& arg : texte)
        mit_Ablage = mit_Ablage || arg.compare(0, 17, "-artifact_prefix=") == 0;
    // Started in /work this adds "-artifact_prefix=/work/./", and argc grows by one. It has to
    // happen before the pointers are collected.
    if (!mit_Ablage) texte.push_back("-artifact_prefix=" + absolut("./"));
    zeiger.clear();
    for (std::string& arg : texte) zeiger.push_back(&arg[0]);
    zeiger.push_back(nullptr);
    *argc = static_cast<int>(texte.size());
    *argv = zeiger.data();
}

}  // namespace

void richte_ein(int* argc, char*** argv) {
    // Must come before chdir: absolut resolves against the current directory.
    mache_Pfade_absolut(argc, argv);
    std::string muster = (std::filesystem::temp_directory_path() / "evolvo-fuzz-XXXXXX").string();
    if (!mkdtemp(&muster[0]) || chdir(muster.c_str()) != 0) {
        std::perror("scratch directory");
        std::abort();
    }
    // Set only once the directory exists and has been entered, so raeume_auf finds either a
    // finished name or an empty one.
    Kratzverzeichnis = muster;
    std::atexit(raeume_auf);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

void schreibe_Datei(const char* name, const std::uint8_t* daten, std::size_t groesse) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) verletzt("the scratch file can be created", __FILE__, __LINE__);
    // An empty input still leaves an empty file; daten is then not read.
    if (groesse > 0) std::fwrite(daten, 1, groesse, f);
    std::fclose(f);
}

void schreibe_Datei(const char* name, const std::string& inhalt) {
    schreibe_Datei(name, reinterpret_cast<const std::uint8_t*>(inhalt.data()), inhalt.size());
}

bool gibt_es(const char* name) { return access(name, F_OK) == 0; }

std::string lies_Datei(const char* name) {
    std::string inhalt;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return inhalt;
    // Read in blocks: 5000 bytes arrive as 4096, then 904, and a count of 0 ends the loop.
    char puffer[4096];
    std::size_t n;
    while ((n = std::fread(puffer, 1, sizeof puffer, f)) > 0) inhalt.append(puffer, n);
    std::fclose(f);
    return inhalt;
}

void verletzt(const char* bedingung, const char* datei, int zeile) {
    // Goes to stderr because richte_ein has sent stdout to /dev/null.
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", datei, zeile, bedingung);
    std::abort();
}

}  // namespace fuzz
