#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "austausch.h"
#include "instanzen.h"
#include "optionen.h"
#include "protokoll.h"
#include "system.h"

namespace evolvo {

std::uint32_t Pruefsumme(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

namespace {

constexpr const char* Konfigurationsdateien[] = {"conditio.dat", "strateg.dat"};

struct Bewertung {
    int Zeile = 0;
    int Generation = 0;
    std::string Anfrage;
    // The answer; a whole Indi per record would make a long journal large.
    std::vector<double> Para, Streu;
    std::int32_t Kennzahl = 0, Mama = 0, Papa = 0, Alter = 0;
    double Wert = 0;
    int Parazahl = 0;
    int sleeptime = 0;
};

struct Journal {
    int fd = -1;
    std::vector<Bewertung> Bewertungen;
    std::size_t naechste = 0;
    bool Stop_vermerkt = false;
    Stopgrund Stop = Stopgrund::Stopdatei;
    std::string Ende;  // "<value> <generation>" of a finished run
    std::string Saat, Historie;
    std::string Strategie = "es";  // recorded only for cma, so that an es journal stays as it was
    long long Historienlaenge = 0;
    std::vector<std::string> Dateien;  // the configuration files' texts, in their order
    off_t gueltige_Laenge = 0;
};

Journal& journal() {
    static Journal j;
    return j;
}

const std::string& Journalname() { return einstellungen().Journal; }

[[noreturn]] void verweigere(const std::string& zeile) {
    melde(zeile);
    beende(1);
}

std::string maskiere(const std::string& text) {
    std::string aus;
    for (char c : text) {
        if (c == '\\')
            aus += "\\\\";
        else if (c == '\t')
            aus += "\\t";
        else if (c == '\n')
            aus += "\\n";
        else
            aus += c;
    }
    return aus;
}

bool entmaskiere(const std::string& text, std::string& aus) {
    aus.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            aus += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        const char c = text[i];
        if (c == '\\')
            aus += '\\';
        else if (c == 't')
            aus += '\t';
        else if (c == 'n')
            aus += '\n';
        else
            return false;
    }
    return true;
}

std::string Zeile(const std::vector<std::string>& felder) {
    std::string text;
    for (std::size_t i = 0; i < felder.size(); ++i) text += (i ? "\t" : "") + felder[i];
    return text + formatiere("\t*%08x\n", Pruefsumme(text));
}

std::string Zahl(double x) { return formatiere("%.17g", x); }

std::string lies_ganz(const std::string& name, bool& da) {
    std::ifstream f(name, std::ios::binary);
    da = static_cast<bool>(f);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

// --- appending ---------------------------------------------------------------

// A short write is followed by another, which names the reason.
bool haenge_an(const std::string& zeile) {
    for (std::size_t geschrieben = 0; geschrieben < zeile.size();) {
        const ssize_t n =
            write(journal().fd, zeile.data() + geschrieben, zeile.size() - geschrieben);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        geschrieben += static_cast<std::size_t>(n);
    }
    return true;
}

// The run never goes on without its journal.
Stopgrund haenge_an_oder_stoppe(const std::string& zeile) {
    if (haenge_an(zeile)) return Stopgrund::keiner;
    melde(formatiere("cannot append to the journal %s: %s; the run stops", Journalname().c_str(),
                     std::strerror(errno)));
    return Stopgrund::Journal;
}

std::string Bewertungszeile(const std::string& anfrage, const Indi& ind) {
    std::vector<std::string> felder = {"eval", std::to_string(Generation), maskiere(anfrage),
                                       std::to_string(ind.Kennzahl), std::to_string(Parazahl)};
    for (int i = 0; i < Parazahl; ++i) {
        felder.push_back(Zahl(ind.Para[i]));
        felder.push_back(Zahl(ind.Streu[i]));
    }
    for (int zahl : {ind.Mama, ind.Papa, ind.Alter}) felder.push_back(std::to_string(zahl));
    felder.push_back(Zahl(ind.Wert));
    felder.push_back(std::to_string(sleeptime));
    return Zeile(felder);
}

// --- reading -----------------------------------------------------------------

struct Lesefehler {
    std::string grund;
};

bool ganze_Zahl(const std::string& text, long long& zahl) {
    if (text.empty()) return false;
    char* ende = nullptr;
    errno = 0;
    zahl = std::strtoll(text.c_str(), &ende, 10);
    return errno == 0 && *ende == '\0';
}

long long ganz(const std::string& text) {
    long long zahl = 0;
    if (!ganze_Zahl(text, zahl)) throw Lesefehler{"'" + text + "' is not a whole number"};
    return zahl;
}

double reell(const std::string& text) {
    char* ende = nullptr;
    const double x = std::strtod(text.c_str(), &ende);
    if (text.empty() || *ende != '\0') throw Lesefehler{"'" + text + "' is not a number"};
    return x;
}

// The fields of a line whose checksum holds; nothing when it does not.
bool zerlege(const std::string& zeile, std::vector<std::string>& felder) {
    const auto stern = zeile.rfind("\t*");
    if (stern == std::string::npos) return false;
    const std::string text = zeile.substr(0, stern);
    if (zeile.substr(stern + 2) != formatiere("%08x", Pruefsumme(text))) return false;
    felder.clear();
    std::string feld;
    std::istringstream in(text);
    while (std::getline(in, feld, '\t')) felder.push_back(feld);
    return !felder.empty();
}

void nimm_Bewertung(const std::vector<std::string>& f, int zeile) {
    Journal& j = journal();
    if (f.size() < 10) throw Lesefehler{"an eval record needs at least 10 fields"};
    Bewertung b;
    b.Zeile = zeile;
    b.Generation = static_cast<int>(ganz(f[1]));
    if (!entmaskiere(f[2], b.Anfrage)) throw Lesefehler{"a bad escape in the request"};
    b.Kennzahl = static_cast<std::int32_t>(ganz(f[3]));
    b.Parazahl = static_cast<int>(ganz(f[4]));
    if (b.Parazahl < 0 || b.Parazahl > Maxparazahl ||
        f.size() != 10 + 2 * static_cast<std::size_t>(b.Parazahl))
        throw Lesefehler{"the eval record's parameter count does not fit its fields"};
    std::size_t i = 5;
    for (int p = 0; p < b.Parazahl; ++p) {
        b.Para.push_back(reell(f[i++]));
        b.Streu.push_back(reell(f[i++]));
    }
    b.Mama = static_cast<std::int32_t>(ganz(f[i++]));
    b.Papa = static_cast<std::int32_t>(ganz(f[i++]));
    b.Alter = static_cast<std::int32_t>(ganz(f[i++]));
    b.Wert = reell(f[i++]);
    b.sleeptime = static_cast<int>(ganz(f[i]));
    j.Bewertungen.push_back(std::move(b));
}

void nimm_Einstellung(const std::vector<std::string>& f) {
    Journal& j = journal();
    const std::string& art = f[0];
    if (art == "version") {
        if (f.size() != 2 || f[1] + "\n" != Versionszeile)
            throw Lesefehler{"written by another version of evolvo"};
    } else if (art == "seed" && f.size() == 2) {
        ganz(f[1]);
        j.Saat = f[1];
    } else if (art == "strategy" && f.size() == 2) {
        if (f[1] != "cma") throw Lesefehler{"an unknown strategy '" + f[1] + "'"};
        j.Strategie = f[1];
    } else if (art == "history" && f.size() == 3) {
        if (!entmaskiere(f[1], j.Historie)) throw Lesefehler{"a bad escape"};
        j.Historienlaenge = ganz(f[2]);
    } else if (art == "file" && f.size() == 3) {
        std::string text;
        if (!entmaskiere(f[2], text)) throw Lesefehler{"a bad escape"};
        j.Dateien.push_back(text);
    } else {
        throw Lesefehler{"an unknown record '" + art + "'"};
    }
}

void nimm_Zeile(const std::vector<std::string>& f, int zeile) {
    Journal& j = journal();
    if (!j.Ende.empty()) throw Lesefehler{"a record after the end of the run"};
    if (f[0] == "eval") {
        if (j.Stop_vermerkt) throw Lesefehler{"an evaluation after the stop"};
        return nimm_Bewertung(f, zeile);
    }
    if (f[0] == "stop" && f.size() == 2 && !j.Stop_vermerkt) {
        j.Stop_vermerkt = true;
        if (f[1] != "file" && f[1] != "auto_stop") throw Lesefehler{"an unknown stop"};
        j.Stop = f[1] == "file" ? Stopgrund::Stopdatei : Stopgrund::Abbruch;
        return;
    }
    if (f[0] == "end" && f.size() == 3) {
        j.Ende = "its best value " + f[1] + " after generation " + f[2];
        return;
    }
    if (!j.Bewertungen.empty() || j.Stop_vermerkt) throw Lesefehler{"a setting among the records"};
    nimm_Einstellung(f);
}

// A last line without its newline or its checksum is what a crash leaves:
// reported and dropped. Anything else that does not read refuses the journal.
void lies_Zeilen(const std::string& text) {
    Journal& j = journal();
    std::size_t anfang = 0;
    for (int nummer = 1; anfang < text.size(); ++nummer) {
        const auto ende = text.find('\n', anfang);
        const bool letzte = ende == std::string::npos || ende + 1 == text.size();
        const std::string zeile =
            text.substr(anfang, ende == std::string::npos ? ende : ende - anfang);
        std::vector<std::string> felder;
        const bool heil = ende != std::string::npos && zerlege(zeile, felder);
        if (!heil && letzte && nummer > 1) {
            melde(formatiere("journal %s: line %d is cut short, as a crash leaves it; dropped",
                             Journalname().c_str(), nummer));
            return;
        }
        try {
            if (!heil) throw Lesefehler{"its checksum does not hold"};
            if (nummer == 1) {
                if (felder.size() != 2 || felder[0] != "evolvo-journal" || felder[1] != "1")
                    throw Lesefehler{"not an evolvo journal"};
            } else {
                nimm_Zeile(felder, nummer);
            }
        } catch (const Lesefehler& f) {
            verweigere(formatiere("journal %s line %d: %s", Journalname().c_str(), nummer,
                                  f.grund.c_str()));
        }
        anfang = ende + 1;
        j.gueltige_Laenge = static_cast<off_t>(anfang);
    }
}

void lies_Journal() {
    bool da = false;
    const std::string text = lies_ganz(Journalname(), da);
    if (!da) verweigere("--resume: cannot read the journal " + Journalname());
    lies_Zeilen(text);
    Journal& j = journal();
    if (j.Saat.empty() || j.Dateien.size() != 2)
        verweigere("journal " + Journalname() + ": its settings are incomplete");
    if (!j.Ende.empty()) {
        melde("journal " + Journalname() + ": the run is finished, " + j.Ende +
              "; nothing to resume");
        beende(0);
    }
}

void nimm_Saat() {
    Einstellungen& e = einstellungen();
    const auto saat =
        static_cast<std::uint32_t>(std::strtoull(journal().Saat.c_str(), nullptr, 10));
    if (e.mit_Saat && e.Saat != saat)
        verweigere(formatiere("--resume: --seed %u differs from the journal's seed %u",
                              static_cast<unsigned>(e.Saat), static_cast<unsigned>(saat)));
    e.mit_Saat = true;
    e.mit_Optionen = true;
    e.Saat = saat;
}

const char* Strategiename(Strategieart art) { return art == Strategieart::cma ? "cma" : "es"; }

// A resumed run goes on with the strategy it was recorded with.
void nimm_Strategie() {
    Einstellungen& e = einstellungen();
    const std::string& alt = journal().Strategie;
    if (e.mit_Strategie && Strategiename(e.Strategie) != alt)
        verweigere(formatiere("--resume: --strategy %s differs from the journal's strategy %s",
                              Strategiename(e.Strategie), alt.c_str()));
    e.Strategie = alt == "cma" ? Strategieart::cma : Strategieart::es;
}

// --- the start of a run --------------------------------------------------------

int erste_andere_Zeile(const std::string& a, const std::string& b) {
    int zeile = 1;
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '\n') ++zeile;
    return zeile;
}

void pruefe_Konfiguration() {
    for (int k = 0; k < 2; ++k) {
        bool da = false;
        const std::string text = lies_ganz(Konfigurationsdateien[k], da);
        const std::string& alt = journal().Dateien[k];
        if (text != alt)
            verweigere(formatiere("--resume: %s differs from the journal's at line %d",
                                  Konfigurationsdateien[k], erste_andere_Zeile(text, alt)));
    }
}

long long Dateilaenge(const char* name) {
    struct stat info;
    return stat(name, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

void kuerze_Historie() {
    const Journal& j = journal();
    if (Dateilaenge(Histofile) < j.Historienlaenge)
        verweigere(formatiere(
            "--resume: the history file %s is shorter than when the journal began", Histofile));
    if (j.Historienlaenge == 0)
        std::remove(Histofile);
    else if (truncate(Histofile, j.Historienlaenge) != 0)
        verweigere(formatiere("--resume: cannot cut back the history file %s", Histofile));
}

void setze_fort() {
    pruefe_Konfiguration();
    kuerze_Historie();
    Journal& j = journal();
    j.fd = open(Journalname().c_str(), O_WRONLY | O_CLOEXEC);
    if (j.fd < 0 || ftruncate(j.fd, j.gueltige_Laenge) != 0 || lseek(j.fd, 0, SEEK_END) < 0)
        verweigere("--resume: cannot append to the journal " + Journalname());
}

void lege_an() {
    Journal& j = journal();
    j.fd = open(Journalname().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (j.fd < 0)
        verweigere(formatiere("--journal: cannot create %s: %s", Journalname().c_str(),
                              std::strerror(errno)));
    std::string kopf = Zeile({"evolvo-journal", "1"});
    std::string version = Versionszeile;
    version.pop_back();
    kopf += Zeile({"version", version});
    kopf += Zeile({"seed", formatiere("%u", static_cast<unsigned>(einstellungen().Saat))});
    if (einstellungen().Strategie == Strategieart::cma) kopf += Zeile({"strategy", "cma"});
    kopf += Zeile({"history", maskiere(Histofile), std::to_string(Dateilaenge(Histofile))});
    for (const char* name : Konfigurationsdateien) {
        bool da = false;
        kopf += Zeile({"file", name, maskiere(lies_ganz(name, da))});
    }
    if (!haenge_an(kopf))
        verweigere("--journal: cannot write " + Journalname() + ": " + std::strerror(errno));
}

// --- replay ----------------------------------------------------------------------

bool spiele_nach(const std::string& anfrage, Indi& ind) {
    Journal& j = journal();
    const Bewertung& b = j.Bewertungen[j.naechste++];
    if (anfrage != b.Anfrage) {
        melde(formatiere(
            "--resume: journal %s line %d: generation %d asks for Kennzahl %d with another "
            "request than the journal holds; it is not this run",
            Journalname().c_str(), b.Zeile, Generation, ind.Kennzahl));
        return false;
    }
    Parazahl = b.Parazahl;
    for (int i = 0; i < b.Parazahl; ++i) {
        ind.Para[i] = b.Para[i];
        ind.Streu[i] = b.Streu[i];
    }
    ind.Kennzahl = b.Kennzahl;
    ind.Mama = b.Mama;
    ind.Papa = b.Papa;
    ind.Alter = b.Alter;
    ind.Wert = b.Wert;
    sleeptime = b.sleeptime;
    return true;
}

bool hat_Journal() { return !Journalname().empty(); }

}  // namespace

void bereite_Journal_vor() {
    if (!hat_Journal()) return;
    if (!einstellungen().Fortsetzen) {
        struct stat info;
        if (lstat(Journalname().c_str(), &info) == 0)
            verweigere(
                formatiere("--journal: %s exists already; to go on with its run, use "
                           "--resume %s",
                           Journalname().c_str(), Journalname().c_str()));
        // The clock's seed is fixed here, so that the journal can name it.
        Einstellungen& e = einstellungen();
        if (!e.mit_Saat) e.Saat = static_cast<std::uint32_t>(uhrzeit());
        e.mit_Saat = true;
        return;
    }
    lies_Journal();
    nimm_Saat();
    nimm_Strategie();
}

void beginne_Journal() {
    if (!hat_Journal()) return;
    if (einstellungen().Fortsetzen)
        setze_fort();
    else
        lege_an();
}

bool im_Nachspielen() { return hat_Journal() && journal().naechste < journal().Bewertungen.size(); }

namespace {

class Journalbewerter : public Bewerter {
public:
    explicit Journalbewerter(Bewerter& innen) : innen_(innen) {}
    Stopgrund bewerte(Indi* stuecke, int anzahl, const Zucht& erzeuge,
                      const Ablage& lege_ab) override;

private:
    Stopgrund spiele(Indi* stuecke, int anzahl, const Zucht& erzeuge, const Ablage& lege_ab,
                     int& k);
    Bewerter& innen_;
};

// The recorded part of a batch, bred as the live run would breed it.
Stopgrund Journalbewerter::spiele(Indi* stuecke, int anzahl, const Zucht& erzeuge,
                                  const Ablage& lege_ab, int& k) {
    int gezuechtet = 0;
    auto zuechte_bis = [&](int j) {
        for (; erzeuge && gezuechtet <= j; ++gezuechtet) erzeuge(gezuechtet);
    };
    for (; k < anzahl && im_Nachspielen(); ++k) {
        zuechte_bis(zuechte_vorab() ? anzahl - 1 : k);
        if (!spiele_nach(Anfragetext(stuecke[k]), stuecke[k])) return Stopgrund::Verweigert;
        const Stopgrund grund = lege_ab ? lege_ab(k) : Stopgrund::keiner;
        if (grund != Stopgrund::keiner) return grund;
    }
    return Stopgrund::keiner;
}

Stopgrund Journalbewerter::bewerte(Indi* stuecke, int anzahl, const Zucht& erzeuge,
                                   const Ablage& lege_ab) {
    int k = 0;
    const Stopgrund grund = spiele(stuecke, anzahl, erzeuge, lege_ab, k);
    if (grund != Stopgrund::keiner || k == anzahl) return grund;
    // The request as sent: bred, with the Parazahl it goes out with.
    std::vector<std::string> anfragen(static_cast<std::size_t>(anzahl - k));
    Indi* rest = stuecke + k;
    const bool schon_gezuechtet = k > 0 && zuechte_vorab();
    return innen_.bewerte(
        rest, anzahl - k,
        [&](int i) {
            if (erzeuge && !schon_gezuechtet) erzeuge(k + i);
            anfragen[static_cast<std::size_t>(i)] = Anfragetext(rest[i]);
        },
        [&](int i) {
            const Stopgrund g = haenge_an_oder_stoppe(
                Bewertungszeile(anfragen[static_cast<std::size_t>(i)], rest[i]));
            if (g != Stopgrund::keiner) return g;
            return lege_ab ? lege_ab(k + i) : Stopgrund::keiner;
        });
}

}  // namespace

Bewerter& mit_Journal(Bewerter& innen) {
    if (!hat_Journal()) return innen;
    static Journalbewerter bewerter(innen);
    return bewerter;
}

bool Journalstop(Stopgrund& grund) {
    const Journal& j = journal();
    if (!hat_Journal() || !j.Stop_vermerkt || im_Nachspielen()) return false;
    grund = j.Stop;
    return true;
}

void vermerke_Stop(Stopgrund grund) {
    Journal& j = journal();
    if (j.fd < 0 || j.Stop_vermerkt) return;
    if (grund == Stopgrund::Stopdatei || grund == Stopgrund::Abbruch) {
        j.Stop_vermerkt = true;
        haenge_an(Zeile({"stop", grund == Stopgrund::Stopdatei ? "file" : "auto_stop"}));
    }
}

void vermerke_Ende() {
    Journal& j = journal();
    if (j.fd < 0 || !j.Stop_vermerkt) return;
    haenge_an(Zeile({"end", formatiere("%G", Individuum[0].Wert), std::to_string(Generation)}));
}

}  // namespace evolvo
