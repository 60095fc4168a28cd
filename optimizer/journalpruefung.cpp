/*
 * Decides whether a run can go on from its journal: the checks compare the journal's head with the
 * options, the configuration files and the history file, and return a refusal text or an empty
 * string. The files are only read. pruefe_Einstellungen has to pass first, because
 * pruefe_Konfiguration indexes two entries of Dateien without a test and pruefe_Historie uses
 * Historienlaenge as an offset. The checks of seed and strategy also hand out the value to
 * continue with.
 */
#include "optimizer/journalpruefung.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/protokoll.h"

namespace evolvo {

// Binary mode keeps the bytes as stored, so texts compare exactly and offsets agree with
// Dateilaenge. An unreadable file gives an empty text with da false.
std::string lies_ganz(const std::string& name, bool& da) {
    std::ifstream f(name, std::ios::binary);
    da = static_cast<bool>(f);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

// A missing file counts as 0 bytes, so a history file that is gone still fits a journal that began
// with none.
long long Dateilaenge(const char* name) {
    struct stat info;
    return stat(name, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

std::string pruefe_Einstellungen(const Journalkopf& kopf, const std::string& name) {
    // A length of 0 is valid; only -1, the value before the record is read, is refused.
    if (kopf.Saat.empty() || kopf.Dateien.size() != 2 || kopf.Historienlaenge < 0)
        return "journal " + name + ": its settings are incomplete";
    return "";
}

std::string pruefe_Saat(const Journalkopf& kopf, const Einstellungen& e, std::uint32_t& saat) {
    // Set before the comparison, so saat holds the journal's seed even when a refusal is returned.
    saat = static_cast<std::uint32_t>(std::strtoull(kopf.Saat.c_str(), nullptr, 10));
    if (e.mit_Saat && e.Saat != saat)
        return formatiere("--resume: --seed %u differs from the journal's seed %u",
                          static_cast<unsigned>(e.Saat), static_cast<unsigned>(saat));
    return "";
}

namespace {

const char* Strategiename(Strategieart art) { return art == Strategieart::cma ? "cma" : "es"; }

int erste_andere_Zeile(const std::string& a, const std::string& b) {
    int zeile = 1;
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '\n') ++zeile;
    return zeile;
}

}  // namespace

std::string pruefe_Strategie(const Journalkopf& kopf, const Einstellungen& e, Strategieart& art) {
    if (e.mit_Strategie && Strategiename(e.Strategie) != kopf.Strategie)
        return formatiere("--resume: --strategy %s differs from the journal's strategy %s",
                          Strategiename(e.Strategie), kopf.Strategie.c_str());
    art = kopf.Strategie == "cma" ? Strategieart::cma : Strategieart::es;
    return "";
}

std::string pruefe_Asynchron(const Journalkopf& kopf, const Einstellungen& e) {
    // Brought to the journal's form: 0 for a synchronous run, otherwise at least 1 simulator.
    const long long jetzt = e.Asynchron ? std::max(e.Instanzen, 1) : 0;
    if (jetzt == kopf.Asynchron) return "";
    if (kopf.Asynchron == 0)
        return "--resume: the journal's run is synchronous; resume it without --asynchronous";
    return formatiere(
        "--resume: the journal's run is asynchronous on %lld simulator%s; resume it with "
        "--asynchronous and --parallel %lld",
        kopf.Asynchron, kopf.Asynchron == 1 ? "" : "s", kopf.Asynchron);
}

std::string pruefe_Konfiguration(const Journalkopf& kopf) {
    for (int k = 0; k < 2; ++k) {
        bool da = false;
        const std::string text = lies_ganz(Konfigurationsdateien[k], da);
        const std::string& alt = kopf.Dateien[static_cast<std::size_t>(k)];
        if (text != alt)
            return formatiere("--resume: %s differs from the journal's at line %d",
                              Konfigurationsdateien[k], erste_andere_Zeile(text, alt));
    }
    return "";
}

// The run's own lines begin with its heading, right where the journal says
// the history file ended when it began: a length that points elsewhere is
// not this history file's, and cutting there would lose other runs' lines.
std::string pruefe_Historie(const Journalkopf& kopf, const char* histofile) {
    const long long laenge = Dateilaenge(histofile);
    if (laenge < kopf.Historienlaenge)
        return formatiere("--resume: the history file %s is shorter than when the journal began",
                          histofile);
    // Nothing was appended since the journal began, so there is no heading to look for.
    if (laenge == kopf.Historienlaenge) return "";
    bool da = false;
    const std::string text = lies_ganz(histofile, da);
    const std::string kopfzeile = "Active problem: ";
    // The offset lies inside the text because the file is longer than Historienlaenge here;
    // compare would throw for one beyond the end. With 500 recorded, bytes 500 to 515 must be the
    // heading's 16 characters.
    if (text.compare(static_cast<std::size_t>(kopf.Historienlaenge), kopfzeile.size(), kopfzeile) !=
        0)
        return formatiere(
            "--resume: the history file %s does not fit the journal: this run's heading does not "
            "begin at byte %lld, where the journal says it ended when the run began",
            histofile, kopf.Historienlaenge);
    return "";
}

}  // namespace evolvo
