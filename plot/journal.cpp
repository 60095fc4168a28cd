/*
 * Reads a journal line by line into one Journal. The first line decides whether the text is a
 * journal at all; each later line is checked against its own checksum, split at tabs and handed to
 * take_record. Evaluations accumulate, while the other records overwrite what an earlier one of
 * their kind set.
 */
#include "plot/journal.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <vector>

#include "plot/text_lines.h"

namespace evolvo::plot {

namespace {

// FNV-1a in 32 bits, where the multiplication is meant to wrap. The bytes are taken as unsigned,
// since a negative char would change the upper bits of the hash.
std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Undoes \t and \n; any other escaped character stands for itself, so a doubled backslash gives
// one. A single backslash at the very end is kept.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    }
    return out;
}

// The fields of a line whose checksum holds.
bool fields_of(const std::string& line, std::vector<std::string>& fields) {
    // The last tab and star are taken, as the data may contain the same pair. The hash covers what
    // comes before that tab and must match as exactly eight lowercase hex digits.
    const auto star = line.rfind("\t*");
    if (star == std::string::npos) return false;
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", fnv1a(line.substr(0, star)));
    if (line.substr(star + 2) != hash) return false;
    fields.clear();
    std::istringstream in(line.substr(0, star));
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return !fields.empty();
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Accepts a number without a fraction, however written: 3.0 gives 3, while 3.5 is refused.
bool whole(const std::string& text, long long& n) {
    double x = 0;
    if (!as_number(text, x) || x != static_cast<double>(static_cast<long long>(x))) return false;
    n = static_cast<long long>(x);
    return true;
}

// conditio.dat: the name, a caption and the count, four headings, then a
// name and three numbers per parameter.
std::vector<std::string> parameter_names(const std::string& problem) {
    const std::vector<std::string> w = words(problem);
    std::vector<std::string> names;
    long long count = 0;
    if (w.size() < 3 || !whole(w[2], count)) return names;
    // The words 0 to 6 are the head, so names stand at 7, 11, 15 and so on. A last group with
    // fewer than four words gives no name, even if the count promises one.
    for (std::size_t i = 7; i + 3 < w.size() && static_cast<long long>(names.size()) < count;
         i += 4)
        names.push_back(w[i]);
    return names;
}

bool read_eval(const std::vector<std::string>& f, Evaluation& e) {
    long long generation = 0, count = 0;
    // The count fixes the length: 2 parameters need 10 + 4 = 14 fields, with the parameters at 5
    // and 7 and the value at 12. On failure e may be partly filled, and take_record then drops it.
    if (f.size() < 5 || !whole(f[1], generation) || !whole(f[3], e.kennzahl) ||
        !whole(f[4], count) || count < 0 || f.size() != 10 + 2 * static_cast<std::size_t>(count))
        return false;
    e.generation = static_cast<int>(generation);
    e.parameters.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < e.parameters.size(); ++i)
        if (!as_number(f[5 + 2 * i], e.parameters[i])) return false;
    return as_number(f[f.size() - 2], e.value);
}

// The record's shape is part of each test, so a known kind with wrong fields falls through to the
// last branch and counts as damaged. Other kinds, and files other than the two named, are passed
// over without being counted.
void take_record(const std::vector<std::string>& f, Journal& j) {
    long long n = 0;
    Evaluation e;
    if (f[0] == "eval" && read_eval(f, e)) {
        j.last_generation = e.generation;
        j.series.evaluations.push_back(e);
    } else if (f[0] == "history" && f.size() == 3 && whole(f[2], n)) {
        j.history_file = unescaped(f[1]);
        j.history_length = n;
    } else if (f[0] == "file" && f.size() == 3 && f[1] == "conditio.dat") {
        j.series.names = parameter_names(unescaped(f[2]));
    } else if (f[0] == "file" && f.size() == 3 && f[1] == "strateg.dat") {
        const auto w = words(unescaped(f[2]));
        if (w.size() > 1) j.direction = w[1];
    } else if (f[0] == "end" && f.size() == 3 && whole(f[2], n)) {
        j.ended = true;
        j.last_generation = static_cast<int>(n);
    } else if (f[0] == "eval" || f[0] == "history" || f[0] == "end") {
        ++j.damaged_lines;
    }
}

}  // namespace

Journal read_journal(const std::string& text) {
    Journal j;
    std::vector<std::string> f;
    for (const TextLine& line : text_lines(text)) {
        const bool good = line.complete && fields_of(line.text, f);
        // Without a valid first line nothing further is read. Later on, an incomplete line is
        // skipped without counting as damaged.
        if (line.offset == 0) {
            j.recognised = good && f.size() == 2 && f[0] == "evolvo-journal" && f[1] == "1";
            if (!j.recognised) return j;
        } else if (good) {
            take_record(f, j);
        } else if (line.complete) {
            ++j.damaged_lines;
        }
    }
    return j;
}

}  // namespace evolvo::plot
