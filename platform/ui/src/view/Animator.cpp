#include "view/Animator.h"

#include <foundation/RunLoop.h>

#include <limits>

#include "ui/View.h"

namespace ui {
namespace animator {
namespace {

struct State {
    std::vector<std::weak_ptr<View>> views;
    std::vector<Transaction> transactions;
    bool enabled = true;
};
State& state() {
    static State s;
    return s;
}

void finishDue(double time) {
    // Completions may start new animations: work on a copy and keep the new ones.
    auto views = std::move(state().views);
    state().views.clear();
    for (auto& weak : views) {
        auto view = weak.lock();
        if (!view) continue;
        view->layer().finishAnimationsDueBy(time);
        if (!view->layer().running().empty()) state().views.push_back(view);
    }
}

}  // namespace

double now() { return foundation::RunLoop::current().clock().now(); }

void track(View& view, double endTime) {
    auto self = view.weak_from_this();
    bool known = false;
    for (auto& w : state().views) known = known || (!w.owner_before(self) && !self.owner_before(w));
    if (!known) state().views.push_back(self);
    const double wait = std::max(0.0, endTime - now());
    foundation::RunLoop::current().postDelayed(wait, [endTime] { finishDue(endTime); });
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
    for (int round = 0; round < 100 && !animator::state().views.empty(); ++round)
        animator::finishDue(std::numeric_limits<double>::infinity());
}

size_t runningAnimationCount() {
    size_t n = 0;
    for (auto& w : animator::state().views)
        if (auto v = w.lock(); v && !v->layer().running().empty()) ++n;
    return n;
}

}  // namespace ui
