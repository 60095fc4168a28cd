// The files a run leaves, as the programs beside evolvo read them: the
// result layout (evolvo-fit's --start), the evaluation log and evolvo-fit's
// profile points (evolvo-plot), each through its one reader and within the reading's bounds.
// Whatever the file holds, a reading stops at its bound with the text read so far, and what the
// readers take from it is consistent with the text.
#include <cmath>
#include <cstdint>
#include <string>

#include "common.h"
#include "runfiles/bounded_read.h"
#include "runfiles/evaluation_log.h"
#include "runfiles/profile_points.h"
#include "runfiles/result_file.h"

namespace {

constexpr const char* File = "run_file.txt";
constexpr evolvo::runfiles::ReadLimits Small{64, 4096};

void check_reading(const std::string& data) {
    const auto r = evolvo::runfiles::read_bounded(File, Small);
    FUZZ_CHECK(r.opened);
    FUZZ_CHECK(data.compare(0, r.text.size(), r.text) == 0);
    FUZZ_CHECK(r.text.size() <= Small.largest_file);
    FUZZ_CHECK(r.fault.empty() == (r.text == data));
}

void check_result_file(const std::string& data) {
    const auto f = evolvo::runfiles::parse_result_file(data);
    int before = 0;
    for (const auto& b : f.blocks) {
        FUZZ_CHECK(b.line > before);
        before = b.line;
        for (const auto& p : b.parameters) {
            FUZZ_CHECK(p.line > b.line);
            FUZZ_CHECK(!p.value.empty());
        }
    }
}

void check_log(const std::string& data) {
    const auto log = evolvo::runfiles::parse_evaluation_log(data);
    if (!log.recognised) FUZZ_CHECK(log.records.empty() && log.malformed_lines == 0);
    for (const auto& r : log.records) {
        FUZZ_CHECK(r.parameters.size() == log.parameters.size());
        FUZZ_CHECK(r.seconds == -1 || r.seconds >= 0);
    }
}

void check_profile_points(const std::string& data) {
    const auto f = evolvo::runfiles::parse_profile_points(data);
    if (!f.recognised) FUZZ_CHECK(f.profiles.empty() && f.malformed_lines == 0);
    for (std::size_t i = 0; i < f.profiles.size(); ++i) {
        FUZZ_CHECK(!f.profiles[i].name.empty());
        for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(f.profiles[j].name != f.profiles[i].name);
        for (const auto& q : f.profiles[i].points)
            FUZZ_CHECK(std::isfinite(q.value) && std::isfinite(q.sse));
    }
    if (f.has_threshold) FUZZ_CHECK(f.confidence > 0 && f.confidence < 1 && f.threshold > 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file(File, data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_reading(text);
    check_result_file(text);
    check_log(text);
    check_profile_points(text);
    return 0;
}
