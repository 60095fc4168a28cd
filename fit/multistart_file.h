// The file of --multistart's finished starts: one row for each start as it
// ends, appended behind a first line that names the run and a heading, and
// its one reader. It stands on nothing but the standard library, so that
// whatever reads the file links it alone.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace evolvo::fit {

// A file of another run, or a parameter without finite bounds.
struct MultistartError {
    std::string what;
};

// One start's outcome as the file keeps it.
struct StartOutcome {
    long start = 0;  // 0: the given start
    bool ok = false;
    double sse = 0, s2 = 0;
    long calls = 0;
    std::vector<double> x, standard_error;  // nan where there is none
};

// The row of one outcome, with its newline.
// A number as the file holds it: every digit a double has, so it reads back
// bit for bit.
std::string g17(double x);

std::string multistart_row(const StartOutcome& o);

struct MultistartFile {
    std::map<long, StartOutcome> done;  // by start, the last row of each
    // The length of the text's whole lines. Beyond it the text ends inside
    // a line that a kill tore (torn_end), and that tail is cut off before
    // the next row is appended: a newline behind it would make it whole.
    size_t whole = 0;
    bool torn_end = false;
};

// The outcomes kept in the text of the file named file, of the run whose
// first line is id, with n parameters and starts 0..starts. An empty text
// is a file that a kill left before its first line. A row that does not
// end in a newline, or has the wrong fields, is dropped: its start is
// fitted again. Throws MultistartError where the first line is not id.
MultistartFile read_multistart_file(const std::string& text, const std::string& id, size_t n,
                                    long starts, const std::string& file);

}  // namespace evolvo::fit
