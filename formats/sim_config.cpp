/*
 * Turns configuration text into a Configuration, or throws a ConfigError at the first mistake.
 * read_configuration gathers a file line by line under size limits and passes the text to
 * parse_configuration, which splits it again, wraps each line that is neither blank nor a remark
 * in a Line, and has read_line store its value by key. Rules that depend on several lines wait
 * until the last line is read, because keys may come in any order. Prior names are checked apart,
 * by check_prior_names, once the caller knows the parameters.
 */
#include "formats/sim_config.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace evolvo::formats::sim_config {

namespace {

// The carriage return is here so that lines ending in \r\n lose it from their last value.
const char* const blanks = " \t\r";

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// What follows the first n words of a line, without the blanks around it.
std::string rest_after(const std::string& line, size_t n) {
    // at stands on the first letter of a word; each round moves it over that word and the blanks
    // behind it. With n = 1, "command  run  -x " gives "run  -x": blanks inside the rest are kept.
    // Too few words give an empty text.
    size_t at = line.find_first_not_of(blanks);
    for (size_t i = 0; i < n && at != std::string::npos; ++i) {
        at = line.find_first_of(blanks, at);
        if (at != std::string::npos) at = line.find_first_not_of(blanks, at);
    }
    if (at == std::string::npos) return "";
    const size_t end = line.find_last_not_of(blanks);
    return line.substr(at, end + 1 - at);
}

// One line of the file, with what every key needs to read its value.
struct Line {
    const std::string& file;
    int number;
    std::string text;
    std::vector<std::string> words;
    const PatternCheck& check;

    [[noreturn]] void fail(const std::string& what) const { throw ConfigError(file, number, what); }
    const std::string& key() const { return words[0]; }
    void want_words(size_t n) const {
        if (words.size() != n + 1)
            fail("\"" + key() + "\" takes " + std::to_string(n) + (n == 1 ? " value" : " values") +
                 ", found " + std::to_string(words.size() - 1));
    }
    // -HUGE_VAL as lowest lets every finite number through, 0 refuses negative ones; the message
    // below is worded for a bound of 0.
    double number_at(size_t i, double lowest) const {
        char* end = nullptr;
        // strtod sets errno on a range error but never clears it, so a stale value would refuse a
        // good number.
        errno = 0;
        const double x = std::strtod(words[i].c_str(), &end);
        // Text left over, as in "3s", fails on *end; "inf" and "nan" convert without an error and
        // are caught by isfinite.
        if (*end != '\0' || errno != 0 || !std::isfinite(x))
            fail(quoted(words[i]) + " is not a number");
        if (x < lowest) fail(quoted(words[i]) + " is negative");
        return x;
    }
    // Digits only, so signs are refused, and at most nine of them: 999999999 is the largest
    // result, which fits an int where read_series narrows it. The length is tested before atol,
    // which has no defined result on overflow.
    long count_at(size_t i) const {
        const std::string& w = words[i];
        if (w.empty() || w.find_first_not_of("0123456789") != std::string::npos || w.size() > 9 ||
            std::atol(w.c_str()) < 1)
            fail(quoted(w) + " is not a whole number from 1");
        return std::atol(w.c_str());
    }
    bool yes_no(size_t i) const {
        if (words[i] == "yes") return true;
        if (words[i] == "no") return false;
        fail(quoted(key()) + " is yes or no, not " + quoted(words[i]));
    }
};

std::string source_of(const std::string& word) { return word == "stdout" ? "" : word; }

// "SOURCE regex REGEX" or "SOURCE line N word M", from word `first` on.
Locator locator_at(const Line& l, size_t first) {
    Locator at;
    at.config_line = l.number;
    if (l.words.size() < first + 3)
        l.fail("\"" + l.key() + "\" wants SOURCE regex REGEX or SOURCE line N word M");
    at.source = source_of(l.words[first]);
    const std::string& how = l.words[first + 1];
    if (how == "regex") {
        at.by_regex = true;
        // Taken from the raw text, not from words, so that blanks inside the expression survive.
        // In "value out.txt regex E = (.*)" first is 1, three words are skipped and "E = (.*)"
        // remains.
        at.pattern = rest_after(l.text, first + 2);
        const std::string problem = l.check ? l.check(at) : "";
        if (!problem.empty()) l.fail(problem);
        return at;
    }
    if (how == "line" && l.words.size() == first + 5 && l.words[first + 3] == "word") {
        at.line = l.count_at(first + 2);
        at.word = l.count_at(first + 4);
        return at;
    }
    l.fail("\"" + l.key() + "\" wants SOURCE regex REGEX or SOURCE line N word M");
}

// A value rule stands alone; a series and observations may stand together,
// their residuals taken as one vector.
void set_rule(Configuration& c, const Line& l, Rule rule) {
    // Compares only whether each side is a value rule, so series and observations pass together,
    // and a repeated value passes here to be refused by the next test.
    if (c.rule != Rule::none && (c.rule == Rule::value) != (rule == Rule::value))
        l.fail(
            "a second kind of value rule: use \"value\", \"observation\" or \"series\", one kind "
            "only");
    // Observations may repeat. has_series is asked as well because after a series and an
    // observation the rule is both, which would no longer equal series.
    if (rule != Rule::observations && (c.rule == rule || (rule == Rule::series && c.has_series())))
        l.fail("a second \"" + l.key() + "\" line");
    if (c.rule == Rule::none || c.rule == rule)
        c.rule = rule;
    else
        c.rule = Rule::both;
}

// "prior NAME VALUE SIGMA"; that NAME is a parameter is checked against the
// problem's names (check_prior_names).
void read_prior(Configuration& c, const Line& l) {
    l.want_words(3);
    for (const Prior& p : c.priors)
        if (p.name == l.words[1])
            l.fail("a second \"prior\" for " + quoted(l.words[1]) + " (the first is line " +
                   std::to_string(p.config_line) + ")");
    Prior p{l.words[1], l.number_at(2, -HUGE_VAL), l.number_at(3, 0), l.number};
    if (!(p.sigma > 0)) l.fail("the standard error " + quoted(l.words[3]) + " is not positive");
    c.priors.push_back(p);
}

void read_series(Configuration& c, const Line& l) {
    // Key and seven values make 8 words, "sigma COLUMN" makes 10. The size is tested first, so
    // words[8] exists when it is read.
    const bool sigma = l.words.size() == 10 && l.words[8] == "sigma";
    if ((l.words.size() != 8 && !sigma) || l.words[4] != "measured")
        l.fail(
            "\"series\" wants TABLE XCOLUMN YCOLUMN measured DATAFILE XCOLUMN YCOLUMN "
            "[sigma COLUMN]");
    Series& s = c.series;
    s.table = l.words[1];
    s.x_column = static_cast<int>(l.count_at(2));
    s.y_column = static_cast<int>(l.count_at(3));
    s.measured = l.words[5];
    s.measured_x = static_cast<int>(l.count_at(6));
    s.measured_y = static_cast<int>(l.count_at(7));
    s.measured_sigma = sigma ? static_cast<int>(l.count_at(9)) : 0;
    s.config_line = l.number;
}

// "NAME TARGET WEIGHT SOURCE ..." or "NAME TARGET sigma S SOURCE ...".
Observation observation_of(const Line& l) {
    if (l.words.size() < 5)
        l.fail("\"observation\" wants NAME TARGET WEIGHT (or sigma S) and where the number stands");
    Observation o{l.words[1], l.number_at(2, -HUGE_VAL), 1, {}, 0};
    if (l.words[3] != "sigma") {
        o.weight = l.number_at(3, 0);
        o.where = locator_at(l, 4);
        return o;
    }
    o.sigma = l.number_at(4, 0);
    // 1/S^2 must stay a finite weight.
    if (!(o.sigma >= 1e-150))
        l.fail("the standard error " + quoted(l.words[4]) + " is not positive");
    // S = 0.5 gives a weight of 4; the smallest S accepted, 1e-150, gives about 1e300, still
    // within a double.
    o.weight = 1 / (o.sigma * o.sigma);
    o.where = locator_at(l, 5);
    return o;
}

// Stores one line in c by its key, words[0], which the caller must make sure exists. seen lives
// across the calls for one text and counts the keys that may come once.
void read_line(Configuration& c, const Line& l, std::map<std::string, int>& seen) {
    const std::string& key = l.key();
    // Keys missing here either may repeat (template, output, observation) or have their own test
    // for a second line: value and series in set_rule, prior by name in read_prior.
    static const char* const once[] = {
        "command",          "time_limit", "work_dir", "case_dir",     "case_mode",
        "keep_directories", "keep_best",  "log",      "transfer_dir", "allow_outside",
        "problem_file",     "patience",   "stderr"};
    for (const char* k : once)
        if (key == k && seen[key]++) l.fail("\"" + key + "\" is given twice");
    if (key == "command") {
        c.command = rest_after(l.text, 1);
        c.command_line = l.number;
        if (c.command.empty()) l.fail("\"command\" wants a command line");
    } else if (key == "template") {
        if (l.words.size() != 2 && l.words.size() != 3)
            l.fail("\"template\" wants SOURCE [TARGET]");
        std::string target = l.words.size() == 3 ? l.words[2] : l.words[1];
        // Without a target the source's last path part is used: "cases/in.tpl" gives "in.tpl".
        // With no slash find_last_of returns npos, npos + 1 wraps to 0 and the whole name stays.
        if (l.words.size() == 2) target = target.substr(target.find_last_of('/') + 1);
        c.templates.push_back({l.words[1], target, l.number});
    } else if (key == "output") {
        l.want_words(1);
        c.outputs.push_back(l.words[1]);
    } else if (key == "value") {
        set_rule(c, l, Rule::value);
        c.value = locator_at(l, 1);
    } else if (key == "observation") {
        set_rule(c, l, Rule::observations);
        c.observations.push_back(observation_of(l));
    } else if (key == "series") {
        set_rule(c, l, Rule::series);
        read_series(c, l);
    } else if (key == "prior") {
        read_prior(c, l);
    } else if (key == "time_limit") {
        l.want_words(1);
        c.time_limit = l.number_at(1, 0);
    } else if (key == "patience") {
        l.want_words(1);
        c.patience = l.number_at(1, 0);
    } else if (key == "work_dir") {
        l.want_words(1);
        c.work_dir = l.words[1];
    } else if (key == "case_dir") {
        l.want_words(1);
        c.case_dir = l.words[1];
        c.case_dir_line = l.number;
    } else if (key == "case_mode") {
        l.want_words(1);
        if (l.words[1] != "copy" && l.words[1] != "link")
            l.fail("\"case_mode\" is copy or link, not " + quoted(l.words[1]));
        c.link_case = l.words[1] == "link";
    } else if (key == "keep_directories") {
        l.want_words(1);
        c.keep_directories = l.yes_no(1);
    } else if (key == "keep_best") {
        l.want_words(1);
        c.keep_best = l.yes_no(1);
        c.keep_best_line = l.number;
    } else if (key == "allow_outside") {
        l.want_words(1);
        c.allow_outside = l.yes_no(1);
    } else if (key == "log") {
        l.want_words(1);
        c.log = l.words[1];
    } else if (key == "stderr") {
        l.want_words(1);
        c.stderr_file = l.words[1] == "terminal" ? "" : l.words[1];
        c.stderr_line = l.number;
        // Two descriptors truncating one file would write over each other.
        if (c.stderr_file == "evolvo-sim.stdout")
            l.fail("standard error cannot share evolvo-sim.stdout; write \"2>&1\" in the command");
    } else if (key == "transfer_dir") {
        l.want_words(1);
        c.transfer_dir = l.words[1];
    } else if (key == "problem_file") {
        l.want_words(1);
        c.problem_file = l.words[1];
        c.problem_file_line = l.number;
    } else {
        l.fail("unknown key " + quoted(key));
    }
}

// Paths inside the evaluation directory may leave it only by permission.
void check_paths(const Configuration& c) {
    // Run after the last line, so that "allow_outside yes" also covers paths written above it.
    if (c.allow_outside) return;
    auto check = [&](const std::string& path, int line, const char* what) {
        if (leaves_directory(path))
            throw ConfigError(c.file, line,
                              std::string(what) + " " + quoted(path) +
                                  " leaves the evaluation directory (allow it with "
                                  "\"allow_outside yes\")");
    };
    for (const TemplateFile& t : c.templates) check(t.target, t.config_line, "the template target");
    if (c.rule == Rule::value) check(c.value.source, c.value.config_line, "the output file");
    for (const Observation& o : c.observations)
        check(o.where.source, o.where.config_line, "the output file");
    if (c.has_series()) check(c.series.table, c.series.config_line, "the output table");
    check(c.stderr_file, c.stderr_line, "the standard error file");
}

void check_outputs(const Configuration& c, const std::vector<int>& output_lines) {
    for (size_t i = 0; i < c.outputs.size(); ++i)
        if (!c.allow_outside && leaves_directory(c.outputs[i]))
            throw ConfigError(c.file, output_lines[i],
                              "the output file " + quoted(c.outputs[i]) +
                                  " leaves the evaluation directory (allow it with "
                                  "\"allow_outside yes\")");
}

// The lines of a text, each refused when it is longer than a configuration
// line may be; a line of the file is held only up to that length.
template <class Each>
void each_line(std::istream& in, const std::string& file, Each each) {
    // getline needs one byte for the closing zero, so a line of exactly the longest length still
    // fits.
    std::vector<char> buffer(longest_config_line + 1);
    for (int number = 1;; ++number) {
        in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        // Nothing extracted means there is no more input. An empty line is different: its newline
        // counts, so got is 1. A text ending in a newline therefore gets no extra line.
        if (in.fail() && got == 0) return;
        if (in.fail())
            throw ConfigError(
                file, number,
                "the line is longer than " + std::to_string(longest_config_line) + " bytes");
        // gcount includes the newline, which is not stored: "abc" with its newline gives 4 and
        // length 3, while a last line "abc" without one gives 3.
        const size_t length = static_cast<size_t>(in.eof() ? got : got - 1);
        each(number, std::string(buffer.data(), length));
        if (in.eof()) return;
    }
}

}  // namespace

std::string cut(const std::string& text) {
    constexpr size_t shown = 40;
    return text.size() > shown ? text.substr(0, shown) + "..." : text;
}

std::string quoted(const std::string& text) { return "\"" + cut(text) + "\""; }

// Judged from the text alone, part by part: "a/../b" counts as leaving although it leads back
// inside, "..a/b" does not, and an empty path does not either.
bool leaves_directory(const std::string& path) {
    if (!path.empty() && path[0] == '/') return true;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');)
        if (part == "..") return true;
    return false;
}

Configuration parse_configuration(const std::string& text, const std::string& file,
                                  const PatternCheck& check) {
    Configuration c;
    c.file = file;
    std::map<std::string, int> seen;
    std::vector<int> output_lines;
    std::istringstream in(text);
    int lines = 0;
    each_line(in, file, [&](int number, const std::string& raw) {
        lines = number;
        Line l{file, number, raw, words_of(raw), check};
        // words must not be empty when key() or read_line is reached. A # starts a remark only as
        // the line's first letter; later it belongs to the value.
        if (l.words.empty() || l.words[0][0] == '#') return;
        // Noted before read_line, which then either adds one output or throws, so both lists stay
        // equally long.
        if (l.key() == "output") output_lines.push_back(number);
        read_line(c, l, seen);
    });
    const int end = lines + 1;
    if (c.command.empty()) throw ConfigError(file, end, "no \"command\" line");
    if (c.rule == Rule::none)
        throw ConfigError(file, end,
                          "no value rule: add a \"value\", \"observation\" or \"series\" line");
    if (c.rule == Rule::value && !c.priors.empty())
        throw ConfigError(file, c.priors.front().config_line,
                          "a \"prior\" adds a residual to \"series\" and \"observation\" rules, "
                          "and a \"value\" rule has none");
    if (c.keep_best && !c.has_series())
        throw ConfigError(file, c.keep_best_line,
                          "\"keep_best\" keeps the simulated table of a \"series\" rule, and "
                          "there is none");
    check_paths(c);
    check_outputs(c, output_lines);
    return c;
}

// Not called by parse_configuration, which does not know the parameters; a caller that has them
// must call it.
void check_prior_names(const Configuration& c, const std::vector<std::string>& names) {
    for (const Prior& p : c.priors)
        if (std::find(names.begin(), names.end(), p.name) == names.end())
            throw ConfigError(c.file, p.config_line,
                              "the prior names " + quoted(p.name) + ", which is no parameter");
}

// Read line by line, so that a huge line is refused without being held.
Configuration read_configuration(const std::string& file, const PatternCheck& check,
                                 const Halt& halt) {
    OutsideFile in(file, halt);
    if (!in) throw ConfigError(file, 0, std::string("cannot be read: ") + std::strerror(errno));
    std::string text;
    each_line(in, file, [&](int number, const std::string& line) {
        // The newline is put back so that parse_configuration counts the same lines. The size is
        // tested after adding, so text grows past the limit by one line at most.
        text += line + "\n";
        if (text.size() > largest_config_file)
            throw ConfigError(
                file, number,
                "the file is longer than " + std::to_string(largest_config_file) + " bytes");
    });
    return parse_configuration(text, file, check);
}

}  // namespace evolvo::formats::sim_config
