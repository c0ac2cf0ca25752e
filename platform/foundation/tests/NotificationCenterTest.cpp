/*
 * Tests NotificationCenter delivery: observers registered by name and optional sender, removal
 * through ObserverToken, changes to the observer list during a delivery, and posts from other
 * threads. An observer with a null sender receives every post of its name. A post on the main
 * thread runs observers before post returns. Posts from other threads wait for the main loop to
 * run.
 */
#include "foundation/MainLoop.h"
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace foundation;

TEST(NotificationCenter, DeliversToObserversOfThatSenderOrOfAnySender) {
    NotificationCenter center;
    // Two distinct locals give two distinct addresses, used only as sender identities; their
    // values play no part.
    const int menu = 0, otherMenu = 0;
    std::vector<std::string> calls;
    auto record = [&](std::string who) {
        // Each call is tagged with the observer's name and the notification's "id" field.
        return [&calls, who](const Notification& n) { calls.push_back(who + ":" + n.userInfo["id"].string()); };
    };
    ObserverToken any = center.addObserver("treeMenuClick", nullptr, record("any"));
    ObserverToken fromMenu = center.addObserver("treeMenuClick", &menu, record("menu"));
    ObserverToken fromOther = center.addObserver("treeMenuClick", &otherMenu, record("other"));
    // Registered under another name, so "login" must never appear in calls.
    ObserverToken otherName = center.addObserver("pushLogin", nullptr, record("login"));

    struct Case {
        const void* sender;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {&menu, {"any:7", "menu:7"}},
        {&otherMenu, {"any:7", "other:7"}},
        {nullptr, {"any:7"}},
    };
    for (const auto& c : cases) {
        calls.clear();
        center.post("treeMenuClick", c.sender, Value::dictionary({{"id", "7"}}));
        EXPECT_EQ(calls, c.want);
    }
}

TEST(NotificationCenter, RemovesAnObserverWhenItsTokenGoes) {
    NotificationCenter center;
    int calls = 0;
    ObserverToken kept = center.addObserver("n", nullptr, [&](const Notification&) { calls += 1; });
    {
        ObserverToken dropped = center.addObserver("n", nullptr, [&](const Notification&) { calls += 100; });
        // Leaving the block destroys the token, which removes its observer, so the +100 never
        // counts.
        EXPECT_TRUE(dropped.isActive());
    }
    ObserverToken removed = center.addObserver("n", nullptr, [&](const Notification&) { calls += 1000; });
    removed.remove();
    // A second remove does nothing more.
    removed.remove();
    // The observer stays registered after the move; the moved-from token reports inactive.
    ObserverToken moved = std::move(kept);
    center.post("n");
    // Only kept's +1 ran: dropped went with its scope and removed was removed.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(kept.isActive());
    EXPECT_TRUE(moved.isActive());
}

TEST(NotificationCenter, ObserversChangedDuringADeliveryAreHandledSafely) {
    NotificationCenter center;
    std::vector<std::string> calls;
    ObserverToken second, added;
    ObserverToken first = center.addObserver("n", nullptr, [&](const Notification&) {
        calls.push_back("first");
        // first removes second before second's turn, so second is skipped in this same delivery.
        second.remove();
        if (!added.isActive())
            added = center.addObserver("n", nullptr, [&](const Notification&) { calls.push_back("added"); });
    });
    second = center.addObserver("n", nullptr, [&](const Notification&) { calls.push_back("second"); });
    ObserverToken self;
    self = center.addObserver("n", nullptr, [&](const Notification&) {
        calls.push_back("self");
        self.remove();   // an observer removing itself while it runs
    });

    center.post("n");
    // self ran once and is gone by the second post; added appears only then.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self"}));
    calls.clear();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenter, PostsFromOtherThreadsAreDeliveredOnTheMainThread) {
    MainLoop mainLoop;
    NotificationCenter center;
    std::vector<int> delivered;
    bool allOnMain = true;
    ObserverToken token = center.addObserver("kVideoViewPlay", nullptr, [&](const Notification& n) {
        allOnMain = allOnMain && RunLoop::isMainThread();
        delivered.push_back(n.userInfo.intValue());
    });

    // The int is the userInfo, read back with intValue.
    center.post("kVideoViewPlay", nullptr, 0);   // on main: delivered before post returns
    EXPECT_EQ(delivered, std::vector<int>{0});
    std::thread([&] {
        for (int i = 1; i <= 3; ++i) center.post("kVideoViewPlay", nullptr, i);
    }).join();
    // The worker's three posts are queued for the main loop, not delivered on the worker thread.
    EXPECT_EQ(delivered.size(), 1u);   // waiting for the main loop
    mainLoop.loop().runUntilIdle();
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(allOnMain);
}
