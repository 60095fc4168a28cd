// The request o2s.dat as a simulator reads it: evolvo writes it, but a
// simulator meets whatever lies in the file (a half-written one, another
// program's). Each request that reads is written again in evolvo's form and
// must read back the same.
#include <cstdint>
#include <string>

#include "common.h"
#include "exchange/simulator_side/simulator_side.h"

namespace {

bool one_word(const std::string& w) {
    if (w.empty()) return false;
    for (char c : w)
        if (c == ' ' || (c >= '\t' && c <= '\r')) return false;
    return true;
}

std::string as_evolvo_writes(const evolvo::sim::Request& r) {
    std::string text = "Individuum mit " + std::to_string(r.count) + " Parametern\n";
    for (const auto& p : r.parameters)
        text += p.name + " " + p.value_text + " " + p.step_text + "\n";
    text += "Kennzahl " + std::to_string(r.kennzahl) + "\nMama " + std::to_string(r.mama) +
            "\nPapa " + std::to_string(r.papa) + "\nAlter " + std::to_string(r.alter) + "\n";
    return text;
}

void check_request(const evolvo::sim::Request& r) {
    FUZZ_CHECK(r.count >= 0);
    FUZZ_CHECK(static_cast<std::size_t>(r.count) == r.parameters.size());
    for (const auto& p : r.parameters) {
        FUZZ_CHECK(one_word(p.name));
        FUZZ_CHECK(one_word(p.value_text));
        FUZZ_CHECK(one_word(p.step_text));
    }
    const auto again = evolvo::sim::parse_request(as_evolvo_writes(r));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->count == r.count && again->kennzahl == r.kennzahl && again->mama == r.mama &&
               again->papa == r.papa && again->alter == r.alter);
    for (std::size_t i = 0; i < r.parameters.size(); ++i) {
        FUZZ_CHECK(again->parameters[i].name == r.parameters[i].name);
        FUZZ_CHECK(again->parameters[i].value_text == r.parameters[i].value_text);
        FUZZ_CHECK(again->parameters[i].step_text == r.parameters[i].step_text);
    }
    // The answer to it names every parameter once, with its own texts.
    const auto lines = evolvo::sim::answer_lines(evolvo::sim::echo(r, 1.5));
    FUZZ_CHECK(lines.size() == r.parameters.size() + 5);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto r = evolvo::sim::parse_request(text)) check_request(*r);
    // The same through the file, as a simulator takes it.
    fuzz::write_file("o2s.dat", data, size);
    const auto from_file = evolvo::sim::read_request("");
    FUZZ_CHECK(from_file.has_value() == evolvo::sim::parse_request(text).has_value());
    return 0;
}
