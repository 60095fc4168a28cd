// Several fits side by side on one model, for --multistart's starts and
// --profile's walks. Each fit runs on a thread of its own against a stand-in
// for the model; their batches reach the model together, in rounds: a round
// waits until every running fit has asked for its next batch or ended, then
// hands all their points to the model as one batch, in the fits' order, which
// runs at most -j of them at once. What a fit asks for depends on its own
// results alone, so the rounds, and with them the evaluations' numbers, their
// directories and the log, are the same for every -j.
#pragma once

#include <cstddef>
#include <functional>

#include "fit/model.h"

namespace evolvo::fit {

// Two fits by default: while one tries its one-run step the other's Jacobian
// keeps several model runs going, and a killed multistart run loses no more
// than the two starts that were running.
inline constexpr long default_fits_at_once = 2;

// Runs fit(i, model) for i = 0 .. count-1, at most at_once of them at the
// same time, from the first on; a fit that ends makes room for the next one
// before the following round. ended(i) is called on the calling thread as
// each fit ends, those of one round in the fits' order, so that what it
// writes is the same on every run. After a signal (the model's stop_signal)
// no further fit begins. The model's evaluate and stop_signal are called on
// the calling thread alone, its as_written also on the fits' threads. An
// exception of a fit is thrown again once every fit has ended.
void fit_together(Model& model, size_t count, size_t at_once,
                  const std::function<void(size_t, Model&)>& fit,
                  const std::function<void(size_t)>& ended);

}  // namespace evolvo::fit
