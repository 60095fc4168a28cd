/*
 * Turns records into tab-separated lines with a checksum at the end, and reads such lines back.
 * maskiere and Zeile build a line, zerlege and entmaskiere undo that, and Bewertungszeile and
 * lies_Bewertung do the same for a whole evaluation. lies_Journalkopf runs over a journal once:
 * Journalzeilen::naechste yields intact lines, nimm_Zeile checks their order and gathers the
 * result in a Journalkopf. Bad content is thrown as Lesefehler, which lies_Journalkopf turns into
 * a Journalfehler with the line number.
 */
#include "optimizer/journalformat.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/protokoll.h"

namespace evolvo {

namespace {

// 32-bit FNV-1a: xor first, then multiply, wrapping modulo 2^32. The cast to unsigned char keeps
// bytes above 127 from being sign-extended, which would make the sum depend on the platform's
// char.
std::uint32_t Pruefsumme(const char* text, std::size_t laenge) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < laenge; ++i) {
        h ^= static_cast<unsigned char>(text[i]);
        h *= 16777619u;
    }
    return h;
}

}  // namespace

std::uint32_t Pruefsumme(const std::string& text) { return Pruefsumme(text.data(), text.size()); }

// The backslash is escaped as well; otherwise a backslash followed by a t in the text would come
// back as a tab.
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
    // Most fields hold no escape at all.
    std::size_t i = text.find('\\');
    aus.assign(text, 0, i);
    if (i == std::string::npos) return true;
    aus.reserve(text.size());
    for (; i < text.size(); ++i) {
        if (text[i] != '\\') {
            aus += text[i];
            continue;
        }
        // A backslash at the very end, or one before an unknown letter, makes the text invalid;
        // aus then holds only the part decoded so far.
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

// The fields "seed" and "7" become seed, tab, 7, tab, * with eight hex digits, and a line feed.
// The sum covers the text before the last tab. Nothing is escaped here, so callers mask fields
// that may hold tabs or line breaks.
std::string Zeile(const std::vector<std::string>& felder) {
    std::string text;
    for (std::size_t i = 0; i < felder.size(); ++i) text += (i ? "\t" : "") + felder[i];
    return text + formatiere("\t*%08x\n", Pruefsumme(text));
}

bool zerlege(const std::string& zeile, std::vector<std::string>& felder) {
    // The last such mark is the checksum's, even if a field itself begins with a star.
    const auto stern = zeile.rfind("\t*");
    if (stern == std::string::npos) return false;
    char erwartet[9];
    std::snprintf(erwartet, sizeof erwartet, "%08x", Pruefsumme(zeile.data(), stern));
    if (zeile.compare(stern + 2, std::string::npos, erwartet) != 0) return false;
    // The fields' strings are kept from line to line, so that reading a long
    // journal allocates next to nothing.
    std::size_t n = 0;
    for (std::size_t anfang = 0;; ++n) {
        const auto tab = zeile.find('\t', anfang);
        if (n < felder.size())
            felder[n].assign(zeile, anfang, tab - anfang);
        else
            felder.emplace_back(zeile, anfang, tab - anfang);
        // A tab stands at stern, so the search cannot miss it. In a stop record for "file" the
        // tabs are at 4 and 9; 9 is stern, n is 1, and two fields remain.
        if (tab == stern) break;
        anfang = tab + 1;
    }
    felder.resize(n + 1);
    return true;
}

namespace {

// Seventeen significant digits bring a finite double back exactly, so a replay computes with the
// same values as the recorded run.
std::string Zahl(double x) { return formatiere("%.17g", x); }

long long ganz(const std::string& text) {
    char* ende = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    const long long zahl = std::strtoll(text.c_str(), &ende, 10);
    if (text.empty() || errno != 0 || *ende != '\0')
        throw Lesefehler{"'" + text + "' is not a whole number"};
    return zahl;
}

double reell(const std::string& text) {
    // The common case, as %.17g writes it, without the C library's slow
    // path for seventeen digits; anything else as strtod takes it.
    double x = 0;
    const char* anfang = text.data();
    const char* schluss = anfang + text.size();
    const auto [stelle, fehler] = std::from_chars(anfang, schluss, x);
    if (fehler == std::errc() && stelle == schluss && !text.empty()) return x;
    char* ende = nullptr;
    x = std::strtod(text.c_str(), &ende);
    if (text.empty() || *ende != '\0') throw Lesefehler{"'" + text + "' is not a number"};
    return x;
}

}  // namespace

// Five fields come before the parameter pairs and five after, so 3 parameters give 10 + 6 = 16
// fields. lies_Bewertung relies on this order and count. The request is passed in as text because
// ind already holds the answer.
std::string Bewertungszeile(int generation, const std::string& anfrage, const Indi& ind,
                            int parazahl, int sleeptime) {
    std::vector<std::string> felder = {"eval", std::to_string(generation), maskiere(anfrage),
                                       std::to_string(ind.Kennzahl), std::to_string(parazahl)};
    for (int i = 0; i < parazahl; ++i) {
        felder.push_back(Zahl(ind.Para[i]));
        felder.push_back(Zahl(ind.Streu[i]));
    }
    for (int zahl : {ind.Mama, ind.Papa, ind.Alter}) felder.push_back(std::to_string(zahl));
    felder.push_back(Zahl(ind.Wert));
    felder.push_back(std::to_string(sleeptime));
    return Zeile(felder);
}

Bewertung lies_Bewertung(const std::vector<std::string>& f, int zeile) {
    if (f.size() < 10) throw Lesefehler{"an eval record needs at least 10 fields"};
    Bewertung b;
    b.Zeile = zeile;
    b.Generation = static_cast<int>(ganz(f[1]));
    if (!entmaskiere(f[2], b.Anfrage)) throw Lesefehler{"a bad escape in the request"};
    b.Kennzahl = static_cast<std::int32_t>(ganz(f[3]));
    const long long parazahl = ganz(f[4]);
    // The range is tested before the cast, as a negative count would turn into a huge one. The
    // exact field count then keeps the reads through i within f.
    if (parazahl < 0 || parazahl > Maxparazahl ||
        f.size() != 10 + 2 * static_cast<std::size_t>(parazahl))
        throw Lesefehler{"the eval record's parameter count does not fit its fields"};
    b.Parazahl = static_cast<int>(parazahl);
    std::size_t i = 5;
    b.Para.reserve(static_cast<std::size_t>(b.Parazahl));
    b.Streu.reserve(static_cast<std::size_t>(b.Parazahl));
    for (int p = 0; p < b.Parazahl; ++p) {
        b.Para.push_back(reell(f[i++]));
        b.Streu.push_back(reell(f[i++]));
    }
    b.Mama = static_cast<std::int32_t>(ganz(f[i++]));
    b.Papa = static_cast<std::int32_t>(ganz(f[i++]));
    b.Alter = static_cast<std::int32_t>(ganz(f[i++]));
    b.Wert = reell(f[i++]);
    b.sleeptime = static_cast<int>(ganz(f[i]));
    return b;
}

bool Journalzeilen::naechste(std::vector<std::string>& felder) {
    if (abgeschnitten || !std::getline(in_, zeile_)) return false;
    ++nummer_;
    // Reaching the end of the file means the line feed is missing. Such a line counts as torn even
    // if its checksum holds, since the next append would run on in the same line.
    const bool ganz_gelesen = !in_.eof();
    const bool heil = ganz_gelesen && zerlege(zeile_, felder);
    if (heil) {
        laenge_ += static_cast<long long>(zeile_.size()) + 1;
        return true;
    }
    const bool letzte = !ganz_gelesen || in_.peek() == std::char_traits<char>::eof();
    if (letzte && nummer_ > 1) {
        abgeschnitten = nummer_;
        abgeschnitten_ganz = ganz_gelesen;
        return false;
    }
    throw Lesefehler{"its checksum does not hold"};
}

namespace {

void nimm_Einstellung(const std::vector<std::string>& f, const std::string& version,
                      Journalkopf& k) {
    const std::string& art = f[0];
    if (art == "version") {
        if (f.size() != 2 || f[1] != version)
            throw Lesefehler{"written by another version of evolvo"};
    } else if (art == "seed" && f.size() == 2) {
        // Called only for its error; the seed is kept as text.
        ganz(f[1]);
        k.Saat = f[1];
    } else if (art == "strategy" && f.size() == 2) {
        if (f[1] != "cma") throw Lesefehler{"an unknown strategy '" + f[1] + "'"};
        k.Strategie = f[1];
    } else if (art == "asynchronous" && f.size() == 2) {
        k.Asynchron = ganz(f[1]);
        if (k.Asynchron < 1) throw Lesefehler{"'" + f[1] + "' simulators is no run's"};
    } else if (art == "history" && f.size() == 3) {
        if (!entmaskiere(f[1], k.Historie)) throw Lesefehler{"a bad escape"};
        // A length no file can have is an edit, never evolvo's own record.
        k.Historienlaenge = ganz(f[2]);
        if (k.Historienlaenge < 0)
            throw Lesefehler{"the history file's length '" + f[2] + "' is no file's length"};
    } else if (art == "file" && f.size() == 3) {
        std::string text;
        if (!entmaskiere(f[2], text)) throw Lesefehler{"a bad escape"};
        // The name in f[1] is not kept: Dateien holds the contents alone, in the order of the
        // records.
        k.Dateien.push_back(std::move(text));
    } else {
        throw Lesefehler{"an unknown record '" + art + "'"};
    }
}

void nimm_Zeile(const std::vector<std::string>& f, int zeile, const std::string& version,
                Journalkopf& k) {
    // The order of these checks matters: nothing may follow the end, and only an eval may follow
    // an answer. Records refused by their own conditions, such as a second stop or an answer in a
    // batch journal, fall through to the last check or to nimm_Einstellung.
    if (!k.Ende.empty()) throw Lesefehler{"a record after the end of the run"};
    if (k.Antwort_offen && f[0] != "eval")
        throw Lesefehler{"an answer record without its evaluation"};
    if (f[0] == "answer" && f.size() == 2 && k.Asynchron > 0) {
        if (k.Stop_vermerkt) throw Lesefehler{"an answer after the stop"};
        if (ganz(f[1]) < 0) throw Lesefehler{"'" + f[1] + "' is no request's number"};
        k.Antwort_offen = true;
        return;
    }
    if (f[0] == "eval") {
        if (k.Stop_vermerkt) throw Lesefehler{"an evaluation after the stop"};
        k.Antwort_offen = false;
        // The result is dropped; parsing it here makes a malformed record fail before the replay
        // has begun.
        lies_Bewertung(f, zeile);
        ++k.Bewertungszahl;
        return;
    }
    if (f[0] == "restart" && f.size() == 3) {
        if (k.Stop_vermerkt) throw Lesefehler{"a restart after the stop"};
        ganz(f[1]);
        ganz(f[2]);
        ++k.Neustarts;
        return;
    }
    if (f[0] == "stop" && f.size() == 2 && !k.Stop_vermerkt) {
        if (f[1] != "file" && f[1] != "file_while_waiting" && f[1] != "auto_stop" && f[1] != "rule")
            throw Lesefehler{"an unknown stop"};
        k.Stop_vermerkt = true;
        k.Stop = f[1];
        return;
    }
    if (f[0] == "end" && f.size() == 3) {
        // Never empty, so a filled Ende also serves as the mark of a finished run.
        k.Ende = "its best value " + f[1] + " after generation " + f[2];
        return;
    }
    if (k.Bewertungszahl > 0 || k.Stop_vermerkt) throw Lesefehler{"a setting among the records"};
    nimm_Einstellung(f, version, k);
}

}  // namespace

// gueltige_Laenge grows only behind complete records, and setze_fort cuts the journal there. If an
// eval ends at byte 850, an answer at 870 and the next eval is torn, it stays 850.
Journalkopf lies_Journalkopf(std::istream& in, const std::string& version) {
    Journalkopf k;
    Journalzeilen zeilen(in);
    std::vector<std::string> felder;
    try {
        while (zeilen.naechste(felder)) {
            if (zeilen.Nummer() == 1) {
                if (felder.size() != 2 || felder[0] != "evolvo-journal" || felder[1] != "1")
                    throw Lesefehler{"not an evolvo journal"};
            } else {
                nimm_Zeile(felder, zeilen.Nummer(), version, k);
            }
            // An answer record counts with its evaluation: a crash between
            // the two leaves it to be cut off with the rest.
            if (!k.Antwort_offen) k.gueltige_Laenge = zeilen.Laenge();
        }
    } catch (const Lesefehler& f) {
        throw Journalfehler{zeilen.Nummer(), f.grund};
    }
    k.abgeschnitten = zeilen.abgeschnitten;
    k.abgeschnitten_ganz = zeilen.abgeschnitten_ganz;
    return k;
}

}  // namespace evolvo
