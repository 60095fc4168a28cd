/*
 * Each function of the seam holds a pointer to its FakeSystem, so a test can change the fields
 * between calls and read the kept scripts and pauses afterwards. The FakeSystem must therefore
 * outlive the seam and not be moved.
 */
#include "fake_seam.h"

#include <csignal>
#include <sstream>

#include "files.h"

namespace plot_test {

// Only a whole line counts: "set output 'a.png'" gives a.png, while a bare "set output" or one
// with text after the closing quote is passed over.
std::vector<std::string> outputs(const std::string& script) {
    std::vector<std::string> names;
    std::istringstream in(script);
    const std::string start = "set output '";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0 && line.back() == '\'')
            names.push_back(line.substr(start.size(), line.size() - start.size() - 1));
    return names;
}

evolvo::plot::Seam FakeSystem::seam() {
    evolvo::plot::Seam s;
    s.find_program = [this](const std::string& name) {
        return gnuplot_found ? "/fake/bin/" + name : std::string();
    };
    s.run = [this](const std::string&, const std::string& input) {
        scripts.push_back(input);
        // A failing status leaves no picture behind, though the script is already kept.
        if (gnuplot_status == 0)
            for (const std::string& out : outputs(input)) support::write_file(out, "\x89PNG fake");
        return evolvo::plot::Finished{gnuplot_status, gnuplot_err};
    };
    s.pause = [this](int milliseconds) {
        pauses.push_back(milliseconds);
        // The pause is recorded first, so the first step gets 1.
        if (on_pause) on_pause(static_cast<int>(pauses.size()));
        // A watch that never ends by itself is ended, so that its test fails
        // on the count of pauses rather than hang.
        if (pauses.size() >= most_pauses) signal = SIGTERM;
    };
    s.catch_signals = [] {};
    s.received_signal = [this] { return signal; };
    s.process_alive = [this](long) { return alive; };
    return s;
}

}  // namespace plot_test
