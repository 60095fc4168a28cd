/*
 * Tests how individuals are compared, filed into slots and moved up to replace the parents, and
 * what a reset and a new run state contain. The tests of replacement set the direction, file
 * offspring behind the parents, call ersetze_Eltern and read the values back from the slots. Slots
 * and counts are globals shared with the code under test, so each test sets those it depends on
 * before it acts.
 */
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/laufzustand.h"
#include "base/population.h"
#include "in_process.h"

namespace evolvo {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class Population : public support::InProcessTest {
protected:
    int groesser = 0;  // the run's direction the comparisons are made with
    // Files offspring with the given values behind Bestenzahl parents.
    void file_offspring(int parents, const std::vector<double>& values) {
        // With 10 parents and two values, Indizahl becomes 12 and the children go to slots 10 and
        // 11. The parents' own slots are not written, so a test that cares about their values must
        // set them itself.
        Bestenzahl = parents;
        Indizahl = parents + static_cast<int>(values.size());
        for (std::size_t k = 0; k < values.size(); ++k) {
            Indi child{};
            child.Wert = values[k];
            // Numbered from 1 in the order of filing, whatever the values are.
            child.Kennzahl = static_cast<int>(k) + 1;
            reihe_ein(child, parents + static_cast<int>(k));
        }
    }
    // The slot at to is left out: 0, 3 reads slots 0, 1 and 2.
    std::vector<double> values_of_slots(int from, int to) {
        std::vector<double> values;
        for (int i = from; i < to; ++i) values.push_back(Individuum[i].Wert);
        return values;
    }
};

// One call of vergleiche and its result: -1 when a comes before b, 1 when it comes after and 0
// when they tie. Under direction 1 the smaller value comes first, under -1 the larger.
struct Comparison {
    int direction;
    double a, b;
    int expected;
};

void PrintTo(const Comparison& c, std::ostream* os) {
    *os << "direction " << c.direction << ": " << c.a << " vs " << c.b << " -> " << c.expected;
}

TEST_F(Population, CompareOrdersByDirectionAndPutsNaNLast) {
    const double inf = std::numeric_limits<double>::infinity();
    // NaN loses to a number under both directions, and two NaN tie. Equal infinities must tie as
    // well, which a comparison by the sign of a difference would miss, since inf - inf is NaN.
    const Comparison cases[] = {
        {1, 3, 7, -1},   {1, 7, 3, 1},     {1, 5, 5, 0},     {-1, 3, 7, 1},    {-1, 7, 3, -1},
        {-1, 5, 5, 0},   {1, -inf, 3, -1}, {-1, inf, 3, -1}, {1, inf, inf, 0}, {1, NaN, 3, 1},
        {1, 3, NaN, -1}, {-1, NaN, 3, 1},  {-1, 3, NaN, -1}, {1, NaN, NaN, 0}, {1, NaN, -inf, 1},
    };
    for (const Comparison& c : cases) {
        groesser = c.direction;
        Indi a{}, b{};
        a.Wert = c.a;
        b.Wert = c.b;
        // Compared exactly, so a result of the right sign but another size, such as 4 for 1, would
        // fail.
        EXPECT_EQ(vergleiche(&a, &b, groesser), c.expected) << testing::PrintToString(c);
    }
}

// The first argument is the new value, the second the best so far. A tie is no improvement, any
// number tried here replaces a NaN, and a NaN replaces nothing, not even another NaN.
TEST_F(Population, ANewBestFollowsTheSameOrder) {
    groesser = -1;
    EXPECT_TRUE(ist_besser(12, 10, groesser));
    EXPECT_FALSE(ist_besser(8, 10, groesser));
    EXPECT_FALSE(ist_besser(10, 10, groesser));
    groesser = 1;
    EXPECT_TRUE(ist_besser(8, 10, groesser));
    EXPECT_FALSE(ist_besser(12, 10, groesser));
    EXPECT_TRUE(ist_besser(12, NaN, groesser));
    EXPECT_FALSE(ist_besser(NaN, 12, groesser));
    EXPECT_FALSE(ist_besser(NaN, NaN, groesser));
}

TEST_F(Population, ReplacingParentsSortsTheBestToTheFront) {
    groesser = -1;
    // One parent, so the children fill slots 1 to 3; after the replacement they are expected from
    // slot 0 on, with the parent's value gone.
    file_offspring(1, {3, 7, 5});
    ersetze_Eltern(groesser);
    EXPECT_EQ(values_of_slots(0, 3), (std::vector<double>{7, 5, 3}));
    groesser = 1;
    file_offspring(1, {3, 7, 5});
    ersetze_Eltern(groesser);
    EXPECT_EQ(values_of_slots(0, 3), (std::vector<double>{3, 5, 7}));
}

TEST_F(Population, TheLastOffspringStayBehindTheSortedBlock) {
    groesser = 1;
    std::vector<double> values;
    // Values 100 down to 86 go to slots 5 to 19, so the best five are filed last.
    for (int k = 0; k < 15; ++k) values.push_back(100 - k);  // worst first
    file_offspring(5, values);
    ersetze_Eltern(groesser);
    EXPECT_EQ(values_of_slots(0, 5), (std::vector<double>{86, 87, 88, 89, 90}));
    // The last five slots still hold what was filed there, k = 10 to 14 with values 90 to 86, in
    // their unsorted order. The sorted block ends before slot 15.
    EXPECT_EQ(values_of_slots(15, 20), (std::vector<double>{90, 89, 88, 87, 86}));
}

TEST_F(Population, FewerOffspringThanParentsKeepOldParents) {
    groesser = 1;
    // Old parents with 1000 to 1009 are far worse than the children under direction 1, so a
    // survivor is easy to tell.
    for (int i = 0; i < 10; ++i) Individuum[i].Wert = 1000 + i;
    file_offspring(10, {5, 4});
    ersetze_Eltern(groesser);
    EXPECT_EQ(values_of_slots(0, 2), (std::vector<double>{4, 5}));
    // The two children take slots 0 and 1 and overwrite 1000 and 1001, the best of the old
    // parents. The others keep both their slots and their order.
    EXPECT_EQ(values_of_slots(2, 10),
              (std::vector<double>{1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}));
}

// The child's 50 is worse than the parent's 1 under direction 1, yet it takes the slot: parents do
// not compete with their offspring.
TEST_F(Population, ASingleOffspringBecomesSlotZero) {
    groesser = 1;
    Individuum[0].Wert = 1;
    file_offspring(1, {50});
    ersetze_Eltern(groesser);
    EXPECT_EQ(Individuum[0].Wert, 50);
}

TEST_F(Population, SortingManyNaNStaysSafe) {
    groesser = 1;
    std::vector<double> values;
    // Every third value is NaN, 33 of 99, and the rest lie between 0 and 10 with many ties. A
    // plain < is no consistent order once NaN is among the values, and sorting relies on one.
    for (int k = 0; k < 99; ++k) values.push_back(k % 3 == 0 ? NaN : (k * 37) % 11);
    file_offspring(1, values);
    ersetze_Eltern(groesser);
    // Slots 0 to 98 hold the 99 children, so this checks all 98 neighbouring pairs.
    for (int i = 0; i + 1 < 99; ++i)
        EXPECT_LE(vergleiche(&Individuum[i], &Individuum[i + 1], groesser), 0) << "slot " << i;
    EXPECT_TRUE(std::isnan(Individuum[98].Wert));
    EXPECT_FALSE(std::isnan(Individuum[0].Wert));
}

TEST_F(Population, FilingCopiesTheWholeRecord) {
    // The indices written below, 0 and 1, both lie under this count.
    Parazahl = 2;
    Indi child{};
    child.Para[0] = 1.5;
    child.Streu[1] = 0.25;
    child.Kennzahl = 17;
    child.Mama = 3;
    child.Papa = 4;
    child.Alter = 5;
    child.Wert = 9;
    reihe_ein(child, 7);
    child.Para[0] = -1;  // the slot must not share the scratch record's storage
    const Indi& slot = Individuum[7];
    EXPECT_EQ(slot.Para[0], 1.5);
    EXPECT_EQ(slot.Streu[1], 0.25);
    EXPECT_EQ(slot.Kennzahl, 17);
    EXPECT_EQ(slot.Mama, 3);
    EXPECT_EQ(slot.Papa, 4);
    EXPECT_EQ(slot.Alter, 5);
    EXPECT_EQ(slot.Wert, 9);
}

// A run that went on for a while: every part of the state away from its start.
void dirty_the_run_state() {
    for (Indi& slot : Individuum) {
        // The last element, so that a reset which stops short of the array's end shows up.
        slot.Para[Maxparazahl - 1] = 7;
        slot.Streu[0] = 7;
        slot.Kennzahl = slot.Mama = slot.Papa = slot.Alter = 7;
        slot.Wert = 7;
    }
    for (Kondition& limit : Limits) limit = Kondition{"z", 7, 7, 7};
    Indizahl = Bestenzahl = 7;
    Parazahl = Limitzahl = 7;
}

TEST_F(Population, ResetRestoresTheStartOfTheProgram) {
    dirty_the_run_state();
    setze_Anfangszustand();
    // the sizes of a run that reads no strategy file
    EXPECT_EQ(Indizahl, 500);
    EXPECT_EQ(Bestenzahl, 10);
    // everything else as a fresh process has it: zero and empty
    const std::pair<const char*, int> zeros[] = {
        {"Parazahl", Parazahl},
        {"Limitzahl", Limitzahl},
    };
    for (const auto& zero : zeros) EXPECT_EQ(zero.second, 0) << zero.first;
    // The first and the last slot stand for the whole range; dirty_the_run_state has put 7 into
    // both.
    for (int k : {0, Platzzahl - 1}) {
        SCOPED_TRACE("slot " + std::to_string(k));
        const Indi& slot = Individuum[k];
        EXPECT_EQ(slot.Para[Maxparazahl - 1], 0);
        EXPECT_EQ(slot.Streu[0], 0);
        EXPECT_EQ(slot.Kennzahl, 0);
        EXPECT_EQ(slot.Mama, 0);
        EXPECT_EQ(slot.Papa, 0);
        EXPECT_EQ(slot.Alter, 0);
        EXPECT_EQ(slot.Wert, 0);
    }
    for (const Kondition* limit : {&Limits[0], &Limits[Maxparazahl - 1]}) {
        EXPECT_STREQ(limit->Name, "");
        EXPECT_EQ(limit->Start, 0);
        EXPECT_EQ(limit->Unten, 0);
        EXPECT_EQ(limit->Oben, 0);
    }
}

// What a run holds for itself starts as a fresh process would: the report's
// length of a run that reads no strategy file, no "auto_stop", no simulator,
// the first reading's pause of a second, no direction, no look pause, no
// breeding settings and no generation counted yet.
TEST(RunState, StartsAsTheProgramDoes) {
    // Const and default-constructed, so what is read below comes from its construction alone.
    const Laufzustand zustand;
    EXPECT_EQ(zustand.anzuzeigen, 10);
    EXPECT_EQ(zustand.Abbruch, 0);
    EXPECT_EQ(zustand.sleeptime, 1);
    EXPECT_EQ(zustand.groesser, 0);
    EXPECT_EQ(zustand.optidelay, 0);
    EXPECT_EQ(zustand.Zucht.Inzucht, 0);
    EXPECT_EQ(zustand.Zucht.tau0, 0);
    EXPECT_EQ(zustand.Zucht.tau1, 0);
    for (const char* text : {zustand.Name_of_the_Game, zustand.Errorfile, zustand.Transdir,
                             zustand.Simuname, zustand.Histofile, zustand.Ergebfile})
        EXPECT_STREQ(text, "");
    EXPECT_EQ(zustand.Generation, 0);
    EXPECT_EQ(zustand.Bestgeneration, 0);
    EXPECT_EQ(zustand.Bestwert, 0);
    EXPECT_EQ(zustand.Neustartgeneration, 0);
}

}  // namespace
}  // namespace evolvo
