// evolvo-fit's file of --multistart's finished starts, as a killed run
// leaves it for the next: any bytes at all, read for one run (K = 3, four
// parameters). A file whose first line names another run is refused; what
// is taken is rows of starts 0..K with every estimate, from whole lines
// only, written back by the writer as it was read, and a row the writer
// appends after a kill is read back as written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "common.h"
#include "fit/multistart_file.h"

namespace {

using evolvo::fit::MultistartError;
using evolvo::fit::MultistartFile;
using evolvo::fit::StartOutcome;

// The first line of the seeds written by evolvo-fit --multistart 3 on the
// sum of two decays.
const std::string Id =
    "# evolvo-fit --multistart 3 halton; configuration fit.cfg; problem Zweiexp; "
    "a1 2 0.10000000000000001 5; k1 0.5 0.050000000000000003 3; a2 2 0.10000000000000001 5; "
    "k2 1 0.050000000000000003 3";
constexpr long Starts = 3;
constexpr std::size_t Parameters = 4;
const std::string Heading = "start,status,sse,s2,calls,a1,k1,a2,k2,se:a1,se:k1,se:a2,se:k2";

bool read(const std::string& text, MultistartFile* f) {
    try {
        *f = evolvo::fit::read_multistart_file(text, Id, Parameters, Starts, "m.csv");
        return true;
    } catch (const MultistartError& e) {
        FUZZ_CHECK(e.what.rfind("m.csv belongs to another multistart run", 0) == 0);
        return false;
    }
}

bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

bool same(const StartOutcome& a, const StartOutcome& b) {
    if (a.start != b.start || a.ok != b.ok || a.calls != b.calls || !same(a.sse, b.sse) ||
        !same(a.s2, b.s2) || a.x.size() != b.x.size() ||
        a.standard_error.size() != b.standard_error.size())
        return false;
    for (std::size_t k = 0; k < a.x.size(); ++k)
        if (!same(a.x[k], b.x[k]) || !same(a.standard_error[k], b.standard_error[k])) return false;
    return true;
}

bool same(const MultistartFile& a, const MultistartFile& b) {
    if (a.done.size() != b.done.size()) return false;
    for (const auto& [k, o] : a.done)
        if (b.done.count(k) == 0 || !same(o, b.done.at(k))) return false;
    return true;
}

void check_rows(const std::string& text, const MultistartFile& f) {
    FUZZ_CHECK(f.whole == text.rfind('\n') + 1 && f.whole <= text.size());
    FUZZ_CHECK(f.torn_end == (f.whole != text.size()));
    long lines = 0;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    FUZZ_CHECK(static_cast<long>(f.done.size()) <= std::max(0L, lines - 2));
    for (const auto& [k, o] : f.done) {
        FUZZ_CHECK(k >= 0 && k <= Starts && o.start == k);
        FUZZ_CHECK(o.x.size() == Parameters && o.standard_error.size() == Parameters);
    }
}

// What was taken, written again by the writer, reads back the same.
void check_written_again(const MultistartFile& f) {
    std::string text = Id + "\n" + Heading + "\n";
    for (const auto& [k, o] : f.done) text += evolvo::fit::multistart_row(o);
    MultistartFile again;
    FUZZ_CHECK(read(text, &again));
    FUZZ_CHECK(!again.torn_end && same(again, f));
}

double bytes_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    unsigned char b[sizeof(double)] = {};
    for (std::size_t i = 0; i < sizeof b && at + i < size; ++i) b[i] = data[at + i];
    double x;
    std::memcpy(&x, b, sizeof x);
    return x;
}

// The row of one more start, its numbers any doubles at all, as the writer
// appends it to the file it read: behind its whole lines, and behind a head
// of its own where it took no row.
void check_appended(const std::string& text, const MultistartFile& f, const std::uint8_t* data,
                    std::size_t size) {
    StartOutcome o;
    o.start = static_cast<long>(size % (Starts + 1));
    o.ok = size % 2 == 0;
    o.calls = static_cast<long>(size);
    // From the end: a text that is taken begins with the run's first line.
    const std::size_t at = size > 80 ? size - 80 : 0;
    o.sse = bytes_at(data, size, at);
    o.s2 = bytes_at(data, size, at + 8);
    for (std::size_t k = 0; k < Parameters; ++k) {
        o.x.push_back(bytes_at(data, size, at + 16 + 8 * k));
        o.standard_error.push_back(bytes_at(data, size, at + 48 + 8 * k));
    }
    MultistartFile after;
    const std::string head = f.done.empty() ? Id + "\n" + Heading + "\n" : "";
    const std::string appended = text.substr(0, f.whole) + head + evolvo::fit::multistart_row(o);
    FUZZ_CHECK(read(appended, &after));
    MultistartFile expected = f;
    expected.done[o.start] = o;
    FUZZ_CHECK(same(after, expected));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MultistartFile f;
    const bool taken = read(text, &f);
    const std::string first = text.substr(0, text.find('\n'));
    FUZZ_CHECK(taken == (text.empty() || first == Id));
    if (!taken) return 0;
    check_rows(text, f);
    check_written_again(f);
    // Only whole lines count: without what follows the last newline the
    // same rows are taken.
    const std::size_t last = text.rfind('\n');
    MultistartFile whole;
    if (last != std::string::npos) {
        FUZZ_CHECK(read(text.substr(0, last + 1), &whole));
        FUZZ_CHECK(!whole.torn_end && same(whole, f));
    }
    check_appended(text, f, data, size);
    return 0;
}
