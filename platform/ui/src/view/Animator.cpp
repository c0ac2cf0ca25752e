#include "view/Animator.h"

#include <foundation/RunLoop.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "ui/View.h"

namespace ui {
namespace animator {
namespace {

// An animation's end: its view is asked to finish what is due then.
struct Due {
    double endTime;
    uint64_t order;   // ties end in the order they were tracked
    std::weak_ptr<View> view;
};

// Orders a max-heap so that its top is the earliest end.
bool endsLater(const Due& a, const Due& b) {
    return a.endTime != b.endTime ? a.endTime > b.endTime : a.order > b.order;
}

// The ends still to come are kept in end order, and one run-loop wake stands at the earliest:
// a frame touches only the views whose animations end in it, however many others animate.
struct State {
    std::vector<Due> due;   // a heap by endsLater
    uint64_t tracked = 0;
    double wakeTime = 0;
    foundation::TaskToken wake;
    std::vector<Transaction> transactions;
    bool enabled = true;
};
State& state() {
    static State s;
    return s;
}

// The ends due by `time`, taken off the heap in end order.
std::vector<Due> takeDue(double time) {
    auto& heap = state().due;
    std::vector<Due> taken;
    while (!heap.empty() && heap.front().endTime <= time) {
        std::pop_heap(heap.begin(), heap.end(), endsLater);
        taken.push_back(std::move(heap.back()));
        heap.pop_back();
    }
    return taken;
}

void finishDue(double time) {
    // Completions may start new animations: those go to the heap and wait for their own end.
    for (const Due& due : takeDue(time))
        if (auto view = due.view.lock()) view->layer().finishAnimationsDueBy(time);
}

void wakeAt(double endTime);

// Runs at the earliest end, or later when the loop was busy: every end passed by then is due
// now (one end a pass would leave the rest of a long step's ends, and the completions after them,
// for later passes, each a frame), then stands at the next one.
void onWake() {
    finishDue(now());
    if (!state().due.empty()) wakeAt(state().due.front().endTime);
}

// A wake stands at `endTime` unless one already stands at or before it (on a loop that still
// runs: a test's loop may have gone with its wakes).
void wakeAt(double endTime) {
    State& s = state();
    if (s.wake.isPending() && s.wakeTime <= endTime) return;
    s.wake.cancel();
    s.wakeTime = endTime;
    s.wake = foundation::RunLoop::current().postDelayed(std::max(0.0, endTime - now()),
                                                        [] { onWake(); });
}

}  // namespace

double now() { return foundation::RunLoop::current().clock().now(); }

void track(View& view, double endTime) {
    State& s = state();
    s.due.push_back({endTime, ++s.tracked, view.weak_from_this()});
    std::push_heap(s.due.begin(), s.due.end(), endsLater);
    wakeAt(endTime);
}

void Transaction::Group::animationEnded(bool finished) {
    allFinished = allFinished && finished;
    if (--pending > 0 || !closed) return;
    if (auto done = std::move(completion)) {
        completion = nullptr;
        done(allFinished);
    }
}

Transaction* currentTransaction() {
    auto& t = state().transactions;
    return t.empty() ? nullptr : &t.back();
}
void pushTransaction(Transaction t) { state().transactions.push_back(std::move(t)); }
Transaction popTransaction() {
    Transaction t = std::move(state().transactions.back());
    state().transactions.pop_back();
    return t;
}
bool animationsEnabled() { return state().enabled; }
void setAnimationsEnabled(bool enabled) { state().enabled = enabled; }

}  // namespace animator

void finishAllAnimations() {
    // Completions can start animations of their own; those end too.
    for (int round = 0; round < 100 && !animator::state().due.empty(); ++round)
        animator::finishDue(std::numeric_limits<double>::infinity());
}

namespace {

// The view an animation waits on, when it is still there and animating.
std::shared_ptr<View> runningView(const animator::Due& due) {
    auto view = due.view.lock();
    return view && !view->layer().running().empty() ? view : nullptr;
}

}  // namespace

bool anyAnimationRunning() {
    const auto& due = animator::state().due;
    return std::any_of(due.begin(), due.end(), [](const auto& d) { return runningView(d) != nullptr; });
}

size_t runningAnimationCount() {
    std::unordered_set<const View*> running;
    for (const auto& due : animator::state().due)
        if (auto view = runningView(due)) running.insert(view.get());
    return running.size();
}

}  // namespace ui
