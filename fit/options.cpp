/*
 * Turns evolvo-fit's argument vector into a CommandLine, or into an early answer or refusal. The
 * reader hands over one option code at a time, and a first switch stores its value in Options,
 * passing the codes it does not know to a second switch for the error bars. Helpers check each
 * value's form and range and throw a UsageError, which the outer function catches and turns into
 * the refusal. Rules that involve two options wait until the options have been read, except the
 * clash of the two sigma options, which shows in the stored mode. An option not given keeps its
 * initial value from Options.
 */
#include "fit/options.h"

#include <cstdio>
#include <string>

#include "cli/option_reader.h"
#include "evolvo_version.h"

namespace evolvo::fit {

// The defaults quoted here are plain text, not taken from the initial values in Options, so a
// changed default has to be changed in both places.
const char* const usage =
    "usage: evolvo-fit [OPTION]... [CONFIGURATION]\n"
    "Fits the parameters of conditio.dat to the series or observation rules of an\n"
    "evolvo-sim configuration (default evolvo-sim.cfg, or EVOLVO_SIM_CONFIG) by\n"
    "bounded Levenberg-Marquardt, running the model itself, and gives their\n"
    "standard errors.\n"
    "\n"
    "      --diff-step H         relative difference step of the Jacobian (default 1e-4)\n"
    "      --central             central differences (two runs per parameter)\n"
    "      --jacobian full|broyden  estimate J after each step, or update it by\n"
    "                            Broyden's rank-one rule between estimates (default)\n"
    "      --max-evaluations N   model runs at most (default 100 * (parameters + 1))\n"
    "  -j, --jobs N              up to N model runs at once (default 1)\n"
    "      --launcher 'CMD'      run each model command through CMD\n"
    "      --start FILE          start from the best in evolvo's result file\n"
    "      --uncertainty-only    only the Jacobian and the error bars at the start\n"
    "      --multistart K        also fit from K Halton points in the bounds\n"
    "      --fits-at-once N      fits of --multistart and --profile side by side (default 2)\n"
    "  -o, --result FILE         the result file (default evolvo-fit.erg)\n"
    "      --log FILE            the fit's evaluation log (default evolvo-fit.csv)\n"
    "      --ftol X              stop when the sum of squares falls by less (default 1e-8)\n"
    "      --xtol X              stop when the step is relatively smaller (default 1e-8)\n"
    "      --gtol X              stop when the gradient is smaller (default 1e-8)\n"
    "      --singular-limit X    J counts as singular below this condition (default 1e-6)\n"
    "      --profile[=NAMES]     profile intervals of these parameters (comma-separated;\n"
    "                            default all) after the fit\n"
    "      --absolute-sigma      the residuals' errors are the given ones: no s^2 scaling\n"
    "                            (the default where every residual has an error given)\n"
    "      --relative-sigma      scale the covariance by s^2 even where errors are given\n"
    "      --confidence P        each parameter's interval at level P (e.g. 0.95)\n"
    "      --correlation-warning R  name the pairs correlated beyond R (default 0.95)\n"
    "  -h, --help                show this help and exit\n"
    "      --version             show the version and exit\n";

// The pieces are joined at compile time, so EVOLVO_VERSION must be a string literal.
const char* const version_line = "evolvo-fit " EVOLVO_VERSION "\n";

namespace {

// Codes for options without a short letter. They count up from 256, above every character code, so
// none can be mistaken for 'h', 'j', 'o', ':' or '?'; diff_step_option is 257.
enum {
    version_option = 256,
    diff_step_option,
    central_option,
    jacobian_option,
    max_evaluations_option,
    launcher_option,
    start_option,
    uncertainty_only_option,
    ftol_option,
    xtol_option,
    gtol_option,
    singular_limit_option,
    profile_option,
    absolute_sigma_option,
    relative_sigma_option,
    confidence_option,
    correlation_warning_option,
    log_option,
    multistart_option,
    fits_at_once_option,
};

// An option with a short letter carries that letter as its code, so --jobs and -j reach the same
// case. An optional_argument is taken only when joined by '=': in "--profile a" the a is an
// operand, not a parameter name. The row of nulls marks the end of the table and must stay last.
const option options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {"diff-step", required_argument, nullptr, diff_step_option},
    {"central", no_argument, nullptr, central_option},
    {"jacobian", required_argument, nullptr, jacobian_option},
    {"max-evaluations", required_argument, nullptr, max_evaluations_option},
    {"jobs", required_argument, nullptr, 'j'},
    {"launcher", required_argument, nullptr, launcher_option},
    {"start", required_argument, nullptr, start_option},
    {"uncertainty-only", no_argument, nullptr, uncertainty_only_option},
    {"result", required_argument, nullptr, 'o'},
    {"ftol", required_argument, nullptr, ftol_option},
    {"xtol", required_argument, nullptr, xtol_option},
    {"gtol", required_argument, nullptr, gtol_option},
    {"singular-limit", required_argument, nullptr, singular_limit_option},
    {"profile", optional_argument, nullptr, profile_option},
    {"absolute-sigma", no_argument, nullptr, absolute_sigma_option},
    {"relative-sigma", no_argument, nullptr, relative_sigma_option},
    {"confidence", required_argument, nullptr, confidence_option},
    {"correlation-warning", required_argument, nullptr, correlation_warning_option},
    {"log", required_argument, nullptr, log_option},
    {"multistart", required_argument, nullptr, multistart_option},
    {"fits-at-once", required_argument, nullptr, fits_at_once_option},
    {nullptr, 0, nullptr, 0},
};

// Carries a finished message out of any helper to the one catch in read_command_line, so the
// helpers need no error return.
struct UsageError {
    std::string what;
};

// The bounds serve both the check and the message, so the two cannot disagree: for --diff-step the
// text reads "a number from 1e-12 to 0.5".
double number(const std::string& name, const char* text, double low, double high) {
    if (const auto x = cli::real_number(text, low, high)) return *x;
    char range[80];
    std::snprintf(range, sizeof range, "a number from %g to %g", low, high);
    throw UsageError{name + " wants " + range + ", not '" + text + "'"};
}

long whole(const std::string& name, const char* text, long low, long high) {
    if (const auto x = cli::whole_number(text, low, high)) return *x;
    throw UsageError{name + " wants a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'"};
}

// The launcher is read by the command interpreter, which takes a first word
// of quotes alone ('' or "") for a program of no name and fails every model
// run with "Permission denied". The word ends at the first blank outside
// quotes; an unclosed quote is left to the interpreter's own message.
bool first_word_is_empty(const std::string& launcher) {
    // For a launcher of blanks alone this is npos, the loop does not run and the answer is true;
    // launcher() sorts that case out beforehand.
    std::size_t i = launcher.find_first_not_of(" \t");
    // Each pass skips one empty pair of quotes. With '' nice, i goes from 0 to the closing quote
    // at 1, then to the blank at 2, and the word is empty. With ''nice, i reaches the n at 2, and
    // the word has text.
    for (; i < launcher.size() && launcher[i] != ' ' && launcher[i] != '\t'; ++i) {
        const char c = launcher[i];
        if (c != '\'' && c != '"') return false;
        const std::size_t close = launcher.find(c, i + 1);
        // A closing quote further on than i + 1 means there is text between the quotes, so the
        // word names something.
        if (close == std::string::npos || close > i + 1) return false;
        // Stands on the closing quote; the loop's own ++i then steps past it.
        i = close;
    }
    return true;
}

// Declared ahead because read_option falls back on it and its definition comes later.
void read_error_option(int o, const std::string& name, const char* value, Options& f);

// 0 and 1 themselves would be an empty or an endless interval.
double level(const std::string& name, const char* text) {
    const auto x = cli::real_number(text, 0, 1);
    // Written as a negated "inside" test so that a nan, for which both comparisons are false, is
    // refused as well.
    if (!x || !(*x > 0 && *x < 1))
        throw UsageError{name + " wants a level between 0 and 1 such as 0.95, not '" + text + "'"};
    return *x;
}

std::string launcher(const std::string& name, const char* value) {
    std::string text = value;
    // Must come before the test of the first word, which is true for blanks too and would give the
    // less fitting message.
    if (text.find_first_not_of(" \t") == std::string::npos)
        throw UsageError{name + ": '" + text + "' names no program"};
    if (first_word_is_empty(text))
        throw UsageError{name + ": the first word of \"" + text +
                         "\" is empty to the command interpreter and names no program"};
    return text;
}

// --profile alone: every parameter; --profile=a,b: these, once each.
void read_profile(const std::string& name, const char* value, Options& f) {
    // Set before the value is looked at: with no value the flag is on and no names are added, and
    // an empty list stands for all parameters.
    f.profile = true;
    if (!value) return;
    const std::string text = value;
    // For "a,b" the first pass takes "a" and sets at to 2; the second finds no comma, takes the
    // rest and returns. For "a," the second pass starts at the end of the text, where substr still
    // gives an empty string, and the name is refused.
    for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        const std::string one = text.substr(at, comma == std::string::npos ? comma : comma - at);
        if (one.empty()) throw UsageError{name + ": an empty parameter name in '" + text + "'"};
        f.profile_names.push_back(one);
        if (comma == std::string::npos) return;
        at = comma + 1;
    }
}

// true: broyden.
bool jacobian_kind(const std::string& name, const char* value) {
    const std::string text = value;
    if (text == "full" || text == "broyden") return text == "broyden";
    throw UsageError{name + " wants full or broyden, not '" + text + "'"};
}

// Options without a value just set a flag and leave value untouched. A repeated option overwrites
// the earlier one, but the names of several --profile=... add up.
void read_option(int o, const std::string& name, const char* value, Options& f) {
    switch (o) {
        case diff_step_option:
            f.diff_step = number(name, value, 1e-12, 0.5);
            break;
        case central_option:
            f.central = true;
            break;
        case jacobian_option:
            f.broyden = jacobian_kind(name, value);
            break;
        case max_evaluations_option:
            // The lower limit of 1 keeps 0 free for its meaning in Options, the default of 100 *
            // (parameters + 1), which is 600 for five parameters.
            f.max_evaluations = whole(name, value, 1, 100000000);
            break;
        case 'j':
            // The range check up to 1024 comes first, so the cast to int loses nothing.
            f.jobs = static_cast<int>(whole(name, value, 1, 1024));
            break;
        case launcher_option:
            f.launcher = launcher(name, value);
            break;
        case start_option:
            f.start_file = value;
            break;
        case uncertainty_only_option:
            f.uncertainty_only = true;
            break;
        case 'o':
            // An empty name, as in --result=, is refused before it can replace the default.
            if (!*value) throw UsageError{name + " wants a file name"};
            f.result_file = value;
            break;
        case log_option:
            if (!*value) throw UsageError{name + " wants a file name"};
            f.log_file = value;
            break;
        case ftol_option:
            f.ftol = number(name, value, 0, 1);
            break;
        case xtol_option:
            f.xtol = number(name, value, 0, 1);
            break;
        case gtol_option:
            f.gtol = number(name, value, 0, 1);
            break;
        case singular_limit_option:
            f.singular_limit = number(name, value, 0, 1);
            break;
        case multistart_option:
            // From 1, because 0 in Options means the given start alone; a value above 0 thus tells
            // that the option was given.
            f.multistart = whole(name, value, 1, 100000);
            break;
        case profile_option:
            read_profile(name, value, f);
            break;
        case fits_at_once_option:
            f.fits_at_once = whole(name, value, 1, 1024);
            break;
        default:
            read_error_option(o, name, value, f);
            break;
    }
}

// The options of the error bars' meaning and their report.
void read_error_option(int o, const std::string& name, const char* value, Options& f) {
    switch (o) {
        case absolute_sigma_option:
        case relative_sigma_option: {
            const SigmaMode m =
                o == absolute_sigma_option ? SigmaMode::absolute : SigmaMode::relative;
            // automatic here means that neither option has come yet. Giving the same one twice
            // passes; the opposite one is refused in either order.
            if (f.sigma != SigmaMode::automatic && f.sigma != m)
                throw UsageError{"--absolute-sigma and --relative-sigma exclude each other"};
            f.sigma = m;
            break;
        }
        case confidence_option:
            // level() keeps out 0, which in Options stands for no intervals.
            f.confidence = level(name, value);
            break;
        case correlation_warning_option:
            f.correlation_warning = number(name, value, 0, 1);
            break;
        // A code without a case in either switch ends here without effect, so an option added to
        // the table needs a case in one of them.
        default:
            break;
    }
}

}  // namespace

// Options are handled from left to right, and --help or --version answers on the spot: "--help
// --ftol x" prints the help, while "--ftol x --help" is refused for the x.
CommandLine read_command_line(int argc, char** argv) {
    // A leading ':' in the letters makes a missing value ':', apart from '?'.
    cli::OptionReader reader(argc, argv, "+:hj:o:", options);
    CommandLine c;
    try {
        for (int o; (o = reader.next()) != -1;) {
            if (o == 'h') return cli::answer<CommandLine>(usage);
            if (o == version_option) return cli::answer<CommandLine>(version_line);
            // This and '?' must be caught before read_option, where both codes would pass through
            // the switches unnoticed.
            if (o == ':')
                throw UsageError{"the option '" + reader.refused_name() + "' wants a value"};
            if (o == '?') throw UsageError{"unknown option '" + reader.refused_name() + "'"};
            read_option(o, reader.name(), reader.value(), c.options);
        }
        // Checked after the loop, since the two options may come in either order.
        if (c.options.multistart > 0 && c.options.uncertainty_only)
            throw UsageError{"--multistart fits and --uncertainty-only does not; give one of them"};
        if (c.options.profile && c.options.uncertainty_only)
            throw UsageError{"--profile needs a fit, not --uncertainty-only"};
        // The leading '+' in the letters ends the options at the first operand. In "a.cfg
        // --central" the second word is therefore an operand too, and is refused below as a second
        // file.
        int rest = reader.index();
        if (rest < argc) c.options.config_file = argv[rest++];
        if (rest < argc)
            throw UsageError{std::string("one configuration file at most, not also '") +
                             argv[rest] + "'"};
    } catch (const UsageError& e) {
        // The partly filled options in c are dropped; the caller gets the refusal alone.
        return cli::refuse<CommandLine>("evolvo-fit", e.what);
    }
    return c;
}

}  // namespace evolvo::fit
