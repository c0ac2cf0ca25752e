/*
 * Gates through which workers are parked and released: each CVThreadControl pairs a manual-reset
 * event with a state kept under its own lock, and Init must run first because it creates both.
 * Suspend only marks a request. The worker's CheckPoint turns that request into Suspended, resets
 * the event and waits outside the lock, and Resume sets the event again. The hub builds eight
 * gates at construction, and group ids fan one operation out over several gates, summing the
 * results.
 */
#include "vi/vos/vsi/posix/VThreadControl.h"

#include <initializer_list>

#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VTime.h"

namespace _tavin_vi {
namespace {

// The order here is the order of gates_; Gate finds an id by a linear search.
constexpr int kGateIds[] = {200, 201, 202, 300, 301, 302, 100, 101};

struct Group {
    int id;
    std::initializer_list<int> gates;
};
// No group id equals a gate id, and ForEach tries groups first; every member listed is in
// kGateIds, so Gate never returns null for one.
const Group kGroups[] = {
    {0, {200, 201, 202, 300, 100, 101}},
    {1, {200, 201, 300, 100, 101}},
    {10, {100, 101}},
    {20, {200, 201, 202}},
    {30, {300, 301, 302}},
};

// Holds a gate's lock for one scope.
class GateLock {
public:
    explicit GateLock(CVMutex& m) : m_(m) { m_.Lock(kVWaitForever); }
    ~GateLock() { m_.Unlock(); }

private:
    CVMutex& m_;
};

}  // namespace

int CVThreadControl::Init(int id) {
    id_ = id;
    lock_.Create();
    GateLock hold(lock_);
    state_ = kVGateRunning;
    holdUntil_ = 0;
    // Manual reset (false) and set at once, so CheckPoint's Wait passes straight through until a
    // suspend resets the event.
    return event_.Create(false) && event_.SetEvent() ? 1 : 0;
}

int CVThreadControl::GetState() {
    GateLock hold(lock_);
    return state_;
}

// Compared by subtraction so the 32-bit tick may wrap.
bool CVThreadControl::HoldAhead() const {
    // With holdUntil_ 0xFFFFFFF0 and tick 0xFFFFFFE0 the difference is -16, so the hold is ahead;
    // at tick 5 it is +21, so the hold has passed.
    return holdUntil_ != 0 && int32_t(V_GetTickCount() - holdUntil_) <= 0;
}

int CVThreadControl::Resume(uint32_t holdUntil) {
    GateLock hold(lock_);
    holdUntil_ = holdUntil;
    switch (state_) {
        case kVGateRunning:
        case kVGateSuspendRequested:
            // No worker is parked yet; the next CheckPoint sees no request, passes and sets
            // Running.
            state_ = kVGateResumePending;
            return 0;
        case kVGateSuspended:
            if (!event_.SetEvent()) return 0;
            state_ = kVGateRunning;
            return 1;
        default:
            return 0;
    }
}

int CVThreadControl::SetRunning(uint32_t holdUntil) {
    GateLock hold(lock_);
    holdUntil_ = holdUntil;
    state_ = kVGateRunning;
    return 1;
}

int CVThreadControl::Suspend() {
    GateLock hold(lock_);
    if (state_ != kVGateRunning) return 0;
    state_ = kVGateSuspendRequested;
    return 1;
}

int CVThreadControl::CheckPoint() {
    int result = 0;
    {
        GateLock hold(lock_);
        if (state_ == kVGateClosed) return 0;  // the event is gone: never wait on it
        // Before holdUntil the worker keeps going, and a pending request is dropped.
        if (HoldAhead()) {
            state_ = kVGateRunning;
            return 0;
        }
        holdUntil_ = 0;
        // The event is reset only for a request, so the Wait below blocks only then.
        if (state_ == kVGateSuspendRequested && event_.ResetEvent()) {
            state_ = kVGateSuspended;
            result = 1;
        }
    }
    event_.Wait(kVWaitForever);  // set unless just parked; Close also ends the wait
    GateLock hold(lock_);
    if (state_ != kVGateClosed) state_ = kVGateRunning;
    return result;
}

bool CVThreadControl::IsSuspended() {
    GateLock hold(lock_);
    if (HoldAhead()) return false;
    holdUntil_ = 0;
    // A closed gate counts as suspended.
    return state_ == kVGateSuspended || state_ == kVGateSuspendRequested || state_ == kVGateClosed;
}

int CVThreadControl::Close() {
    GateLock hold(lock_);
    if (state_ == kVGateClosed) return 0;
    event_.Close();
    state_ = kVGateClosed;
    return 1;
}

CVThreadControlMan* CVThreadControlMan::GetInstance() {
    // Never destroyed: workers pass their gates until the process ends, also while exit
    // runs the destructors of statics.
    static CVThreadControlMan* const hub = VNew<CVThreadControlMan>(V_FILE_LINE);
    return hub;
}

CVThreadControlMan::CVThreadControlMan() {
    for (int i = 0; i < kGateCount; ++i) gates_[i].Init(kGateIds[i]);
    // 301 and 302 start with a request, so their workers park at their first check point.
    Gate(301)->Suspend();
    Gate(302)->Suspend();
}

CVThreadControl* CVThreadControlMan::Gate(int id) {
    for (CVThreadControl& g : gates_)
        if (g.GetId() == id) return &g;
    return nullptr;
}

template <class Op>
int CVThreadControlMan::ForEach(int id, Op op) {
    for (const Group& group : kGroups) {
        if (group.id != id) continue;
        int sum = 0;
        for (int gate : group.gates) sum += op(*Gate(gate), true);
        return sum;
    }
    CVThreadControl* gate = Gate(id);
    return gate ? op(*gate, false) : 0;
}

int CVThreadControlMan::Resume(int id, uint32_t holdUntil) {
    return ForEach(id, [&](CVThreadControl& g, bool inGroup) {
        // A group resume, e.g. Resume(30, t), gives 301 and 302 a hold of 0.
        const bool keepsHold = !inGroup && (id == 301 || id == 302);
        return g.Resume(keepsHold ? holdUntil : 0);
    });
}

int CVThreadControlMan::Suspend(int id) {
    return ForEach(id, [](CVThreadControl& g, bool) { return g.Suspend(); });
}

int CVThreadControlMan::CheckPoint(int id) {
    return ForEach(id, [](CVThreadControl& g, bool) { return g.CheckPoint(); });
}

}  // namespace _tavin_vi
