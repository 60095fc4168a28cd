#include "evaluation_dir.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "simulator_side.h"

namespace evolvo::coupling {

namespace fs = std::filesystem;

namespace {

void fill_from_case(const Configuration& c, const fs::path& dir) {
    const fs::path from = fs::absolute(c.case_dir);
    std::error_code e;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, e)) {
        const fs::path to = dir / entry.path().filename();
        if (c.link_case)
            fs::create_symlink(entry.path(), to, e);
        else
            fs::copy(entry.path(), to, fs::copy_options::recursive, e);
        if (e) break;
    }
    if (e)
        throw std::runtime_error("the case directory " + c.case_dir + " cannot be " +
                                 (c.link_case ? "linked" : "copied") + ": " + e.message());
}

}  // namespace

std::string prepare_directory(const Configuration& c, const std::string& work, long kennzahl) {
    const fs::path dir = fs::path(work) / std::to_string(kennzahl);
    std::error_code e;
    fs::remove_all(dir, e);
    fs::create_directories(dir, e);
    if (e)
        throw std::runtime_error("the directory " + dir.string() +
                                 " cannot be made: " + e.message());
    if (!c.case_dir.empty()) fill_from_case(c, dir);
    for (const std::string& output : c.outputs) {
        fs::remove(dir / output, e);
        if (e)
            throw std::runtime_error("the old output " + output +
                                     " cannot be removed: " + e.message());
    }
    return dir.string();
}

void remove_directory(const std::string& dir) {
    std::error_code e;
    fs::remove_all(dir, e);
}

void write_whole(const std::string& file, const std::string& content) {
    if (!evolvo::sim::write_file(file, content))
        throw std::runtime_error(file + " cannot be written: " +
                                 std::error_code(errno, std::generic_category()).message());
}

}  // namespace evolvo::coupling
