// Fits side by side in rounds, on a model that records its batches: the
// rounds are made of the running fits' batches in the fits' order, an ended
// fit makes room for the next, and a signal or an exception ends it cleanly.
#include "fit/together.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "function_model.h"

namespace {

using evolvo::fit::fit_together;
using evolvo::fit::Model;
using fit_test::FunctionModel;

// Fit i asks for i + 1 batches of i + 1 points each; a point carries its fit
// and batch as 10 * fit + batch.
void batches_of(size_t i, Model& lane) {
    for (size_t b = 0; b <= i; ++b) {
        std::vector<Eigen::VectorXd> points(i + 1, Eigen::VectorXd::Constant(1, 10.0 * i + b));
        const auto got = lane.evaluate(points);
        ASSERT_EQ(got.size(), points.size());
        EXPECT_EQ(got.front().residuals.front(), 10.0 * i + b);
    }
}

FunctionModel echo() {
    return FunctionModel([](const Eigen::VectorXd& p) { return std::vector<double>{p[0]}; });
}

TEST(FitsTogether, RoundsTakeTheRunningFitsBatchesInTheirOrder) {
    FunctionModel model = echo();
    std::vector<size_t> ended;
    fit_together(model, 3, 2, batches_of, [&](size_t i) { ended.push_back(i); });
    // Fits 0 and 1; fit 0 ends after one batch and fit 2 takes its place.
    EXPECT_EQ(model.batches, (std::vector<size_t>{1 + 2, 2 + 3, 3, 3}));
    std::vector<double> order;
    for (const Eigen::VectorXd& p : model.seen) order.push_back(p[0]);
    const std::vector<double> expected = {0, 10, 10, 11, 11, 20, 20, 20, 21, 21, 21, 22, 22, 22};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(ended, (std::vector<size_t>{0, 1, 2}));
}

TEST(FitsTogether, OneAtOnceIsOneAfterTheOther) {
    FunctionModel model = echo();
    fit_together(model, 3, 1, batches_of, [](size_t) {});
    EXPECT_EQ(model.batches, (std::vector<size_t>{1, 2, 2, 3, 3, 3}));
}

TEST(FitsTogether, FitsOfOneRoundEndInTheirOrder) {
    FunctionModel model = echo();
    std::vector<size_t> ended;
    const auto one_batch = [](size_t, Model& lane) { lane.evaluate({Eigen::VectorXd::Zero(1)}); };
    fit_together(model, 5, 4, one_batch, [&](size_t i) { ended.push_back(i); });
    EXPECT_EQ(model.batches, (std::vector<size_t>{4, 1}));
    EXPECT_EQ(ended, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(FitsTogether, NoFitBeginsAfterASignal) {
    FunctionModel model = echo();
    model.signal_after = 3;  // the first round's three points
    std::vector<int> signals;
    const auto fit = [&](size_t i, Model& lane) {
        batches_of(i, lane);
        signals.push_back(lane.stop_signal());
    };
    std::vector<size_t> ended;
    fit_together(model, 3, 2, fit, [&](size_t i) { ended.push_back(i); });
    // Fit 1 goes on to its own end (a solver would stop at the signal it
    // sees); fit 2 never begins.
    EXPECT_EQ(ended, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(signals.front(), 15);
}

TEST(FitsTogether, AFitsExceptionComesBackOnceTheOthersHaveEnded) {
    FunctionModel model = echo();
    std::vector<size_t> ended;
    const auto fit = [](size_t i, Model& lane) {
        if (i == 0) throw std::runtime_error("fit 0 broke");
        batches_of(i, lane);
    };
    EXPECT_THROW(fit_together(model, 3, 2, fit, [&](size_t i) { ended.push_back(i); }),
                 std::runtime_error);
    // Fit 1 was running and ended; fit 2 did not begin.
    EXPECT_EQ(ended, (std::vector<size_t>{1}));
}

TEST(FitsTogether, NoFitsNoBatches) {
    FunctionModel model = echo();
    fit_together(model, 0, 2, batches_of, [](size_t) {});
    EXPECT_TRUE(model.batches.empty());
}

}  // namespace
