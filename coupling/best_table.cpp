/*
 * Keeps a copy of the table with the lowest value on disk and the value to beat in memory.
 * start_best() comes first, as it empties the directory and sets the threshold; keep_if_better()
 * then replaces the table, next the sidecar, and lowers the threshold last.
 */
#include "coupling/best_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "exchange/simulator_side/simulator_side.h"

namespace evolvo::coupling {

namespace fs = std::filesystem;

namespace {

std::string file_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes target whole through target.part and a rename; what failed, or "".
std::string replace_file(const std::string& target, const std::string& source_file,
                         const std::string* content) {
    // In the target's own directory, so that the rename stays within one file system and replaces
    // the target in one step.
    const std::string part = target + ".part";
    std::error_code ec;
    if (content) {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << *content;
        // Closed before the test, so that an error in writing out the buffer counts as well.
        out.close();
        if (!out) return part + " cannot be written";
    } else if (!fs::copy_file(source_file, part, fs::copy_options::overwrite_existing, ec)) {
        return source_file + " cannot be copied to " + part + ": " + ec.message();
    }
    if (std::rename(part.c_str(), target.c_str()) != 0) {
        // Saved first, because remove() may change errno.
        const std::string why = std::strerror(errno);
        std::remove(part.c_str());
        return part + " cannot be renamed to " + target + ": " + why;
    }
    return "";
}

}  // namespace

BestTable start_best(const std::string& work, const std::string& table, const std::string& name) {
    // With infinity as the start, the first finite value is kept.
    BestTable b{work + "/" + name, table, HUGE_VAL};
    std::error_code ec;
    fs::remove_all(b.dir, ec);
    return b;
}

std::string keep_if_better(BestTable& best, const std::string& eval_dir, long kennzahl,
                           double value) {
    // A tie keeps the earlier table: after 0.5, another 0.5 changes nothing.
    if (!std::isfinite(value) || !(value < best.value)) return "";
    std::error_code ec;
    fs::create_directories(best.dir, ec);
    if (ec) return "the directory " + best.dir + " cannot be made: " + ec.message();
    // Only the file name is kept: a table "out/t.csv" lands directly in best.dir as "t.csv".
    std::string failed =
        replace_file(best.dir + "/" + file_name(best.table), eval_dir + "/" + best.table, nullptr);
    if (!failed.empty()) return failed;
    const std::string line =
        std::to_string(kennzahl) + " " + evolvo::sim::number_text(value) + "\n";
    std::string sidecar_failed = replace_file(best.dir + "/" + best_sidecar, "", &line);
    if (!sidecar_failed.empty()) return sidecar_failed;
    // Reached only when both files are in place; after a failure the next evaluation is still
    // measured against the old value.
    best.value = value;
    return "";
}

}  // namespace evolvo::coupling
