#include "cli/option_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace evolvo::cli {

OptionReader::OptionReader(int argc, char** argv, const char* letters, const option* options)
    : argc_(argc), argv_(argv), letters_(letters), options_(options) {
    opterr = 0;
    optind = 0;  // also resets getopt_long's own state
}

int OptionReader::next() {
    before_ = optind;
    long_index_ = -1;
    last_ = getopt_long(argc_, argv_, letters_, options_, &long_index_);
    return last_;
}

std::string OptionReader::name() const {
    if (long_index_ >= 0) return std::string("--") + options_[long_index_].name;
    return std::string("-") + static_cast<char>(last_);
}

// getopt_long always steps past a long option; a short one inside a cluster
// ("-xw") leaves optind where it was, on the cluster, so what lies before it
// is an earlier argument. A refused long option gives optopt its value,
// which may be a letter too, so the letter alone does not tell.
bool OptionReader::refused_long() const {
    if (optind == before_ || optind < 1) return false;
    return std::strncmp(argv_[optind - 1], "--", 2) == 0;
}

std::string OptionReader::refused() const {
    if (refused_long()) return argv_[optind - 1];
    return std::string("-") + static_cast<char>(optopt);
}

std::string OptionReader::refused_name() const {
    const std::string given = refused();
    return given.substr(0, given.find('='));
}

std::optional<long> whole_number(const char* text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    const long x = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || x < low || x > high) return {};
    return x;
}

// strtoull would take a leading sign and blanks too.
std::optional<unsigned long long> digits_number(const char* text, unsigned long long high) {
    if (!*text) return {};
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return {};
    errno = 0;
    const unsigned long long x = std::strtoull(text, nullptr, 10);
    if (errno != 0 || x > high) return {};
    return x;
}

std::optional<double> real_number(const char* text, double low, double high) {
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(x) || x < low || x > high)
        return {};
    return x;
}

}  // namespace evolvo::cli
