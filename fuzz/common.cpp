/*
 * Prepares the process for fuzzing and gives the targets small file helpers. set_up first rewrites
 * argv while the starting directory is still current, then enters a fresh temporary directory and
 * registers its removal. The file helpers use names as given, so relative ones land in that
 * directory. A failed check ends in broken, which reports on stderr and aborts.
 */
#include "common.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fuzz {

namespace {

std::string scratch_dir;

void remove_scratch_dir() {
    std::error_code ignored;
    if (!scratch_dir.empty()) std::filesystem::remove_all(scratch_dir, ignored);
}

// Options of the fuzzer whose value is a path.
bool is_path_option(const std::string& arg, std::size_t& value_start) {
    // A match leaves value_start just behind the '=': "-dict=words" gives 6. Without a match it is
    // left untouched.
    for (const char* option :
         {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir="}) {
        const std::string prefix = option;
        if (arg.compare(0, prefix.size(), prefix) == 0) {
            value_start = prefix.size();
            return true;
        }
    }
    return false;
}

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    // A prefix such as "findings/" must keep its trailing separator.
    return (std::filesystem::current_path() / path).string();
}

void make_paths_absolute(int* argc, char*** argv) {
    // Static because argv goes on pointing into these strings after the function has returned.
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.assign(*argv, *argv + *argc);
    // Starts at 1, so the program name stays as it was passed.
    for (std::size_t k = 1; k < texts.size(); ++k) {
        std::string& arg = texts[k];
        std::size_t value_start = 0;
        if (is_path_option(arg, value_start))
            arg = arg.substr(0, value_start) + absolute(arg.substr(value_start));
        else if (!arg.empty() && arg[0] != '-')
            arg = absolute(arg);
    }
    // Left to itself the fuzzer would put a crashing input into the scratch
    // directory, which goes at exit.
    bool has_artifact_prefix = false;
    for (const std::string& arg : texts)
        has_artifact_prefix = has_artifact_prefix || arg.compare(0, 17, "-artifact_prefix=") == 0;
    if (!has_artifact_prefix) texts.push_back("-artifact_prefix=" + absolute("./"));
    pointers.clear();
    // Pointers are taken only after the last push_back: growth of the vector may move the strings
    // and leave earlier pointers dangling.
    for (std::string& arg : texts) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    *argc = static_cast<int>(texts.size());
    *argv = pointers.data();
}

}  // namespace

void set_up(int* argc, char*** argv) {
    make_paths_absolute(argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "evolvo-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself, so chdir and scratch_dir get the real name.
    if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) {
        std::perror("scratch directory");
        std::abort();
    }
    scratch_dir = pattern;
    std::atexit(remove_scratch_dir);
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

void write_file(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) broken("the scratch file can be created", __FILE__, __LINE__);
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void write_file(const char* name, const std::string& content) {
    write_file(name, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
}

bool exists(const char* name) { return access(name, F_OK) == 0; }

std::string read_file(const char* name) {
    // A file that cannot be opened reads as empty, just like one without bytes; exists tells the
    // two apart.
    std::string content;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return content;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
    std::fclose(f);
    return content;
}

void broken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    // abort skips the atexit handlers, so the scratch directory stays behind after a broken
    // invariant.
    std::abort();
}

}  // namespace fuzz
