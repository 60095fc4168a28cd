// The journal's reader on the records of an asynchronous run: the mode in
// the settings, and an answer record before each eval that it belongs to.
#include "optimizer/journalformat.h"

#include <gmock/gmock.h>

#include <sstream>
#include <string>

namespace {

using evolvo::Journalfehler;
using evolvo::Journalkopf;
using evolvo::Zeile;

const std::string Version = "evolvo 0.1.0";

std::string kopf(bool asynchron) {
    std::string text = Zeile({"evolvo-journal", "1"}) + Zeile({"version", Version}) +
                       Zeile({"seed", "7"}) + Zeile({"strategy", "cma"});
    if (asynchron) text += Zeile({"asynchronous", "2"});
    return text + Zeile({"history", "h.txt", "0"});
}

// One evaluation of one parameter with the value 1.5.
std::string eval() {
    return Zeile({"eval", "1", "Individuum mit 1 Parametern\\nx 1 0\\n", "17", "1", "1", "0", "0",
                  "0", "0", "1.5", "0"});
}

Journalkopf lies(const std::string& text) {
    std::istringstream in(text);
    return evolvo::lies_Journalkopf(in, Version);
}

TEST(AsynchronousJournal, ReadsTheModeAndEachAnswerWithItsEvaluation) {
    const std::string text =
        kopf(true) + eval() + Zeile({"answer", "0"}) + eval() + Zeile({"answer", "3"}) + eval();
    const Journalkopf k = lies(text);
    EXPECT_EQ(k.Asynchron, 2);
    EXPECT_EQ(k.Bewertungszahl, 3);
    EXPECT_EQ(k.gueltige_Laenge, static_cast<long long>(text.size()));
    EXPECT_EQ(lies(kopf(false) + eval()).Asynchron, 0);
}

// A crash between the answer record and its eval cannot happen (one write),
// but a journal cut there by hand or by a full disk must resume before it.
TEST(AsynchronousJournal, AnAnswerRecordAtTheEndIsLeftOutOfTheValidLength) {
    const std::string ganz = kopf(true) + Zeile({"answer", "0"}) + eval();
    const Journalkopf k = lies(ganz + Zeile({"answer", "1"}));
    EXPECT_EQ(k.Bewertungszahl, 1);
    EXPECT_EQ(k.gueltige_Laenge, static_cast<long long>(ganz.size()));
}

struct Refusal {
    std::string name, text, reason;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class AsynchronousJournalRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(AsynchronousJournalRefusal, GivesTheReason) {
    const Refusal& c = GetParam();
    try {
        lies(c.text);
        ADD_FAILURE() << "read";
    } catch (const Journalfehler& f) {
        EXPECT_EQ(f.grund, c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AsynchronousJournalRefusal,
    ::testing::Values(
        Refusal{"AnswerBeforeAStop",
                kopf(true) + Zeile({"answer", "0"}) + Zeile({"stop", "file"}) + eval(),
                "an answer record without its evaluation"},
        Refusal{"AnswerInASynchronousJournal", kopf(false) + Zeile({"answer", "0"}) + eval(),
                "an unknown record 'answer'"},
        Refusal{"NegativeRequest", kopf(true) + Zeile({"answer", "-1"}) + eval(),
                "'-1' is no request's number"},
        Refusal{"NoSimulators", kopf(false) + Zeile({"asynchronous", "0"}) + eval(),
                "'0' simulators is no run's"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
