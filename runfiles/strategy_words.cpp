/*
 * Splits a strategy text at white space and finds the word after a key; the first match counts,
 * even where that word stands as the value of another key.
 */
#include "runfiles/strategy_words.h"

#include <algorithm>
#include <sstream>

namespace evolvo::runfiles {

std::vector<std::string> strategy_words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string strategy_value(const std::vector<std::string>& words, const std::string& key) {
    const auto at = std::find(words.begin(), words.end(), key);
    return at != words.end() && at + 1 != words.end() ? *(at + 1) : "";
}

}  // namespace evolvo::runfiles
