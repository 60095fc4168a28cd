/*
 * Joins the shared configuration reader to RE2: both reading functions hand it compile_pattern as
 * the callback that checks and compiles a pattern.
 */
#include "coupling/configuration.h"

#include <memory>
#include <utility>

#include <re2/re2.h>

namespace evolvo::coupling {

std::string compile_pattern(Locator& at) {
    RE2::Options options;
    options.set_log_errors(false);
    // Every byte is one character, so that any output, valid UTF-8 or not,
    // is searched alike.
    options.set_encoding(RE2::Options::EncodingLatin1);
    auto regex = std::make_shared<const RE2>(at.pattern, options);
    if (!regex->ok())
        return "bad regular expression " + quoted(at.pattern) + ": " + cut(regex->error());
    // by_regex takes its number from the first group, so "x=(\d+)" passes and "x=\d+" is refused.
    if (regex->NumberOfCapturingGroups() < 1)
        return "the regular expression " + quoted(at.pattern) + " has no group for the number";
    // Set only after both checks, so a refused pattern never leaves a regex behind.
    at.regex = std::move(regex);
    return "";
}

Configuration parse_configuration(const std::string& text, const std::string& file) {
    return formats::sim_config::parse_configuration(text, file, compile_pattern);
}

Configuration read_configuration(const std::string& file, const formats::Halt& halt) {
    return formats::sim_config::read_configuration(file, compile_pattern, halt);
}

}  // namespace evolvo::coupling
