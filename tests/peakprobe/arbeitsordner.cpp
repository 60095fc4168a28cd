/*
 * Gives a test a directory under the system's temporary path, named after the running test plus a
 * random number, so it must be constructed while a test runs.
 */
#include "arbeitsordner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

std::string eindeutiger_Name() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("peakprobe_") + test->test_suite_name() + "_" + test->name();
    // Parameterized tests have '/' in their names, which would nest directories.
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name + "_" + std::to_string(std::random_device{}());
}

}  // namespace

Arbeitsordner::Arbeitsordner()
    : pfad_(std::filesystem::temp_directory_path() / eindeutiger_Name()) {
    std::filesystem::create_directories(pfad_);
}

Arbeitsordner::~Arbeitsordner() {
    // Taking the error code keeps file system errors from throwing out of the destructor.
    std::error_code egal;
    std::filesystem::remove_all(pfad_, egal);
}

void Arbeitsordner::schreibe(const std::string& name, const std::string& inhalt) const {
    std::ofstream(pfad_ / name, std::ios::binary) << inhalt;
}

std::optional<std::string> Arbeitsordner::lies(const std::string& name) const {
    std::ifstream ein(pfad_ / name, std::ios::binary);
    if (!ein) return std::nullopt;
    std::ostringstream inhalt;
    inhalt << ein.rdbuf();
    return inhalt.str();
}
