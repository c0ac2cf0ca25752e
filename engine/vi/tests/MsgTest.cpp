/*
 * Tests the message path: an observer attaches to an id, PostMessage queues a record, and only
 * V_RunMainQueue delivers it, walking the id's observers until one answers nonzero. The fixture
 * drains the queue before each test. Afterwards it detaches every recorder, returns to foreground
 * and leaves navigation, then drains again so no state leaks into the next test. Further tests
 * cover worker-thread posts, background dropping, a host-supplied poster, and the newest-first
 * order of the network-state observable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ViTestSupport.h"
#include "vi/vos/vsi/posix/VMainLoop.h"
#include "vi/vos/vsi/posix/VMsg.h"
#include "vi/vos/vsi/posix/VNetStateObservable.h"
#include "vi/vos/vsi/posix/VThread.h"

using namespace _tavin_vi;

namespace {

// One Update call as the recorder saw it; who is the recorder's name.
struct Delivery {
    std::string who;
    uint32_t id;
    int64_t wparam, lparam;
    void* param;
};

// Records each call in a shared log; answers "handled" when told to.
class Recorder : public CVMsgObserver {
public:
    // log_ is a reference; the fixture declares its log_ before recorders_, so the log outlives
    // every recorder.
    Recorder(std::string name, std::vector<Delivery>& log, int handled = 0) : name_(std::move(name)), log_(log), handled_(handled) {}
    int Update(void* param, uint32_t id, int64_t wparam, int64_t lparam) override {
        log_.push_back({name_, id, wparam, lparam, param});
        // Lets a test act in the middle of a delivery, such as detaching or attaching observers.
        if (onUpdate) onUpdate();
        // A nonzero answer stops the walk, so later observers on the same id are skipped.
        return handled_;
    }
    std::function<void()> onUpdate;

private:
    std::string name_;
    std::vector<Delivery>& log_;
    int handled_;
};

class MsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vitest::EngineStarted());
        V_RunMainQueue();
    }
    void TearDown() override {
        // Recorders must be detached before recorders_ destroys them, or a later delivery would
        // reach a freed object.
        for (Recorder* r : attached_) CVMsg::DetachAllMsgObserver(r);
        EnvPostMsg* env = CVMsg::GetEnvPostMsg();
        env->appForground();
        env->exitNavi();
        V_RunMainQueue();
    }
    // The unique_ptr keeps the returned reference stable as recorders_ grows.
    Recorder& Make(const std::string& name, int handled = 0) {
        recorders_.push_back(std::make_unique<Recorder>(name, log_, handled));
        attached_.push_back(recorders_.back().get());
        return *recorders_.back();
    }

    std::vector<Delivery> log_;
    std::vector<std::unique_ptr<Recorder>> recorders_;
    std::vector<Recorder*> attached_;
};

TEST_F(MsgTest, IdsUpTo16AreRefused) {
    Recorder& r = Make("r");
    // Ids of 16 and below are refused with 0, and so is a null observer.
    EXPECT_EQ(CVMsg::AttachMsgObserver(16, &r), 0);
    EXPECT_EQ(CVMsg::AttachMsgObserver(17, nullptr), 0);
    ASSERT_EQ(CVMsg::AttachMsgObserver(17, &r), 1);
    EXPECT_EQ(CVMsg::PostMessage(16, 0, 0, nullptr), 0);
    EXPECT_EQ(CVMsg::PostMessage(17, 5, 6, &r), 1);
    EXPECT_TRUE(log_.empty());  // nothing before the main loop runs
    V_RunMainQueue();
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].id, 17u);
    EXPECT_EQ(log_[0].wparam, 5);
    EXPECT_EQ(log_[0].lparam, 6);
    // param arrives as given; here it is the recorder's own address.
    EXPECT_EQ(log_[0].param, &r);
}

TEST_F(MsgTest, AHandledMessageStopsTheWalk) {
    Recorder& first = Make("first", 1);
    Recorder& second = Make("second");
    Recorder& other = Make("other");
    CVMsg::AttachMsgObserver(41, &first);
    CVMsg::AttachMsgObserver(41, &second);
    CVMsg::AttachMsgObserver(39, &second);
    CVMsg::AttachMsgObserver(39, &other);
    CVMsg::PostMessage(41, 1, 0, nullptr);
    CVMsg::PostMessage(39, 2, 0, nullptr);
    V_RunMainQueue();
    // first answers 1 for id 41, so second never sees it; id 39 reaches second and then other, in
    // the order they were attached.
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_EQ(log_[0].who, "first");
    EXPECT_EQ(log_[1].who, "second");
    EXPECT_EQ(log_[1].id, 39u);
    EXPECT_EQ(log_[2].who, "other");
}

TEST_F(MsgTest, AttachRulesAndDetach) {
    Recorder& r = Make("r");
    EXPECT_EQ(CVMsg::AttachMsgObserver(41, &r), 1);
    // A second attach of the same observer to the same id returns 0.
    EXPECT_EQ(CVMsg::AttachMsgObserver(41, &r), 0);
    EXPECT_EQ(CVMsg::AttachMsgObserver(65289, &r), 1);
    EXPECT_EQ(CVMsg::DetachMsgObserver(41, &r), 1);
    EXPECT_EQ(CVMsg::DetachMsgObserver(41, &r), 0);
    EXPECT_EQ(CVMsg::DetachMsgObserver(3, &r), 0);
    // Returns 1 only while the observer is attached somewhere; after that, 0.
    EXPECT_EQ(CVMsg::DetachAllMsgObserver(&r), 1);
    EXPECT_EQ(CVMsg::DetachAllMsgObserver(&r), 0);
    CVMsg::PostMessage(65289, 0, 0, nullptr);
    V_RunMainQueue();
    EXPECT_TRUE(log_.empty());
}

struct PostJob {
    // Atomic because the worker increments it while the main thread reads it later.
    std::atomic<int> posted{0};
};

void* PostFromWorker(void* arg) {
    auto* job = static_cast<PostJob*>(arg);
    // The high bits hold i and the low 32 bits hold i too: for i = 3, lparam is (3 << 33) | 3 =
    // 25769803779, and the observer must receive just 3.
    for (int i = 0; i < 50; ++i) job->posted += CVMsg::PostMessage(65289, i, int64_t(i) << 33 | i, nullptr);
    return nullptr;
}

TEST_F(MsgTest, WorkerPostsArriveOnTheMainLoopInOrderWithLparamCutTo32Bits) {
    Recorder& r = Make("r");
    CVMsg::AttachMsgObserver(65289, &r);
    PostJob job;
    CVThread worker;
    ASSERT_EQ(worker.CreateThread(PostFromWorker, &job), 1);
    worker.Close();
    EXPECT_EQ(job.posted, 50);
    // The return value counts the tasks run: one per posted message.
    EXPECT_EQ(V_RunMainQueue(), 50);
    ASSERT_EQ(log_.size(), 50u);
    // Delivery keeps the worker's posting order.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(log_[size_t(i)].wparam, i);
        EXPECT_EQ(log_[size_t(i)].lparam, i);
    }
}

TEST_F(MsgTest, BackgroundDropsUnlessNavigating) {
    Recorder& r = Make("r");
    CVMsg::AttachMsgObserver(39, &r);
    EnvPostMsg* env = CVMsg::GetEnvPostMsg();
    env->appBackground();
    CVMsg::PostMessage(39, 1, 0, nullptr);
    V_RunMainQueue();
    env->appForground();
    V_RunMainQueue();
    // A message posted in the background without navigation is not held until the return to the
    // foreground.
    EXPECT_TRUE(log_.empty());  // dropped for good (and its record freed: ASan checks)
    env->appBackground();
    // While navigating, background posts are still delivered.
    env->enterNavi();
    CVMsg::PostMessage(39, 2, 0, nullptr);
    V_RunMainQueue();
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].wparam, 2);
}

TEST_F(MsgTest, ObserverDetachedDuringTheWalkIsNotCalled) {
    Recorder& first = Make("first");
    Recorder& second = Make("second");
    Recorder& late = Make("late");
    first.onUpdate = [&] {
        CVMsg::DetachAllMsgObserver(&second);
        CVMsg::AttachMsgObserver(41, &late);
    };
    CVMsg::AttachMsgObserver(41, &first);
    CVMsg::AttachMsgObserver(41, &second);
    CVMsg::PostMessage(41, 1, 0, nullptr);
    V_RunMainQueue();
    // second is skipped even though it was attached when the walk began.
    ASSERT_EQ(log_.size(), 1u);  // second was removed; late joined after the walk began
    EXPECT_EQ(log_[0].who, "first");
    first.onUpdate = nullptr;
    CVMsg::PostMessage(41, 1, 0, nullptr);
    V_RunMainQueue();
    // The second post reaches first (log_[1]) and then late (log_[2]).
    ASSERT_EQ(log_.size(), 3u);
    EXPECT_EQ(log_[2].who, "late");
}

TEST_F(MsgTest, HostPosterReplacesTheBuiltInQueue) {
    Recorder& r = Make("r");
    CVMsg::AttachMsgObserver(41, &r);
    std::vector<VMainTask> hostQueue;
    // While a poster is set, each post is handed to it as a task instead of going to the built-in
    // queue.
    V_SetMainPoster([&](VMainTask task) { hostQueue.push_back(std::move(task)); });
    CVMsg::PostMessage(41, 7, 0, nullptr);
    V_SetMainPoster(nullptr);
    EXPECT_EQ(V_RunMainQueue(), 0);
    ASSERT_EQ(hostQueue.size(), 1u);
    // Delivery happens only when the host runs the task.
    hostQueue[0]();
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].wparam, 7);
}

TEST_F(MsgTest, MessagesQueuedBeforeTheHostPosterMoveToItInOrder) {
    Recorder& r = Make("r");
    CVMsg::AttachMsgObserver(41, &r);
    CVMsg::PostMessage(41, 1, 0, nullptr);
    CVMsg::PostMessage(41, 2, 0, nullptr);
    std::vector<VMainTask> hostQueue;
    // Setting the poster moves messages 1 and 2 already queued into hostQueue before message 3.
    V_SetMainPoster([&](VMainTask task) { hostQueue.push_back(std::move(task)); });
    CVMsg::PostMessage(41, 3, 0, nullptr);
    V_SetMainPoster(nullptr);
    EXPECT_EQ(V_RunMainQueue(), 0);  // nothing stranded in the built-in queue
    ASSERT_EQ(hostQueue.size(), 3u);
    for (VMainTask& task : hostQueue) task();
    ASSERT_EQ(log_.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(log_[size_t(i)].wparam, i + 1);
}

// A main loop that has ended drops what is posted to it: the message's record goes with the task
// (the leak checker of the sanitizer builds finds one left behind).
TEST_F(MsgTest, AMessageTheMainLoopDropsIsFreed) {
    Recorder& r = Make("r");
    CVMsg::AttachMsgObserver(41, &r);
    V_SetMainPoster([](VMainTask) {});
    // The post still reports 1 although the poster throws the task away.
    EXPECT_EQ(CVMsg::PostMessage(41, 1, 0, nullptr), 1);
    V_SetMainPoster(nullptr);
    EXPECT_TRUE(log_.empty());
}

// Appends its tag to the shared list on each notification, so the tests can check the order.
class NetWatcher : public CVNetStateObserver {
public:
    NetWatcher(int tag, std::vector<int>& calls) : tag_(tag), calls_(calls) {}
    void OnNetStateChanged() override { calls_.push_back(tag_); }

private:
    int tag_;
    std::vector<int>& calls_;
};

TEST(NetStateObservable, NotifiesNewestFirst) {
    std::vector<int> calls;
    NetWatcher a(1, calls), b(2, calls), c(3, calls);
    CVNetStateObservable* o = CVNetStateObservable::GetInstance();
    o->AddObserver(&a);
    o->AddObserver(&b);
    o->AddObserver(&c);
    o->RemoveObserver(&b);
    o->Notify();
    // Newest first: c, then a; b was removed.
    EXPECT_EQ(calls, (std::vector<int>{3, 1}));
    o->RemoveAllObservers();
    o->Notify();
    // After RemoveAllObservers, Notify calls no one and the list keeps its two entries.
    EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
