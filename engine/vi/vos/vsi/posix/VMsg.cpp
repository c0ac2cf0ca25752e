/*
 * Keeps one process-wide state, made by GlobalInit: the posting environment, the observer table
 * and a recursive mutex that guards the table. PostMessage allocates a record holding param and
 * wparam. EnvPostMsg queues a main-loop task that owns that record. When the task runs,
 * onUserCommand either frees the record or passes it to DispatchMessage, which calls the matching
 * observers and then frees it. Every other call returns 0 until GlobalInit has run.
 */
#include "vi/vos/vsi/posix/VMsg.h"

#include <atomic>
#include <memory>
#include <utility>

#include "vi/vos/VErrorInfo.h"
#include "vi/vos/VMem.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vsi/posix/VMainLoop.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {
namespace {

// Ids at or below this value are refused for posting and attaching, and dropped on delivery.
constexpr uint32_t kWildcardId = 16;
constexpr const char* kModule = "vi/vos/vsi/VMsg";

struct VMsgState {
    EnvPostMsg env;
    CVArray<_VMsgCmdIDObserverPair_t> pairs;
    CVMutex mutex;  // "VMsgMutex": guards pairs
};

// Set once by GlobalInit and never cleared, so a pointer read from it stays valid.
std::atomic<VMsgState*> gState{nullptr};

class StateLock {
public:
    // Waits without limit. The mutex is recursive, so an observer called from DispatchMessage
    // under this lock may attach or detach without deadlocking.
    explicit StateLock(VMsgState* s) : s_(s) { s_->mutex.Lock(kVWaitForever); }
    ~StateLock() { s_->mutex.Unlock(); }

private:
    VMsgState* s_;
};

// Linear search; returns the index of the exact pair, or -1.
int FindPair(const VMsgState& s, CVMsgObserver* observer, uint32_t msgId) {
    for (int i = 0; i < s.pairs.GetSize(); ++i)
        if (s.pairs[i].observer == observer && s.pairs[i].msgId == msgId) return i;
    return -1;
}

// A message's record while its task waits for the main loop: handed on when the task runs, freed
// with the task when the loop drops it instead (a map view let go of after the loop ended posts
// one as it pauses).
class PendingRecord {
public:
    explicit PendingRecord(_VMsgParamRecord_t* record) : record_(record) {}
    ~PendingRecord() { VDelete(record_); }
    PendingRecord(const PendingRecord&) = delete;
    PendingRecord& operator=(const PendingRecord&) = delete;
    // After take() the holder no longer owns the record, and its destructor leaves it alone.
    _VMsgParamRecord_t* take() { return std::exchange(record_, nullptr); }

private:
    _VMsgParamRecord_t* record_;
};

}  // namespace

void EnvPostMsg::PostMessage(uint32_t msgId, _VMsgParamRecord_t* record, int32_t lparam) {
    // std::function needs a copyable callable, and PendingRecord cannot be copied, so the lambda
    // shares it through a shared_ptr. The record is freed when the last copy of a task that never
    // ran is dropped.
    auto pending = std::make_shared<PendingRecord>(record);
    V_PostToMain([this, msgId, lparam, pending] { onUserCommand({msgId, pending->take(), lparam}); });
}

void EnvPostMsg::onUserCommand(const _MsgParam_t& msg) {
    // A message that is not delivered is still freed here.
    if ((appRunBackGround_ && !bEnterNavi_) || msg.msgId <= kWildcardId) {
        VDelete(msg.record);
        return;
    }
    CVMsg::DispatchMessage(msg.msgId, msg.record, msg.lparam);
}

int CVMsg::GlobalInit() {
    if (gState.load()) return 1;
    VMsgState* state = VNew<VMsgState>(V_FILE_LINE);
    if (!state) return 0;
    static const unsigned short kName[] = {'V', 'M', 's', 'g', 'M', 'u', 't', 'e', 'x', 0};
    state->mutex.Create(kName);
    VMsgState* expected = nullptr;
    // When two callers race, the loser deletes its own state; both return 1 and share the winner's
    // state.
    if (!gState.compare_exchange_strong(expected, state)) VDelete(state);
    return 1;
}

EnvPostMsg* CVMsg::GetEnvPostMsg() {
    VMsgState* s = gState.load();
    return s ? &s->env : nullptr;
}

int CVMsg::AttachMsgObserver(uint32_t msgId, CVMsgObserver* observer) {
    VMsgState* s = gState.load();
    if (msgId <= kWildcardId || !observer || !s) return 0;
    StateLock hold(s);
    // A duplicate pair is refused, so each observer is called at most once per message id.
    if (FindPair(*s, observer, msgId) >= 0 || FindPair(*s, observer, kWildcardId) >= 0) return 0;
    return s->pairs.Add({observer, msgId}) >= 0 ? 1 : 0;
}

int CVMsg::DetachMsgObserver(uint32_t msgId, CVMsgObserver* observer) {
    VMsgState* s = gState.load();
    if (msgId <= kWildcardId || !observer || !s) return 0;
    StateLock hold(s);
    const int i = FindPair(*s, observer, msgId);
    if (i < 0) return 0;
    s->pairs.RemoveAt(i);
    return 1;
}

int CVMsg::DetachAllMsgObserver(CVMsgObserver* observer) {
    VMsgState* s = gState.load();
    if (!observer || !s) return 0;
    StateLock hold(s);
    int removed = 0;
    // Runs backwards so RemoveAt does not shift unvisited entries past the index.
    for (int i = s->pairs.GetSize() - 1; i >= 0; --i) {
        if (s->pairs[i].observer != observer) continue;
        s->pairs.RemoveAt(i);
        ++removed;
    }
    return removed ? 1 : 0;
}

int CVMsg::PostMessage(uint32_t msgId, int64_t wparam, int64_t lparam, void* param) {
    VMsgState* s = gState.load();
    if (!s) {
        CVErrorInfo::Report("Error: not initialized", kModule, __FILE__, __LINE__);
        return 0;
    }
    if (msgId <= kWildcardId) {
        CVErrorInfo::Report("Error: invalid paramters", kModule, __FILE__, __LINE__);
        return 0;
    }
    auto* record = VNew<_VMsgParamRecord_t>(V_FILE_LINE, _VMsgParamRecord_t{param, wparam});
    if (!record) return 0;
    // lparam is narrowed to 32 bits here.
    s->env.PostMessage(msgId, record, int32_t(lparam));
    return 1;
}

int CVMsg::DispatchMessage(uint32_t msgId, _VMsgParamRecord_t* record, int32_t lparam) {
    VMsgState* s = gState.load();
    if (!s || !record) {
        VDelete(record);
        return 0;
    }
    int called = 0;
    {
        StateLock hold(s);
        // Walk a snapshot so an observer may attach or detach during the walk; a pair
        // detached meanwhile is skipped, so a removed observer is never called.
        CVArray<_VMsgCmdIDObserverPair_t> snapshot;
        snapshot.Copy(s->pairs);
        for (int i = 0; i < snapshot.GetSize(); ++i) {
            const _VMsgCmdIDObserverPair_t pair = snapshot[i];
            if (pair.msgId != msgId && pair.msgId != kWildcardId) continue;
            if (FindPair(*s, pair.observer, pair.msgId) < 0) continue;
            // Set before Update, so an observer that handles the message still counts as called.
            called = 1;
            if (pair.observer->Update(record->param, msgId, record->wparam, lparam)) break;
        }
    }
    VDelete(record);
    return called;
}

}  // namespace _tavin_vi
