// A simulated table of a series rule, as the user's program writes it: any
// bytes at all. evolvo-sim's value and evolvo-fit's residuals read the same
// rows, so both take a table or both fail it; a value taken is finite and
// the mean of the residuals' squares; a failure is one short line of text.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common.h"
#include "coupling/extraction.h"
#include "coupling/residuals.h"

namespace {

using evolvo::coupling::Point;
using evolvo::coupling::Series;

void check_failure(const std::string& failure) {
    FUZZ_CHECK(!failure.empty() && failure.size() < 300);
    for (char c : failure) FUZZ_CHECK(c >= ' ' && c <= '~');
}

// The table read in the layout of a two-column table and of a paged output
// (index, x, y).
void check_columns(const std::string& text, int x_column) {
    Series s;
    s.table = "table.txt";
    s.x_column = x_column;
    s.y_column = x_column + 1;
    const std::vector<Point> measured{{0.5, 1}, {1.5, 2}};
    std::istringstream one(text), two(text);
    const auto value = evolvo::coupling::series_deviation(one, s, measured);
    const auto residuals = evolvo::coupling::series_residuals(two, s, measured);
    FUZZ_CHECK(value.number.has_value() == residuals.ok());
    if (!value.number) {
        check_failure(value.failure);
        check_failure(residuals.failure);
        return;
    }
    FUZZ_CHECK(std::isfinite(*value.number) && *value.number >= 0);
    FUZZ_CHECK(residuals.values.size() == measured.size());
    FUZZ_CHECK(evolvo::coupling::value_of(evolvo::coupling::Rule::series, residuals.values) ==
               *value.number);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_columns(text, 1);
    check_columns(text, 2);
    return 0;
}
