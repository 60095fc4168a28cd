// A seam for in-process tests of evolvo-plot: gnuplot is a stand-in that
// keeps each script and writes a small file wherever the script sets its
// output, pauses take no time and run a step of the test instead, and the
// signals and processes are what the test says.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plot/seam.h"

namespace plot_test {

struct FakeSystem {
    std::vector<std::string> scripts;
    int gnuplot_status = 0;
    std::string gnuplot_err;
    std::vector<int> pauses;                  // their milliseconds
    std::function<void(int pause)> on_pause;  // the pause's number, from 1
    int signal = 0;
    bool alive = true;
    bool gnuplot_found = true;
    static constexpr std::size_t most_pauses = 100;

    evolvo::plot::Seam seam();
};

// The pictures a script names ("set output '...'"), in its order.
std::vector<std::string> outputs(const std::string& script);

}  // namespace plot_test
