// getopt_long's plumbing: a refused option named as the user wrote it, even
// where getopt_long's own variables point elsewhere, and option values read
// as numbers only when they are numbers within their range.
#include "cli/option_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using evolvo::cli::OptionReader;

// The three real entries cover the shapes the tests need: a flag, an option with an argument that
// also has a short letter, and one without a short letter. The last returns 300, beyond any char,
// so its code cannot collide with a letter. getopt_long needs the all-null entry to find the end
// of the table.
const option options[] = {
    {"watch", no_argument, nullptr, 'w'},
    {"history", required_argument, nullptr, 'H'},
    {"seed", required_argument, nullptr, 300},
    {nullptr, 0, nullptr, 0},
};

// Reads args up to the first refusal; its name as refused() and
// refused_name() give it, or "none".
std::pair<std::string, std::string> first_refusal(std::vector<std::string> args) {
    // getopt_long starts scanning at index 1, so a program name must fill index 0 or the first
    // real argument would be skipped. The insertion comes before the pointers are taken, since it
    // can move the strings.
    args.insert(args.begin(), "/usr/bin/prog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The leading colon in ":wH:" makes getopt_long return ':' for a missing argument and '?' for
    // an unknown option, which is why the loop stops on either.
    OptionReader reader(static_cast<int>(args.size()), argv.data(), ":wH:", options);
    for (int o; (o = reader.next()) != -1;)
        if (o == '?' || o == ':') return {reader.refused(), reader.refused_name()};
    return {"none", "none"};
}

TEST(OptionReader, ARefusedOptionIsNamedAsWritten) {
    struct Case {
        std::vector<std::string> args;
        std::string written, name;
    };
    const std::vector<Case> cases = {
        {{"-x"}, "-x", "-x"},
        {{"--bogus=3", "dir"}, "--bogus=3", "--bogus"},
        {{"dir", "--bogus"}, "--bogus", "--bogus"},
        // A letter inside a cluster: optind still points at the cluster.
        {{"-xw"}, "-x", "-x"},
        {{"-wx"}, "-x", "-x"},
        {{"--seed", "1", "-wxw"}, "-x", "-x"},
        {{"dir", "-xw"}, "-x", "-x"},
        // A long option whose value is a letter: named by its word.
        {{"--watch=yes"}, "--watch=yes", "--watch"},
        {{"dir", "--history"}, "--history", "--history"},
        {{"-H"}, "-H", "-H"},
        {{"-wH"}, "-H", "-H"},
        {{"--seed"}, "--seed", "--seed"},
        {{"-w", "--history=a", "dir"}, "none", "none"},
    };
    for (const Case& c : cases) {
        const auto [written, name] = first_refusal(c.args);
        EXPECT_EQ(written, c.written) << c.args.front();
        EXPECT_EQ(name, c.name) << c.args.front();
    }
}

TEST(OptionReader, AMatchedOptionIsNamedAsGiven) {
    std::vector<std::string> args = {"prog", "--history=a", "-H", "b", "-w", "--seed", "7", "rest"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    OptionReader reader(static_cast<int>(args.size()), argv.data(), ":wH:", options);
    std::vector<std::string> seen;
    // value() is null for a flag such as -w, so the blank and the value are added only where there
    // is one.
    while (reader.next() != -1)
        seen.push_back(reader.name() + (reader.value() ? std::string(" ") + reader.value() : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{"--history a", "-H b", "-w", "--seed 7"}));
    // Of the eight words, index 7 is "rest", the first one that is no option or option value.
    EXPECT_EQ(reader.index(), 7);
}

TEST(OptionReader, WholeNumbersOnlyWithinTheirRange) {
    using evolvo::cli::whole_number;
    EXPECT_EQ(whole_number("7", 1, 10), 7);
    EXPECT_EQ(whole_number(" +10", 1, 10), 10);
    EXPECT_EQ(whole_number("-3", -5, 0), -3);
    // The range ends "0" and "11" miss 1 to 10 by one. A trailing blank is refused although the
    // leading one in " +10" is accepted.
    for (const char* bad : {"", " ", "0", "11", "7x", "7 ", "1.0", "99999999999999999999999"})
        EXPECT_FALSE(whole_number(bad, 1, 10)) << "'" << bad << "'";
}

TEST(OptionReader, DigitsOnlyWithinTheirRange) {
    using evolvo::cli::digits_number;
    EXPECT_EQ(digits_number("0", 5), 0u);
    EXPECT_EQ(digits_number("4294967295", 4294967295ull), 4294967295ull);
    EXPECT_FALSE(digits_number("4294967296", 4294967295ull));
    // Unlike whole_number, this reader takes neither a sign nor a leading blank, so even "-0" is
    // refused.
    for (const char* bad : {"", "+1", " 1", "-0", "6", "1.0", "99999999999999999999999"})
        EXPECT_FALSE(digits_number(bad, 5)) << "'" << bad << "'";
}

TEST(OptionReader, RealNumbersFiniteAndWithinTheirRange) {
    using evolvo::cli::real_number;
    EXPECT_EQ(real_number("1e-6", 0, 1), 1e-6);
    EXPECT_EQ(real_number("0", 0, 1), 0.0);
    EXPECT_EQ(real_number("1", 0, 1), 1.0);
    // The smallest positive double as lower bound turns "at least" into "above zero".
    const double above_zero = std::numeric_limits<double>::denorm_min();
    // "1e-400" is too small for a double and is refused, although the zero it would round to lies
    // within 0 to 1.
    for (const char* bad : {"", "x", "0.5s", "nan", "inf", "-inf", "1e400", "1e-400", "2", "-0.1"})
        EXPECT_FALSE(real_number(bad, 0, 1)) << "'" << bad << "'";
    for (const char* bad : {"0", "-0", "-1"})
        EXPECT_FALSE(real_number(bad, above_zero, 1)) << "'" << bad << "'";
}

}  // namespace
