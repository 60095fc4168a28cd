// A scratch directory of its own for each test, removed afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class Arbeitsordner {
public:
    Arbeitsordner();
    ~Arbeitsordner();
    Arbeitsordner(const Arbeitsordner&) = delete;
    Arbeitsordner& operator=(const Arbeitsordner&) = delete;

    const std::filesystem::path& pfad() const { return pfad_; }
    std::string datei(const std::string& name) const { return (pfad_ / name).string(); }
    void schreibe(const std::string& name, const std::string& inhalt) const;
    // The file's content, or nothing when there is no such file.
    std::optional<std::string> lies(const std::string& name) const;

private:
    std::filesystem::path pfad_;
};
