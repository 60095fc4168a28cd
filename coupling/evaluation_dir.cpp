/*
 * Builds the directory an evaluation runs in: the old one is removed, a new one made, the case
 * copied or linked into it, and the declared outputs deleted last. The helpers pass file system
 * errors up in an error_code, and the exception with the directory's name is made from it in one
 * place per step. A stop during a copy takes the same way out, as operation_canceled, and evaluate
 * then tells it from a real failure by asking stop_requested itself.
 */
#include "coupling/evaluation_dir.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "exchange/simulator_side/simulator_side.h"

namespace evolvo::coupling {

namespace fs = std::filesystem;

namespace {

// A copy entry by entry: a symbolic link is copied as the link it is, so that
// a link back up (up -> ..) never copies the tree into itself, and a stop is
// seen between two entries.
void copy_tree(const fs::path& from, const fs::path& to, bool (*stop_requested)(),
               std::error_code& e) {
    fs::recursive_directory_iterator walk(from, e), end;
    for (; !e && walk != end; walk.increment(e)) {
        if (stop_requested && stop_requested()) {
            e = std::make_error_code(std::errc::operation_canceled);
            return;
        }
        // Lexically: fs::relative would resolve the very links kept.
        const fs::path target = to / walk->path().lexically_relative(from);
        // symlink_status looks at the link itself; status would follow it and take a link to a
        // directory for a directory.
        const fs::file_status status = walk->symlink_status(e);
        if (e) return;
        if (fs::is_symlink(status)) {
            fs::copy_symlink(walk->path(), target, e);
        } else if (fs::is_directory(status)) {
            // The walk meets a directory before its entries, so each target's parent already
            // exists.
            fs::create_directory(target, e);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(walk->path(), target, e);
        } else {
            throw std::runtime_error("the case directory " + from.string() + " holds " +
                                     walk->path().string() +
                                     ", neither a file, a directory nor a link");
        }
    }
}

void fill_from_case(const Configuration& c, const fs::path& dir, bool (*stop_requested)()) {
    // A relative link is resolved from where the link lies, not from the working directory, so the
    // links need absolute targets.
    const fs::path from = fs::absolute(c.case_dir);
    std::error_code e;
    if (c.link_case) {
        for (const fs::directory_entry& entry : fs::directory_iterator(from, e)) {
            // Only the top entries are linked; what lies below a linked directory is the case's
            // own and is shared by all evaluations.
            fs::create_symlink(entry.path(), dir / entry.path().filename(), e);
            // Leaves at the first error, since the next successful call would clear e and hide it.
            if (e) break;
        }
    } else {
        copy_tree(from, dir, stop_requested, e);
    }
    if (e)
        throw std::runtime_error("the case directory " + c.case_dir + " cannot be " +
                                 (c.link_case ? "linked" : "copied") + ": " + e.message());
}

}  // namespace

std::string prepare_directory(const Configuration& c, const std::string& work, long kennzahl) {
    return prepare_directory(c, work, kennzahl, nullptr);
}

std::string prepare_directory(const Configuration& c, const std::string& work, long kennzahl,
                              bool (*stop_requested)()) {
    // With work "run" and kennzahl 12 this is "run/12".
    return prepare_directory_at(c, (fs::path(work) / std::to_string(kennzahl)).string(),
                                stop_requested);
}

std::string prepare_directory_at(const Configuration& c, const std::string& path,
                                 bool (*stop_requested)()) {
    const fs::path dir = path;
    std::error_code e;
    fs::remove_all(dir, e);
    fs::create_directories(dir, e);
    if (e)
        throw std::runtime_error("the directory " + dir.string() +
                                 " cannot be made: " + e.message());
    if (!c.case_dir.empty()) fill_from_case(c, dir, stop_requested);
    // After the case is filled in, as it may hold outputs of an earlier run. For a linked entry
    // remove takes away the link and not its target, and an output that does not exist is no
    // error.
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
