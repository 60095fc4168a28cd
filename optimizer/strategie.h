// How the next parameter sets are chosen. The generation loop asks the
// strategy for each offspring of a generation and tells it their values once
// all are filed (an asynchronous run asks for one point at a time, frage,
// and tells it the next lambda answers as they came); start-up has it build
// the first individuals, evaluates them and hands it their values. A
// strategy never evaluates anything itself. The evolution strategy (es)
// breeds as it always has; covariance matrix adaptation (cma) samples a
// search distribution and adapts it.
// German–English: Strategie = strategy; erzeuge = make; erfahre = learn; Nachkommen = offspring.
#pragma once

#include <cstdint>
#include <memory>

#include "base/laufzustand.h"
#include "optimizer/optionen.h"

namespace evolvo {

// The population's slots a strategy works with: its parents and, behind them,
// room for its offspring.
struct Plaetze {
    int Bestenzahl;
    int Indizahl;
};

class Strategie {
public:
    virtual ~Strategie() = default;
    // The first individuals to evaluate, built into slots 0 .. n-1 of the
    // population; returns n. Every draw of the strategy's own records (the
    // es's breeding, each record's number) is taken from zufall.
    virtual int beginne(Zufallsgenerator& zufall) = 0;
    // The evaluated copy of start individual k, as its answer came: what the
    // first parents take from it.
    virtual void nimm_Anfang(int k, const Indi& bewertet) = 0;
    // Offspring j (from 0) of the generation: every field but Wert.
    virtual void erzeuge(Indi& kind, int j, Zufallsgenerator& zufall) = 0;
    // The asynchronous run's ask: one point of the distribution as it
    // stands, every field but Wert, as request folge (counted from 0 in the
    // order of asking). The strategy keeps what it needs of it until the
    // answer comes.
    virtual void frage(Indi& kind, long long folge, Zufallsgenerator& zufall) {
        static_cast<void>(folge);
        erzeuge(kind, 0, zufall);
    }
    // The answer to request folge is in: true when it belongs to the next
    // erfahre, false when the strategy has let it go (a restart since).
    virtual bool nimm_Antwort(long long folge) {
        static_cast<void>(folge);
        return true;
    }
    // The generation's offspring, filed in their order, before they replace
    // the parents.
    virtual void erfahre(const Indi* kinder, int anzahl) = 0;
    // The name of the strategy's own stopping rule that holds after the last
    // erfahre (under cma "tolfun", "tolx", "stagnation", "conditioncov",
    // "noeffectaxis" or "noeffectcoord"); nullptr while none does.
    virtual const char* erfuellte_Regel() const { return nullptr; }
    // The offspring of each generation, all bred, evaluated and learnt from.
    // As many as the population's offspring slots hold are filed into them,
    // the best first when there are more.
    virtual int Nachkommenzahl() const { return Indizahl - Bestenzahl; }
    // The slots the strategy needs, asked once it is chosen and after each
    // restart: the strategy file's sizes unless it has sizes of its own. The
    // strategy never sets them; the loop does (belege_Plaetze).
    virtual Plaetze Platzbedarf() const { return {Bestenzahl, Indizahl}; }
    // True while the strategy could start again instead of ending the run.
    virtual bool kann_neu_starten() const { return false; }
    // Asked at the end of a generation when a stopping rule held, or
    // "auto_stop" (anlass names it): true when the strategy has started
    // again instead of ending the run.
    virtual bool starte_neu(const char*, int) { return false; }
};

// After the strategy file: makes the run's strategy, which may need
// population sizes of its own (Platzbedarf). saat seeds cma's own generator;
// es breeds with zustand.Zucht, cma searches in the direction zustand.groesser.
void waehle_Strategie(Strategieart art, std::uint32_t saat, float init_var,
                      const Laufzustand& zustand);
Strategie& strategie();

// The sizes cma works with for n free parameters: lambda samples per
// generation and mu selected, the method's defaults lambda = 4 + floor(3 ln n)
// and mu = floor(lambda / 2), or lambda = population when that is given (not 0).
// With instances > 1 and no population the default is raised to the
// smallest multiple of instances, so that no instance idles in a generation.
struct Kovarianzgroessen {
    int lambda, mu;
    int Vorgabe;  // the method's own lambda, before any raise
};
Kovarianzgroessen Kovarianzgroessen_fuer(int n, int population, int instanzen = 0);

}  // namespace evolvo
