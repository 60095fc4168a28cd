/*
 * Carries a call from the command line to the exit status. Help, version and usage errors are
 * answered at once; otherwise gnuplot is looked up and the run is drawn once or watched. Picture
 * names go to out, notes and errors to err. A PlotError from either path becomes a message and the
 * status it carries.
 */
#include "plot/program.h"

#include "plot/drawing.h"
#include "plot/error.h"
#include "plot/options.h"
#include "plot/watch.h"

namespace evolvo::plot {

namespace {

// Reaches its 0 only when draw returns; a PlotError passes through to run_program.
int draw_once(const Options& o, const Seam& seam, const std::string& gnuplot, std::ostream& out,
              std::ostream& err) {
    const Drawn d = draw(o, seam, gnuplot, err);
    for (const std::string& n : d.notes) err << "evolvo-plot: " << n << "\n";
    for (const std::string& p : d.pictures) out << p << "\n";
    return 0;
}

}  // namespace

int run_program(int argc, char** argv, const Seam& seam, std::ostream& out, std::ostream& err) {
    const ParsedOptions parsed = parse_options(argc, argv);
    switch (parsed.action) {
        case ParsedOptions::Action::help:
            out << help_text();
            return 0;
        case ParsedOptions::Action::version:
            out << version_text();
            return 0;
        case ParsedOptions::Action::usage_error:
            err << "evolvo-plot: " << parsed.message << "\n";
            return status_input;
        case ParsedOptions::Action::draw:
            break;
    }
    // Looked up only after the other actions have returned, so --help and --version work without
    // gnuplot.
    const std::string gnuplot = seam.find_program("gnuplot");
    if (gnuplot.empty()) {
        err << "evolvo-plot: gnuplot is not on PATH (Debian: apt-get install gnuplot-nox)\n";
        return status_input;
    }
    try {
        const Options& o = parsed.options;
        return o.watch ? watch(o, seam, gnuplot, out, err) : draw_once(o, seam, gnuplot, out, err);
    } catch (const PlotError& e) {
        err << "evolvo-plot: " << e.what() << "\n";
        return e.status();
    }
}

}  // namespace evolvo::plot
