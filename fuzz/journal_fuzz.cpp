// A journal as --resume reads it: any bytes, cut anywhere, edited by hand.
// The reader must refuse what does not read with a line number inside the
// text, and what it accepts must add up.
#include <cstdint>
#include <sstream>
#include <string>

#include "common.h"
#include "optimizer/journalformat.h"

namespace {

const std::string Version = "evolvo 0.1.0";

int lines_in(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n + 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try {
        const evolvo::Journalkopf k = evolvo::lies_Journalkopf(in, Version);
        FUZZ_CHECK(k.gueltige_Laenge >= 0 &&
                   k.gueltige_Laenge <= static_cast<long long>(text.size()));
        FUZZ_CHECK(k.gueltige_Laenge == 0 ||
                   text[static_cast<std::size_t>(k.gueltige_Laenge) - 1] == '\n');
        FUZZ_CHECK(k.Bewertungszahl >= 0);
        FUZZ_CHECK(k.Historienlaenge >= -1);  // -1: no history record
        FUZZ_CHECK(k.Dateien.size() <= static_cast<std::size_t>(lines_in(text)));
        FUZZ_CHECK(k.abgeschnitten == 0 || k.abgeschnitten <= lines_in(text));
        FUZZ_CHECK(k.Stop.empty() || k.Stop == "file" || k.Stop == "file_while_waiting" ||
                   k.Stop == "auto_stop" || k.Stop == "rule");
        // What was accepted reads again to the same settings.
        std::istringstream again(text.substr(0, static_cast<std::size_t>(k.gueltige_Laenge)));
        const evolvo::Journalkopf k2 = evolvo::lies_Journalkopf(again, Version);
        FUZZ_CHECK(k2.Bewertungszahl == k.Bewertungszahl && k2.Saat == k.Saat);
    } catch (const evolvo::Journalfehler& f) {
        FUZZ_CHECK(f.zeile >= 1 && f.zeile <= lines_in(text));
        FUZZ_CHECK(!f.grund.empty());
    }
    return 0;
}
