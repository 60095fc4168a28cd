/*
 * Makes scratch directories and moves whole files in and out in binary mode, so bytes pass
 * unchanged in both directions.
 */
#include "files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "evolvo-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("no scratch directory");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // Taking an error_code keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace support
