/*
 * The calling thread and the fits' threads take turns through the state of each Slot. A fit's
 * evaluate leaves its points in its slot, marks it asking and sleeps. Once no slot is running, the
 * calling thread joins the ended ones, evaluates the gathered points as one batch and turns the
 * waiting slots back to running. One mutex and one condition variable serve all the slots, so each
 * side waits on a predicate, not on a notification alone. The first stored exception is thrown
 * again after the last slot is gone.
 */
#include "fit/together.h"

#include <condition_variable>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace evolvo::fit {

namespace {

// The fit's thread sets asking and ended; the calling thread sets running again when it has filled
// in the results.
enum class State { running, asking, ended };

// What the calling thread and the fits share, under one lock.
struct Shared {
    std::mutex lock;
    std::condition_variable changed;
};

// One fit: its thread, and the batch it waits for.
struct Slot {
    size_t index = 0;
    State state = State::running;
    std::vector<Eigen::VectorXd> points;
    std::vector<Evaluation> results;
    int signal = 0;  // the model's stop_signal after the fit's last round
    std::exception_ptr error;
    std::thread thread;
};

// The model as one fit sees it: its batches wait for the round.
class Lane : public Model {
public:
    Lane(Model& model, Slot& slot, Shared& shared) : model_(model), slot_(slot), shared_(shared) {}
    Written as_written(const Eigen::VectorXd& x) override { return model_.as_written(x); }
    std::vector<Evaluation> evaluate(const std::vector<Eigen::VectorXd>& points) override {
        // An empty batch returns at once and takes no part in a round, so a slot that asks has at
        // least one point.
        if (points.empty()) return {};
        std::unique_lock<std::mutex> hold(shared_.lock);
        slot_.points = points;
        slot_.state = State::asking;
        shared_.changed.notify_all();
        // The wait gives up the lock, which round needs to deliver. The predicate is needed
        // because the variable is shared: another fit that asks or ends wakes this one too.
        shared_.changed.wait(hold, [this] { return slot_.state == State::running; });
        return std::move(slot_.results);
    }
    int stop_signal() override {
        const std::lock_guard<std::mutex> hold(shared_.lock);
        // The value stored at the fit's beginning or by its last round, so the model itself is not
        // asked from this thread.
        return slot_.signal;
    }

private:
    Model& model_;
    Slot& slot_;
    Shared& shared_;
};

class Rounds {
public:
    Rounds(Model& model, const std::function<void(size_t, Model&)>& fit,
           const std::function<void(size_t)>& ended)
        : model_(model), fit_(fit), ended_(ended) {}

    void run(size_t count, size_t at_once) {
        size_t next = 0;
        for (;;) {
            while (live_.size() < at_once && next < count && model_.stop_signal() == 0 && !error_)
                begin(next++);
            settle();
            // With count 3 and at_once 2, fits 0 and 1 share the first rounds. When 0 ends, the
            // loop begins 2 and settles again, so that 2's first points join 1's next batch.
            if (end_those_that_ended()) continue;  // room for the next before the round
            if (live_.empty()) break;
            round();
        }
        if (error_) std::rethrow_exception(error_);
    }

private:
    void begin(size_t index) {
        live_.push_back(std::make_unique<Slot>());
        // The list holds pointers, so this reference, which the thread keeps, stays valid while
        // other slots come and go.
        Slot& slot = *live_.back();
        slot.index = index;
        slot.signal = model_.stop_signal();
        try {
            slot.thread = std::thread([this, &slot] { fit_on_lane(slot); });
        } catch (...) {
            slot.state = State::ended;
            if (!error_) error_ = std::current_exception();
        }
    }

    void fit_on_lane(Slot& slot) {
        Lane lane(model_, slot, shared_);
        // An exception that left the thread's function would terminate the program, so it is kept
        // in the slot for the calling thread.
        try {
            fit_(slot.index, lane);
        } catch (...) {
            slot.error = std::current_exception();
        }
        const std::lock_guard<std::mutex> hold(shared_.lock);
        slot.state = State::ended;
        shared_.changed.notify_all();
    }

    // Until every fit asks or has ended.
    void settle() {
        std::unique_lock<std::mutex> hold(shared_.lock);
        shared_.changed.wait(hold, [this] {
            for (const auto& s : live_)
                if (s->state == State::running) return false;
            return true;
        });
    }

    // Reads the slots without the lock. That holds only right after settle: asking fits sleep
    // until round, and ended ones have made their last write.
    bool end_those_that_ended() {
        bool any = false;
        for (auto s = live_.begin(); s != live_.end();) {
            if ((*s)->state != State::ended) {
                ++s;
                continue;
            }
            // The join must come before the erase, since destroying a joinable std::thread
            // terminates the program.
            if ((*s)->thread.joinable()) (*s)->thread.join();
            if ((*s)->error && !error_) error_ = (*s)->error;
            try {
                if (!(*s)->error) ended_((*s)->index);
            } catch (...) {
                if (!error_) error_ = std::current_exception();
            }
            s = live_.erase(s);
            any = true;
        }
        return any;
    }

    void round() {
        std::vector<Eigen::VectorXd> points;
        for (const auto& s : live_) points.insert(points.end(), s->points.begin(), s->points.end());
        std::vector<Evaluation> results;
        try {
            results = model_.evaluate(points);
        } catch (...) {
            // The fits still wait for their batches: each ends on failed runs.
            if (!error_) error_ = std::current_exception();
            results.clear();
        }
        // Each waiting fit must get one result per point. A batch that threw leaves none, so it
        // takes this path too, as does an answer of the wrong length.
        if (results.size() != points.size())
            results.assign(points.size(), Evaluation{{}, "the batch was not run"});
        // Asked after the batch, so that a signal that came during it reaches the fits with their
        // results.
        const int signal = model_.stop_signal();
        const std::lock_guard<std::mutex> hold(shared_.lock);
        size_t at = 0;
        // Cuts the results in the order the points were joined: batches of 3 and 2 points give the
        // first slot results 0 to 2 and the second 3 and 4.
        for (const auto& s : live_) {
            const auto from = results.begin() + static_cast<std::ptrdiff_t>(at);
            at += s->points.size();
            s->results.assign(
                std::make_move_iterator(from),
                std::make_move_iterator(results.begin() + static_cast<std::ptrdiff_t>(at)));
            s->points.clear();
            s->signal = signal;
            s->state = State::running;
        }
        shared_.changed.notify_all();
    }

    Model& model_;
    const std::function<void(size_t, Model&)>& fit_;
    const std::function<void(size_t)>& ended_;
    Shared shared_;
    std::list<std::unique_ptr<Slot>> live_;  // in the fits' order
    std::exception_ptr error_;
};

}  // namespace

void fit_together(Model& model, size_t count, size_t at_once,
                  const std::function<void(size_t, Model&)>& fit,
                  const std::function<void(size_t)>& ended) {
    // With at_once 0 no fit would ever begin and run would return at once, so it counts as 1.
    Rounds(model, fit, ended).run(count, at_once < 1 ? 1 : at_once);
}

}  // namespace evolvo::fit
