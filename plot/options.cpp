/*
 * Turns argv into a ParsedOptions: an action, the option values and, for a usage error, a message.
 * parse_options takes one option at a time from the reader, matching it against the table of long
 * names, and returns at the first help, version or error. Only a command line read to its end with
 * exactly one run directory left yields the draw action. Nothing is printed and no file is opened
 * here; the caller acts on the result.
 */
#include "plot/options.h"

#include <string>

#include "cli/option_reader.h"
#include "evolvo_version.h"

namespace evolvo::plot {

namespace {

// Long options without a short letter get codes from 1000 up, above any character, so they cannot
// collide with 'H' or ':' in parse_options' switch.
enum Code { code_help = 1000, code_version, code_interval, code_scale, code_log_x, code_log_y };

// A row whose last field is a short letter reaches the same case as that letter, so --history and
// -H need no separate handling. A new option needs a row here, a case in the switch and, if it has
// a letter, an entry in the short option string. The row of nulls marks the table's end and must
// stay last.
const option long_options[] = {
    {"history", required_argument, nullptr, 'H'},
    {"journal", required_argument, nullptr, 'j'},
    {"evaluations", required_argument, nullptr, 'e'},
    {"output", required_argument, nullptr, 'o'},
    {"run", required_argument, nullptr, 'r'},
    {"watch", no_argument, nullptr, 'w'},
    {"interval", required_argument, nullptr, code_interval},
    {"scale", required_argument, nullptr, code_scale},
    {"log-x", no_argument, nullptr, code_log_x},
    {"log-y", no_argument, nullptr, code_log_y},
    {"help", no_argument, nullptr, code_help},
    {"version", no_argument, nullptr, code_version},
    {nullptr, 0, nullptr, 0},
};

// A whole number in [low, high], nothing else around it.
bool whole_number(const char* text, long low, long high, int& number) {
    const auto n = cli::whole_number(text, low, high);
    // Written only on success, so a refused text leaves the caller's value as it was. The cast
    // loses nothing as long as the bounds fit an int, as 1000000 and 3600 do.
    if (n) number = static_cast<int>(*n);
    return n.has_value();
}

// The match is exact, case included; for any other name scale keeps its value and the result is
// false.
bool scale_named(const std::string& name, Scale& scale) {
    if (name == "auto")
        scale = Scale::automatic;
    else if (name == "log")
        scale = Scale::logarithmic;
    else if (name == "linear")
        scale = Scale::linear;
    else
        return false;
    return true;
}

// Starts from a fresh ParsedOptions, so options read before the error are dropped. Callers pass
// only what is wrong; the pointer to --help is added here.
ParsedOptions usage_error(const std::string& message) {
    ParsedOptions p;
    p.action = ParsedOptions::Action::usage_error;
    p.message = message + " (evolvo-plot --help for the usage)";
    return p;
}

}  // namespace

ParsedOptions parse_options(int argc, char** argv) {
    ParsedOptions p;
    Options& o = p.options;
    // The leading ':' makes a missing value come back as ':' rather than '?', which lets the
    // switch tell it from an unknown option. A colon after a letter means that it takes a value; w
    // has none.
    cli::OptionReader reader(argc, argv, ":H:j:e:o:r:w", long_options);
    // A repeated option overwrites its earlier value: -r 1 -r 3 leaves run at 3.
    for (int c; (c = reader.next()) != -1;) {
        switch (c) {
            case 'H':
                o.history = optarg;
                break;
            case 'j':
                o.journal = optarg;
                break;
            case 'e':
                o.evaluations = optarg;
                break;
            case 'o':
                o.output = optarg;
                break;
            case 'w':
                o.watch = true;
                break;
            case 'r':
                // 0 is refused because Options::run uses it for the last run, which is what
                // leaving the option out gives.
                if (!whole_number(optarg, 1, 1000000, o.run))
                    return usage_error(std::string("--run: '") + optarg +
                                       "' is not a run number from 1");
                break;
            case code_interval:
                if (!whole_number(optarg, 1, 3600, o.interval))
                    return usage_error(std::string("--interval: '") + optarg +
                                       "' is not a number of seconds from 1 to 3600");
                break;
            case code_scale:
                if (!scale_named(optarg, o.scale))
                    return usage_error(std::string("--scale: '") + optarg +
                                       "' is not auto, log or linear");
                break;
            case code_log_x:
                o.log_x = true;
                break;
            case code_log_y:
                o.log_y = true;
                break;
            case code_help:
                // Returning here skips the check for a run directory, so --help alone is enough.
                // Options are handled in order, so a bad one before it is still reported instead.
                p.action = ParsedOptions::Action::help;
                return p;
            case code_version:
                p.action = ParsedOptions::Action::version;
                return p;
            case ':':
                return usage_error(reader.refused() + " needs a value");
            default:
                return usage_error("unknown option " + reader.refused());
        }
    }
    // The first argument that is not an option. For "evolvo-plot -w a b" rest is 2 and argc 4, so
    // two arguments remain and the message below names b.
    const int rest = reader.index();
    if (rest == argc) return usage_error("the run directory is missing");
    if (argc - rest > 1)
        return usage_error(std::string("one run directory only, not also '") + argv[rest + 1] +
                           "'");
    o.run_dir = argv[rest];
    return p;
}

// The defaults and limits in this text are typed by hand, not taken from Options or the parser, so
// a change to either has to be repeated here.
std::string help_text() {
    return "Usage: evolvo-plot [OPTION]... RUN_DIR\n"
           "Draws PNG pictures of an evolvo run with gnuplot: best.png (the best value by\n"
           "generation, from the history file) and, where a journal or evolvo-sim's evaluation\n"
           "log is there, evaluations.png (every evaluation's value) and parameters.png (each\n"
           "parameter's course over the run). Of a calibration also fit.png and residuals.png,\n"
           "and from evolvo-fit's files observations.png, profiles.png and fit-progress.png.\n"
           "\n"
           "  -H, --history FILE      the history file (default: history_file of strateg.dat)\n"
           "  -j, --journal FILE      the run's journal (default: the one *.journal in RUN_DIR)\n"
           "  -e, --evaluations FILE  evolvo-sim's evaluation log (default: the log of\n"
           "                          evolvo-sim.cfg, or evolvo-sim.csv)\n"
           "  -o, --output DIR        where the pictures go (default: RUN_DIR)\n"
           "  -r, --run N             the N-th run of a history file of several (default: last)\n"
           "  -w, --watch             draw again whenever the files change, until the run ends\n"
           "      --interval SECONDS  how often --watch looks at the files (default 2)\n"
           "      --scale auto|log|linear  the value axes (auto: logarithmic when every value\n"
           "                          is positive and they span a factor of 10 or more)\n"
           "      --log-x             fit.png's x axis logarithmic (default linear)\n"
           "      --log-y             fit.png's y axis logarithmic (default linear)\n"
           "      --help              this text\n"
           "      --version           the version\n"
           "\n"
           "The names in strateg.dat and evolvo-sim.cfg are taken from RUN_DIR, the names given\n"
           "as options from the current directory. Exit status: 0 when drawn, 1 when gnuplot\n"
           "failed, 2 for a bad option, a missing or unusable file, or no gnuplot on PATH.\n";
}

// EVOLVO_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
std::string version_text() { return "evolvo-plot " EVOLVO_VERSION "\n"; }

}  // namespace evolvo::plot
