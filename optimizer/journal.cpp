/*
 * Wraps a run's evaluator so that finished evaluations are appended to a text file, and a resumed
 * run gets them from there instead of from the simulator. bereite_Journal_vor settles the seed
 * first, beginne_Journal then opens the file, and mit_Journal hands out the wrapper. They share
 * the one Journal object behind journal(): its counter naechste, set against Kopf.Bewertungszahl,
 * decides between replay and live work. The wrapper plays recorded answers first, then passes what
 * is left to the inner evaluator and logs its answers before they are filed.
 */
#include "optimizer/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/austausch.h"
#include "exchange/instanzen.h"
#include "optimizer/journalformat.h"
#include "optimizer/journalpruefung.h"
#include "optimizer/optionen.h"

namespace evolvo {

namespace {

// A file as it was before the resume changed it.
struct Sicherung {
    std::string Name, Text;
    // False means there was no such file, so putting things back means removing it, not writing an
    // empty one.
    bool da = false;
};

struct Journal {
    // Stays -1 until setze_fort or lege_an has opened the file; the vermerke functions do nothing
    // while it is negative.
    int fd = -1;
    Journalkopf Kopf;
    // The replay: the journal read again, one record at a time.
    std::unique_ptr<std::ifstream> Quelle;
    // Reads from *Quelle, so it is declared after it and reset before it.
    std::unique_ptr<Journalzeilen> Zeilen;
    long long naechste = 0;
    bool Stop_vermerkt = false;  // in this run or the recorded one
    long long Neustarts = 0;     // restarts of this run, replayed ones included
    std::vector<Sicherung> Sicherungen;
};

Journal& journal() {
    static Journal j;
    return j;
}

const std::string& Journalname() { return einstellungen().Journal; }

bool hat_Journal() { return !Journalname().empty(); }

// Does not put the history and result file back, so it suits refusals before the replay;
// naechste_Bewertung, which can fail in the middle of one, restores them itself. verlasse_Lauf
// must not return, or the noreturn promise is broken.
[[noreturn]] void verweigere(const std::string& zeile) {
    melde(zeile);
    verlasse_Lauf(1, zeile);
}

// Written into the version record and compared with it on a resume, so a changed Versionszeile
// makes existing journals refused. pop_back needs a Versionszeile that is not empty.
std::string Versionstext() {
    std::string version = Versionszeile;
    version.pop_back();
    return version;
}

// --- appending ---------------------------------------------------------------

bool haenge_an(const std::string& zeile) { return schreibe_ganz(journal().fd, zeile); }

// The run never goes on without its journal.
Stopgrund haenge_an_oder_stoppe(const std::string& zeile) {
    if (haenge_an(zeile)) return Stopgrund::keiner;
    // errno must still be that of the failed append, so no other call may come between haenge_an
    // and this message.
    melde(formatiere("cannot append to the journal %s: %s; the run stops", Journalname().c_str(),
                     std::strerror(errno)));
    return Stopgrund::Journal;
}

// --- reading -----------------------------------------------------------------

void lies_Journal() {
    // The whole journal is parsed once here, before any file is changed; the replay opens it again
    // and reads it record by record.
    std::ifstream quelle(Journalname(), std::ios::binary);
    if (!quelle) verweigere("--resume: cannot read the journal " + Journalname());
    Journal& j = journal();
    try {
        j.Kopf = lies_Journalkopf(quelle, Versionstext());
    } catch (const Journalfehler& f) {
        verweigere(
            formatiere("journal %s line %d: %s", Journalname().c_str(), f.zeile, f.grund.c_str()));
    }
    if (j.Kopf.abgeschnitten && !j.Kopf.abgeschnitten_ganz)
        melde(formatiere("journal %s: line %d is cut short, as a crash leaves it; dropped",
                         Journalname().c_str(), j.Kopf.abgeschnitten));
    // A line written whole is never cut by a crash: an edit or a damaged
    // disk. As the last one it is dropped all the same, and said so.
    if (j.Kopf.abgeschnitten && j.Kopf.abgeschnitten_ganz)
        melde(
            formatiere("journal %s: line %d, the last, is damaged: its checksum does not hold; "
                       "dropped",
                       Journalname().c_str(), j.Kopf.abgeschnitten));
    const std::string fehlt = pruefe_Einstellungen(j.Kopf, Journalname());
    if (!fehlt.empty()) verweigere(fehlt);
    if (!j.Kopf.Ende.empty()) {
        const std::string fertig = "journal " + Journalname() + ": the run is finished, " +
                                   j.Kopf.Ende + "; nothing to resume";
        melde(fertig);
        verlasse_Lauf(0, fertig);
    }
    // Carried over so that vermerke_Stop adds no second stop record, which nimm_Zeile would refuse
    // at the next resume.
    j.Stop_vermerkt = j.Kopf.Stop_vermerkt;
}

void nimm_Saat_und_Strategie() {
    Einstellungen& e = einstellungen();
    std::uint32_t saat = 0;
    std::string fehler = pruefe_Saat(journal().Kopf, e, saat);
    if (!fehler.empty()) verweigere(fehler);
    e.mit_Saat = true;
    e.mit_Optionen = true;
    e.Saat = saat;
    // A resumed run goes on with the strategy it was recorded with.
    fehler = pruefe_Strategie(journal().Kopf, e, e.Strategie);
    if (!fehler.empty()) verweigere(fehler);
    fehler = pruefe_Asynchron(journal().Kopf, e);
    if (!fehler.empty()) verweigere(fehler);
}

// The next eval record of the journal; the settings before the first are
// passed over.
Bewertung naechste_Bewertung(const Laufzustand& zustand) {
    Journal& j = journal();
    std::vector<std::string> felder;
    // Stays -1 in a batch journal, which has no answer records; in an asynchronous one the answer
    // line before an eval names its request.
    long long folge = -1;
    try {
        while (j.Zeilen->naechste(felder)) {
            if (felder[0] == "answer" && felder.size() == 2)
                folge = std::strtoll(felder[1].c_str(), nullptr, 10);
            if (felder[0] != "eval") continue;
            Bewertung b = lies_Bewertung(felder, j.Zeilen->Nummer());
            b.Folge = folge;
            return b;
        }
    } catch (const Lesefehler&) {
        // read through once already; a journal changed since is not this run's
    }
    // Reached when the lines run out or no longer parse although im_Nachspielen still promised an
    // evaluation. The replay may have rewritten part of the history by now, so the files are put
    // back before the run leaves with status 1.
    const std::string geaendert =
        formatiere("--resume: journal %s changed while it was replayed", Journalname().c_str());
    melde(geaendert);
    stelle_Dateien_wieder_her();
    sende_Stopnachricht(zustand);
    verlasse_Lauf(1, geaendert);
}

// --- the start of a run --------------------------------------------------------

Sicherung sichere(const char* name) {
    Sicherung s;
    s.Name = name;
    s.Text = lies_ganz(name, s.da);
    return s;
}

// Length 0 removes the file instead of leaving an empty one. Otherwise the bytes beyond the
// recorded length go: with 5000 recorded and 9000 on disk, the last 4000 are cut.
void kuerze_Historie(const char* Histofile) {
    const Journalkopf& k = journal().Kopf;
    if (k.Historienlaenge == 0)
        std::remove(Histofile);
    else if (truncate(Histofile, k.Historienlaenge) != 0)
        verweigere(formatiere("--resume: cannot cut back the history file %s", Histofile));
}

// The checks come before any change, and the history and result file are copied before anything is
// cut. A cut ahead of sichere would lose the very text a refused replay has to put back.
void setze_fort(const Laufzustand& zustand) {
    const char* Histofile = zustand.Histofile;
    Journal& j = journal();
    for (const std::string& fehler :
         {pruefe_Konfiguration(j.Kopf), pruefe_Historie(j.Kopf, Histofile)})
        if (!fehler.empty()) verweigere(fehler);
    j.fd = open(Journalname().c_str(), O_WRONLY | O_CLOEXEC);
    if (j.fd < 0) verweigere("--resume: cannot append to the journal " + Journalname());
    j.Quelle = std::make_unique<std::ifstream>(Journalname(), std::ios::binary);
    if (!*j.Quelle) verweigere("--resume: cannot read the journal " + Journalname());
    j.Zeilen = std::make_unique<Journalzeilen>(*j.Quelle);
    j.Sicherungen = {sichere(Histofile), sichere(zustand.Ergebfile)};
    // Drops a torn last line, and an answer record left without its evaluation, so that new
    // records follow the last good one. The descriptor has no O_APPEND and starts at offset 0:
    // without lseek the first append would overwrite the journal's first line.
    if (ftruncate(j.fd, static_cast<off_t>(j.Kopf.gueltige_Laenge)) != 0 ||
        lseek(j.fd, 0, SEEK_END) < 0)
        verweigere("--resume: cannot append to the journal " + Journalname());
    kuerze_Historie(Histofile);
}

void lege_an(const char* Histofile) {
    Journal& j = journal();
    // O_EXCL repeats the check of bereite_Journal_vor at the moment of creation, so a file that
    // appeared in between is refused, not overwritten.
    j.fd = open(Journalname().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
    if (j.fd < 0)
        verweigere(formatiere("--journal: cannot create %s: %s", Journalname().c_str(),
                              std::strerror(errno)));
    std::string kopf = Zeile({"evolvo-journal", "1"});
    kopf += Zeile({"version", Versionstext()});
    kopf += Zeile({"seed", formatiere("%u", static_cast<unsigned>(einstellungen().Saat))});
    if (einstellungen().Strategie == Strategieart::cma) kopf += Zeile({"strategy", "cma"});
    // The count is at least 1, since nimm_Einstellung refuses anything lower: Instanzen of 0 is
    // recorded as 1.
    if (einstellungen().Asynchron)
        kopf += Zeile({"asynchronous", std::to_string(std::max(einstellungen().Instanzen, 1))});
    kopf += Zeile({"history", maskiere(Histofile), std::to_string(Dateilaenge(Histofile))});
    // A file's whole content becomes one field; maskiere keeps its tabs and line breaks from
    // splitting the record.
    for (const char* name : Konfigurationsdateien) {
        bool da = false;
        kopf += Zeile({"file", name, maskiere(lies_ganz(name, da))});
    }
    if (!haenge_an(kopf)) {
        // An empty journal would be refused by --journal and --resume alike.
        const int fehler = errno;
        // close and unlink may change errno, which is why it was saved first.
        close(j.fd);
        j.fd = -1;
        unlink(Journalname().c_str());
        verweigere("--journal: cannot write " + Journalname() + ": " + std::strerror(fehler));
    }
}

// --- replay ----------------------------------------------------------------------

bool spiele_nach(const Laufzustand& zustand, const Bewertung& b, const std::string& anfrage,
                 Indi& ind, int& sleeptime) {
    Journal& j = journal();
    // Counted before anything else, so that im_Nachspielen below already answers for the next
    // evaluation.
    ++j.naechste;
    if (anfrage != b.Anfrage) {
        melde(formatiere(
            "--resume: journal %s line %d: generation %d asks for Kennzahl %d with another "
            "request than the journal holds; it is not this run",
            Journalname().c_str(), b.Zeile, zustand.Generation, ind.Kennzahl));
        return false;
    }
    // Parazahl outlives this call: the callers pass the recorded count on to lege_ab.
    Parazahl = b.Parazahl;
    for (int i = 0; i < b.Parazahl; ++i) {
        ind.Para[i] = b.Para[static_cast<std::size_t>(i)];
        ind.Streu[i] = b.Streu[static_cast<std::size_t>(i)];
    }
    ind.Kennzahl = b.Kennzahl;
    ind.Mama = b.Mama;
    ind.Papa = b.Papa;
    ind.Alter = b.Alter;
    ind.Wert = b.Wert;
    sleeptime = b.sleeptime;
    // Past the journal's end the run is this run's own.
    if (!im_Nachspielen()) {
        melde(
            formatiere("--resume: %lld evaluations replayed from %s, up to generation %d; the "
                       "run goes on live",
                       j.naechste, Journalname().c_str(), zustand.Generation));
        // With 120 recorded evaluations, this happens in the call that raises naechste from 119 to
        // 120. No record is left that could refuse the resume, so the kept texts go, and a later
        // stelle_Dateien_wieder_her changes nothing.
        j.Sicherungen.clear();
        j.Zeilen.reset();
        j.Quelle.reset();
    }
    return true;
}

// Both ways in, for a batch and for a running stream of requests, replay first, then ask whether
// the recorded run stopped while waiting, then go live through innen_. That evaluator is held by
// reference and must outlive this object.
class Journalbewerter : public Bewerter {
public:
    explicit Journalbewerter(Bewerter& innen) : innen_(innen) {}
    Stopgrund bewerte(const Laufzustand& zustand, Indi* stuecke, int anzahl, const Zucht& erzeuge,
                      const Ablage& lege_ab, const Warteprobe& waehrend) override;
    Stopgrund bewerte_fortlaufend(const Laufzustand& zustand, std::vector<Auftrag> offen,
                                  const Nachschub& frage, const Eingang& lege_ab,
                                  const Warteprobe& waehrend) override;

private:
    Stopgrund spiele(const Laufzustand& zustand, Indi* stuecke, int anzahl, const Zucht& erzeuge,
                     const Ablage& lege_ab, int& k);
    Bewerter& innen_;
};

// The recorded part of a batch, bred as the live run would breed it.
Stopgrund Journalbewerter::spiele(const Laufzustand& zustand, Indi* stuecke, int anzahl,
                                  const Zucht& erzeuge, const Ablage& lege_ab, int& k) {
    // Counts the pieces bred so far, so that none is bred twice. With anzahl 5, zuechte_vorab()
    // makes the first step breed pieces 0 to 4 at once; otherwise step k breeds piece k alone.
    int gezuechtet = 0;
    auto zuechte_bis = [&](int j) {
        for (; erzeuge && gezuechtet <= j; ++gezuechtet) erzeuge(gezuechtet);
    };
    // k belongs to the caller: when the records run out, it is the index of the first piece
    // without a recorded answer.
    for (; k < anzahl && im_Nachspielen(); ++k) {
        zuechte_bis(zuechte_vorab() ? anzahl - 1 : k);
        int sleeptime = 0;
        if (!spiele_nach(zustand, naechste_Bewertung(zustand), Anfragetext(stuecke[k]), stuecke[k],
                         sleeptime))
            return Stopgrund::Verweigert;
        const Stopgrund grund = lege_ab ? lege_ab(k, Parazahl, sleeptime) : Stopgrund::keiner;
        if (grund != Stopgrund::keiner) return grund;
    }
    return Stopgrund::keiner;
}

Stopgrund Journalbewerter::bewerte(const Laufzustand& zustand, Indi* stuecke, int anzahl,
                                   const Zucht& erzeuge, const Ablage& lege_ab,
                                   const Warteprobe& waehrend) {
    int k = 0;
    const Stopgrund grund = spiele(zustand, stuecke, anzahl, erzeuge, lege_ab, k);
    // A batch the journal covers completely ends here without a call to innen_; a recorded stop
    // while waiting matters only if a piece is still missing.
    if (grund != Stopgrund::keiner || k == anzahl) return grund;
    // The recorded run stopped while it waited for what comes next.
    if (Journalstop_beim_Warten()) return Stopgrund::Stopdatei_beim_Warten;
    // The request as sent: bred, with the Parazahl it goes out with.
    std::vector<std::string> anfragen(static_cast<std::size_t>(anzahl - k));
    // innen_ counts the remaining pieces from 0 and the callbacks add k back: with 3 of 8
    // replayed, five go out and index 0 is piece 3.
    Indi* rest = stuecke + k;
    // If spiele played even one piece under zuechte_vorab(), it has bred the whole batch, and
    // erzeuge must not run again. With k at 0 it bred nothing, so the callback still has to.
    const bool schon_gezuechtet = k > 0 && zuechte_vorab();
    return innen_.bewerte(
        zustand, rest, anzahl - k,
        [&](int i) {
            if (erzeuge && !schon_gezuechtet) erzeuge(k + i);
            anfragen[static_cast<std::size_t>(i)] = Anfragetext(rest[i]);
        },
        [&](int i, int parazahl, int pause) {
            // The record is written before the evaluation is filed; a failed append returns first,
            // so nothing is filed that the journal lacks.
            const Stopgrund g = haenge_an_oder_stoppe(
                Bewertungszeile(zustand.Generation, anfragen[static_cast<std::size_t>(i)], rest[i],
                                parazahl, pause));
            if (g != Stopgrund::keiner) return g;
            return lege_ab ? lege_ab(k + i, parazahl, pause) : Stopgrund::keiner;
        },
        waehrend);
}

// The request each answer belongs to, and the texts the requests went out
// with, for the eval records.
struct Fortlauf {
    std::vector<Auftrag> offen;
    // Keyed by Folge; an entry is made when a request is asked for and erased when its answer is
    // taken.
    std::map<long long, std::string> Anfragen;
};

Auftrag frage_und_merke(Fortlauf& lauf, const Nachschub& frage) {
    Auftrag neu = frage();
    // The text is taken now because the piece later holds the answer: spiele_nach writes the
    // recorded values over those of the request.
    lauf.Anfragen[neu.Folge] = Anfragetext(neu.Stueck);
    return neu;
}

// The recorded part: as many requests out as the run has simulators, each
// recorded answer filed into the one it names, a new request asked for
// after each, as the live run did.
Stopgrund spiele_fortlaufend(const Laufzustand& zustand, Fortlauf& lauf, const Nachschub& frage,
                             const Eingang& lege_ab) {
    // Runs even with nothing to replay, so the inner evaluator starts with a full set: with 4
    // simulators and 1 open request, three more are asked for. At least one is kept out when no
    // simulator is listed.
    const std::size_t plaetze = std::max<std::size_t>(Instanzen().size(), 1);
    while (lauf.offen.size() < plaetze) lauf.offen.push_back(frage_und_merke(lauf, frage));
    while (im_Nachspielen()) {
        const Bewertung b = naechste_Bewertung(zustand);
        const auto stelle = std::find_if(lauf.offen.begin(), lauf.offen.end(),
                                         [&](const Auftrag& a) { return a.Folge == b.Folge; });
        if (stelle == lauf.offen.end()) {
            melde(
                formatiere("--resume: journal %s line %d answers request %lld, which this run "
                           "does not have out; it is not this run",
                           Journalname().c_str(), b.Zeile, b.Folge));
            return Stopgrund::Verweigert;
        }
        // A copy takes the recorded values; the slot in offen keeps the old request until the next
        // one replaces it in place.
        Auftrag antwort = *stelle;
        int sleeptime = 0;
        if (!spiele_nach(zustand, b, lauf.Anfragen[b.Folge], antwort.Stueck, sleeptime))
            return Stopgrund::Verweigert;
        lauf.Anfragen.erase(b.Folge);
        const Stopgrund grund = lege_ab(antwort, Parazahl, sleeptime, false);
        if (grund != Stopgrund::keiner) return grund;
        *stelle = frage_und_merke(lauf, frage);
    }
    return Stopgrund::keiner;
}

Stopgrund Journalbewerter::bewerte_fortlaufend(const Laufzustand& zustand,
                                               std::vector<Auftrag> offen, const Nachschub& frage,
                                               const Eingang& lege_ab, const Warteprobe& waehrend) {
    Fortlauf lauf;
    for (const Auftrag& a : offen) lauf.Anfragen[a.Folge] = Anfragetext(a.Stueck);
    lauf.offen = std::move(offen);
    const Stopgrund grund = spiele_fortlaufend(zustand, lauf, frage, lege_ab);
    if (grund != Stopgrund::keiner) return grund;
    if (Journalstop_beim_Warten()) return Stopgrund::Stopdatei_beim_Warten;
    return innen_.bewerte_fortlaufend(
        zustand, std::move(lauf.offen), [&] { return frage_und_merke(lauf, frage); },
        [&](const Auftrag& antwort, int parazahl, int pause, bool aufgegeben) {
            const std::string anfrage = lauf.Anfragen[antwort.Folge];
            lauf.Anfragen.erase(antwort.Folge);
            // Number and evaluation go out in one append, since nimm_Zeile accepts an answer only
            // with its eval line directly behind it.
            const Stopgrund g = haenge_an_oder_stoppe(
                Zeile({"answer", std::to_string(antwort.Folge)}) +
                Bewertungszeile(zustand.Generation, anfrage, antwort.Stueck, parazahl, pause));
            if (g != Stopgrund::keiner) return g;
            return lege_ab(antwort, parazahl, pause, aufgegeben);
        },
        waehrend);
}

}  // namespace

void bereite_Journal_vor() {
    if (!hat_Journal()) return;
    if (!einstellungen().Fortsetzen) {
        struct stat info;
        // lstat also finds a symbolic link that points nowhere, which O_EXCL in lege_an would
        // refuse as well.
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
    // Must come first: it fills the Kopf that seed and strategy are checked against.
    lies_Journal();
    nimm_Saat_und_Strategie();
}

void beginne_Journal(const Laufzustand& zustand) {
    if (!hat_Journal()) return;
    if (einstellungen().Fortsetzen)
        setze_fort(zustand);
    else
        lege_an(zustand.Histofile);
}

long long nachgespielte_Bewertungen() { return hat_Journal() ? journal().naechste : 0; }

// With 120 recorded evaluations this holds while naechste is 0 to 119. A new journal has none
// recorded and is live from the start.
bool im_Nachspielen() {
    return hat_Journal() && journal().naechste < journal().Kopf.Bewertungszahl;
}

Bewerter& mit_Journal(Bewerter& innen) {
    if (!hat_Journal()) return innen;
    // Bound to the innen of the first call for the rest of the program, so that evaluator must
    // live as long.
    static Journalbewerter bewerter(innen);
    return bewerter;
}

// Looks at Kopf, not at j.Stop_vermerkt, so a stop this run notes itself is not reported back as a
// recorded one. A stop while waiting is left to Journalstop_beim_Warten; for "rule" neither
// reports anything.
bool Journalstop(Stopgrund& grund) {
    const Journal& j = journal();
    if (!hat_Journal() || !j.Kopf.Stop_vermerkt || im_Nachspielen()) return false;
    if (j.Kopf.Stop == "file_while_waiting" || j.Kopf.Stop == "rule") return false;
    grund = j.Kopf.Stop == "file" ? Stopgrund::Stopdatei : Stopgrund::Abbruch;
    return true;
}

bool Journalstop_beim_Warten() {
    const Journal& j = journal();
    return hat_Journal() && j.Kopf.Stop == "file_while_waiting" && !im_Nachspielen();
}

void vermerke_Stop(Stopgrund grund) {
    Journal& j = journal();
    if (j.fd < 0 || j.Stop_vermerkt) return;
    const char* art = grund == Stopgrund::Stopdatei               ? "file"
                      : grund == Stopgrund::Stopdatei_beim_Warten ? "file_while_waiting"
                      : grund == Stopgrund::Abbruch               ? "auto_stop"
                      : grund == Stopgrund::Regel                 ? "rule"
                                                                  : nullptr;
    // Other reasons, such as Stopgrund::Journal or Stopgrund::Verweigert, leave no record, and
    // vermerke_Ende then writes no end either, so the journal can still be resumed.
    if (!art) return;
    j.Stop_vermerkt = true;
    haenge_an(Zeile({"stop", art}));
}

void vermerke_Neustart(int generation, int lambda) {
    Journal& j = journal();
    // Replayed restarts are counted but not written: with 2 in the journal, the first two calls
    // return here and the third appends.
    if (j.fd < 0 || ++j.Neustarts <= j.Kopf.Neustarts) return;
    haenge_an(Zeile({"restart", std::to_string(generation), std::to_string(lambda)}));
}

void vermerke_Ende(int generation) {
    Journal& j = journal();
    if (j.fd < 0 || !j.Stop_vermerkt) return;
    haenge_an(Zeile({"end", formatiere("%G", Individuum[0].Wert), std::to_string(generation)}));
}

void stelle_Dateien_wieder_her() {
    for (const Sicherung& s : journal().Sicherungen) {
        if (!s.da) {
            std::remove(s.Name.c_str());
            continue;
        }
        std::ofstream f(s.Name, std::ios::binary | std::ios::trunc);
        f << s.Text;
    }
    journal().Sicherungen.clear();
}

}  // namespace evolvo
