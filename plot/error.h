// A fault that ends evolvo-plot with one line on standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace evolvo::plot {

// Exit statuses: 2 for bad input (options, run directory, files), 1 when
// gnuplot fails on a script evolvo-plot wrote.
inline constexpr int status_input = 2;
inline constexpr int status_gnuplot = 1;

class PlotError : public std::runtime_error {
public:
    explicit PlotError(const std::string& message, int status = status_input)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }
    // A run that is still young may put it right: no history file yet, no
    // run in it yet, no best value yet. --watch waits for those.
    bool pending() const { return pending_; }
    static PlotError pending(const std::string& message) {
        PlotError e(message);
        e.pending_ = true;
        return e;
    }

private:
    int status_;
    bool pending_ = false;
};

}  // namespace evolvo::plot
