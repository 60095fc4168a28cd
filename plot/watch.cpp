/*
 * Draws a run's pictures again until the run is over or a signal came. Each round of watch looks
 * at the lock file and the signals, compares the files' signature with that of the round before,
 * draws when they differ, and pauses. The signals are caught before the loop, so that one of them
 * lets the round finish instead of killing the program.
 */
#include "plot/watch.h"

#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <vector>

#include "plot/drawing.h"
#include "plot/error.h"
#include "plot/run_files.h"
#include "plot/text_lines.h"

namespace evolvo::plot {

namespace {

// Size and modification time of each file the pictures come from.
std::vector<long long> signature(const Options& o) {
    std::vector<std::string> paths;
    try {
        const RunFiles f = locate_run_files(o);
        paths = {f.history, f.journal};
        for (const LogFile& l : f.logs) paths.push_back(l.path);
    } catch (const PlotError&) {
        // The first round draws even with an empty signature, so the fault of files not found
        // comes up again in draw, where watch deals with it.
        return {};
    }
    std::vector<long long> s;
    for (const std::string& p : paths) {
        struct stat st {};
        if (p.empty() || ::stat(p.c_str(), &st) != 0) {
            // A missing file still takes three places, so its appearing changes the signature.
            s.insert(s.end(), {-1, -1, -1});
            continue;
        }
        s.insert(s.end(),
                 {static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long long>(st.st_mtim.tv_nsec)});
    }
    return s;
}

// Each picture and each note is told once, not at every drawing.
class Teller {
public:
    Teller(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
    void picture(const std::string& path) {
        // insert tells whether the text is new. The prefix keeps a picture and a note of the same
        // text apart.
        if (told_.insert("picture " + path).second) out_ << path << std::endl;
    }
    void note(const std::string& text) {
        if (told_.insert("note " + text).second) err_ << "evolvo-plot: " << text << std::endl;
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    std::set<std::string> told_;
};

}  // namespace

bool run_over(const Options& o, const Seam& seam) {
    std::string text;
    // A lock file that cannot be read counts as the end of the run.
    if (!read_whole_file(lock_file(o), text)) return true;
    long pid = 0;
    if (std::sscanf(text.c_str(), "process %ld", &pid) != 1) return false;  // being written
    return !seam.process_alive(pid);
}

int watch(const Options& o, const Seam& seam, const std::string& gnuplot, std::ostream& out,
          std::ostream& err) {
    seam.catch_signals();
    Teller teller(out, err);
    std::vector<long long> last;
    bool drawn_once = false, looked = false;
    for (;;) {
        // Looked at before the drawing, so that the drawing shows the end.
        const bool last_look = run_over(o, seam) || seam.received_signal() != 0;
        bool ended = false;
        // Taken before the drawing: a file that changes while gnuplot works differs from this in
        // the next round and is drawn again.
        const std::vector<long long> now = signature(o);
        // The last condition matters when earlier tries failed and the files have not changed
        // since: the last round tries once more, so that the fault is thrown and not passed over
        // with status 0.
        if (!looked || now != last || (last_look && !drawn_once)) {
            looked = true;
            last = now;
            try {
                const Drawn d = draw(o, seam, gnuplot, err);
                for (const std::string& n : d.notes) teller.note(n);
                for (const std::string& p : d.pictures) teller.picture(p);
                drawn_once = true;
                ended = d.run_ended;
            } catch (const PlotError& e) {
                // A pending fault is waited out only while another round will follow.
                if (!e.pending() || last_look) throw;
                teller.note(std::string(e.what()) + "; waiting for the run");
            }
        }
        if (last_look || ended) return 0;
        seam.pause(o.interval * 1000);
    }
}

}  // namespace evolvo::plot
