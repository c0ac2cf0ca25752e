// Suspend/resume gates through which the engine parks its worker threads, and the
// process-wide hub of eight gates.
#pragma once

#include <cstdint>

#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {

// Gate states.
enum : int {
    kVGateRunning = 1,
    kVGateSuspended = 2,         // the worker waits on the event
    kVGateSuspendRequested = 3,  // the worker parks at its next check point
    kVGateResumePending = 4,     // the next check point passes
    kVGateClosed = 5,
};

// One gate. Its owner thread calls CheckPoint; any thread may Suspend or Resume it.
// State changes happen under the gate's own lock; the worker waits outside it.
// holdUntil is a V_GetTickCount value (0 = none) before which the worker keeps running.
class CVThreadControl {
public:
    CVThreadControl() = default;
    CVThreadControl(const CVThreadControl&) = delete;
    CVThreadControl& operator=(const CVThreadControl&) = delete;
    virtual ~CVThreadControl() = default;

    int Init(int id);
    int Resume(uint32_t holdUntil);
    int SetRunning(uint32_t holdUntil);
    int Suspend();
    // Parks the calling worker when a suspend was requested; 1 when it was parked.
    // A closed gate returns 0 at once.
    int CheckPoint();
    bool IsSuspended();
    int Close();

    int GetId() const { return id_; }
    int GetState();

private:
    bool HoldAhead() const;

    CVEvent event_;
    int id_ = 0;
    int state_ = 0;
    CVMutex lock_;
    uint32_t holdUntil_ = 0;
};

// The hub: gates 200 (DNS), 201 (sockets), 202, 300 (map control), 301, 302, 100, 101.
// Group ids address several gates: 0, 1, 10, 20, 30. Operations return the sum of
// the gate results; an unknown id returns 0. Created on first use and never torn down,
// not even at exit, so no worker outlives it.
class CVThreadControlMan {
public:
    static CVThreadControlMan* GetInstance();

    // A separate hub (tests build their own); GetInstance holds the process's one.
    CVThreadControlMan();

    int Resume(int id, uint32_t holdUntil);
    int Suspend(int id);
    int CheckPoint(int id);
    // The gate with this id, or null.
    CVThreadControl* Gate(int id);

private:
    template <class Op>
    int ForEach(int id, Op op);

    static constexpr int kGateCount = 8;
    CVThreadControl gates_[kGateCount];
};

}  // namespace _tavin_vi
