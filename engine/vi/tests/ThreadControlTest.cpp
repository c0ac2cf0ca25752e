/*
 * Tests thread gates and the hub that holds them. A gate moves between running, suspend requested,
 * suspended (a worker parked in CheckPoint), resume pending and closed. A Resume with nobody
 * parked is kept and consumed by the next CheckPoint, and a hold time set through SetRunning or
 * Resume keeps Suspend from taking effect. The hub finds gates by number and acts on groups of
 * them. Most hub tests build their own hub, and only the exit test uses the process's one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>
#include <algorithm>

#include "ViTestSupport.h"
#include "vi/vos/vbase/VTime.h"
#include "vi/vos/vsi/posix/VThread.h"
#include "vi/vos/vsi/posix/VThreadControl.h"

using namespace _tavin_vi;

namespace {

// Dereferences Gate(id) unchecked; only call it with numbers the hub has, since Gate(999) is null.
int StateOf(CVThreadControlMan& hub, int id) { return hub.Gate(id)->GetState(); }

TEST(ThreadControl, ResumeOnARunningGateLetsTheNextCheckPointPass) {
    CVThreadControl gate;
    ASSERT_EQ(gate.Init(201), 1);
    // Returns 0 because no worker is parked. The resume is kept as pending, and the Suspend after
    // it neither overrides it nor reports a request.
    EXPECT_EQ(gate.Resume(0), 0);
    EXPECT_EQ(gate.GetState(), kVGateResumePending);
    EXPECT_EQ(gate.Suspend(), 0);
    EXPECT_EQ(gate.GetState(), kVGateResumePending);
    EXPECT_EQ(gate.CheckPoint(), 0);  // does not block
    EXPECT_EQ(gate.GetState(), kVGateRunning);
    EXPECT_FALSE(gate.IsSuspended());
}

TEST(ThreadControl, SuspendRequestIsCancelledByAResume) {
    CVThreadControl gate;
    gate.Init(300);
    // Returns 1 when a request is recorded; IsSuspended is already true before any worker parks.
    EXPECT_EQ(gate.Suspend(), 1);
    EXPECT_EQ(gate.GetState(), kVGateSuspendRequested);
    EXPECT_TRUE(gate.IsSuspended());
    EXPECT_EQ(gate.Resume(0), 0);
    EXPECT_EQ(gate.GetState(), kVGateResumePending);
    EXPECT_EQ(gate.CheckPoint(), 0);
    EXPECT_EQ(gate.GetState(), kVGateRunning);
}

struct Worker {
    CVThreadControl* gate;
    std::atomic<int> result{-1};
};

// Thread body that stores CheckPoint's result: -1 while it is still parked, 1 once a Resume has
// woken it.
void* ParkAtCheckPoint(void* arg) {
    auto* w = static_cast<Worker*>(arg);
    w->result = w->gate->CheckPoint();
    return nullptr;
}

// Spins with no time limit, so a state that never comes hangs the test.
void WaitForState(CVThreadControl& gate, int state) {
    while (gate.GetState() != state) std::this_thread::yield();
}

TEST(ThreadControl, SuspendedWorkerBlocksUntilResumed) {
    CVThreadControl gate;
    gate.Init(201);
    ASSERT_EQ(gate.Suspend(), 1);
    Worker w{&gate};
    CVThread worker;
    ASSERT_EQ(worker.CreateThread(ParkAtCheckPoint, &w), 1);
    // Suspended is set by the worker itself inside CheckPoint, so reaching it means the worker is
    // parked.
    WaitForState(gate, kVGateSuspended);
    EXPECT_EQ(w.result, -1);  // parked
    // Returns 1 because it woke a parked worker. Closing the thread joins it, so the result is
    // final when checked.
    EXPECT_EQ(gate.Resume(0), 1);
    worker.Close();
    EXPECT_EQ(w.result, 1);
    EXPECT_EQ(gate.GetState(), kVGateRunning);
}

TEST(ThreadControl, HoldUntilKeepsTheWorkerRunning) {
    CVThreadControl gate;
    gate.Init(300);
    gate.Suspend();
    // A hold one minute ahead. The Suspend that follows is not recorded, so CheckPoint runs on.
    gate.SetRunning(V_GetTickCount() + 60000);
    gate.Suspend();
    EXPECT_FALSE(gate.IsSuspended());
    EXPECT_EQ(gate.CheckPoint(), 0);  // hold ahead: runs on instead of parking
    EXPECT_EQ(gate.GetState(), kVGateRunning);
}

TEST(ThreadControl, ClosedGateNeverBlocks) {
    CVThreadControl gate;
    gate.Init(200);
    gate.Suspend();
    Worker w{&gate};
    CVThread worker;
    ASSERT_EQ(worker.CreateThread(ParkAtCheckPoint, &w), 1);
    WaitForState(gate, kVGateSuspended);
    // The first Close returns 1, the second returns 0. A closed gate reports IsSuspended true, yet
    // CheckPoint never blocks on it and Resume returns 0.
    EXPECT_EQ(gate.Close(), 1);  // wakes the parked worker
    worker.Close();
    EXPECT_EQ(gate.Close(), 0);
    EXPECT_EQ(gate.CheckPoint(), 0);
    EXPECT_EQ(gate.Resume(0), 0);
    EXPECT_EQ(gate.GetState(), kVGateClosed);
    EXPECT_TRUE(gate.IsSuspended());
}

// Workers pass their gates until the process ends: exit, which destroys statics, must not
// take the hub from under one that still runs (a data race the thread sanitizer sees).
TEST(ThreadControlMan, AWorkerStillRunningAtExitKeepsItsGates) {
    // The threadsafe style runs the death test in a freshly started child, so the detached thread
    // starts in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CVThreadControlMan* hub = CVThreadControlMan::GetInstance();
            static std::atomic<bool> passing{false};
            std::thread([hub] {
                // Loops without end so that the thread is still passing gates when exit destroys
                // statics.
                for (;;) {
                    hub->Resume(202, 0);
                    hub->CheckPoint(202);
                    passing = true;
                }
            }).detach();
            while (!passing) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadControlMan, StartsWith301And302SuspendRequested) {
    // A hub as the process's is made (that one has been used by whatever ran before).
    CVThreadControlMan hub;
    EXPECT_EQ(StateOf(hub, 301), kVGateSuspendRequested);
    EXPECT_EQ(StateOf(hub, 302), kVGateSuspendRequested);
    EXPECT_EQ(StateOf(hub, 200), kVGateRunning);
    EXPECT_EQ(hub.Gate(999), nullptr);
}

TEST(ThreadControlMan, GroupsAddressTheirGates) {
    struct Case {
        int group;
        std::vector<int> gates;
    };
    // Group to member gates. Suspend returns how many gates it asked, so group 10 gives 2 for 100
    // and 101.
    const Case cases[] = {
        {0, {200, 201, 202, 300, 100, 101}}, {1, {200, 201, 300, 100, 101}}, {10, {100, 101}},
        {20, {200, 201, 202}},               {30, {300, 301, 302}},
    };
    const int all[] = {200, 201, 202, 300, 301, 302, 100, 101};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        CVThreadControlMan hub;
        // Brings every gate, 301 and 302 included, to running with no hold, so only group members
        // change.
        for (int id : all) hub.Gate(id)->SetRunning(0);
        EXPECT_EQ(hub.Suspend(c.group), int(c.gates.size()));
        for (int id : all) {
            const bool member = std::find(c.gates.begin(), c.gates.end(), id) != c.gates.end();
            EXPECT_EQ(StateOf(hub, id), member ? kVGateSuspendRequested : kVGateRunning) << id;
        }
        EXPECT_EQ(hub.Resume(c.group, 0), 0);  // nobody parked: resumes are pending
        for (int id : c.gates) EXPECT_EQ(StateOf(hub, id), kVGateResumePending);
        EXPECT_EQ(hub.CheckPoint(c.group), 0);
    }
    CVThreadControlMan hub;
    // An unknown group reaches no gate, and both calls return 0.
    EXPECT_EQ(hub.Suspend(77), 0);
    EXPECT_EQ(hub.Resume(77, 0), 0);
}

TEST(ThreadControlMan, Resume1LeavesGates202And301And302Alone) {
    CVThreadControlMan hub;
    // Group 1 leaves out 202, 301 and 302. The last two keep the suspend request the hub starts
    // them with.
    hub.Resume(1, 0);
    for (int id : {200, 201, 300, 100, 101}) EXPECT_EQ(StateOf(hub, id), kVGateResumePending) << id;
    EXPECT_EQ(StateOf(hub, 202), kVGateRunning);
    EXPECT_EQ(StateOf(hub, 301), kVGateSuspendRequested);
    EXPECT_EQ(StateOf(hub, 302), kVGateSuspendRequested);
}

TEST(ThreadControlMan, HoldReachesOnlySingly301Or302) {
    CVThreadControlMan hub;
    const uint32_t later = V_GetTickCount() + 60000;
    // A hold given to 301 alone leaves it not suspended. 300 resumed the same way gets no hold, so
    // its later Suspend takes effect.
    hub.Resume(301, later);
    EXPECT_FALSE(hub.Gate(301)->IsSuspended());
    hub.Resume(300, later);  // 300 is resumed with no hold
    hub.Gate(300)->CheckPoint();
    hub.Gate(300)->Suspend();
    EXPECT_TRUE(hub.Gate(300)->IsSuspended());
}

}  // namespace
