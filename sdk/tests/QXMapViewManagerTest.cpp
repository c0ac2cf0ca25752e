// The view manager's rules for its one display link and for the engine messages it relays, with
// map views over a map control with stub layers.
#include "MapViewSrc/QXMapViewManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "ManagerSrc/TVQNotificationCenter.h"
#include "MapViewTestSupport.h"
#include "vi/vos/vsi/posix/VMsg.h"

namespace {

using sdk::QXMapViewManager;
using sdktest::MapViewFixture;

class QXMapViewManagerTest : public MapViewFixture {
protected:
    QXMapViewManager& manager = QXMapViewManager::sharedInstance();
};

// The engine's data and style events (65289) go on to observers attached after the manager's;
// the draw-state message (39) ends with it. Both reach the SDK's centre.
TEST_F(QXMapViewManagerTest, DataEventsGoOnToLaterObserversAndDrawStatesStopAtTheManager) {
    auto view = addMapView();   // the manager's observer is attached with the first control
    std::vector<uint32_t> relayed;
    auto token = sdk::TVQNotificationCenter::sharedInstance().defaultCenter().addObserver(
        sdk::kTVQBasemapEngineMessage, nullptr, [&](const foundation::Notification& n) {
            relayed.push_back(sdk::_MsgParam_t::of(n).msgId);
        });
    maptest::MessageLog later({39, 65289});
    int sender = 0;
    _tavin_vi::CVMsg::PostMessage(65289, 11, 0, &sender);
    _tavin_vi::CVMsg::PostMessage(39, 1, 0, &sender);
    loop.loop().runUntilIdle();
    const std::vector<maptest::PostedMessage> heard = later.Drain();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, 65289u);
    EXPECT_EQ(heard[0].wparam, 11);
    EXPECT_EQ(relayed, (std::vector<uint32_t>{65289, 39}));
    token.remove();
}

// With two views the link runs as long as either draws; a single view stops it whatever it does.
TEST_F(QXMapViewManagerTest, StoppingKeepsTheLinkWhileAnotherOfSeveralViewsDraws) {
    auto first = addMapView({0, 0, 320, 240});
    first->setDrawFlag(1);
    manager.drawStart();
    manager.drawStop();
    EXPECT_FALSE(manager.hasDisplayLink()) << "one view";

    auto second = addMapView({0, 240, 320, 240});
    struct Case {
        int64_t first, second;
        bool kept;
    };
    const Case cases[] = {{1, 0, true}, {0, 1, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " " << c.second);
        first->setDrawFlag(c.first);
        second->setDrawFlag(c.second);
        manager.drawStart();
        manager.drawStop();
        EXPECT_EQ(manager.hasDisplayLink(), c.kept);
    }
    // In the background the link stops even while a view draws.
    first->setDrawFlag(1);
    manager.drawStart();
    manager.setIsBackGround(true);
    manager.drawStop();
    EXPECT_FALSE(manager.hasDisplayLink());
    manager.setIsBackGround(false);
}

// In the background no link starts: nothing is drawn until the application is back.
TEST_F(QXMapViewManagerTest, NoLinkStartsInTheBackground) {
    auto view = addMapView();
    manager.drawStop();
    manager.setIsBackGround(true);
    manager.drawStart();
    EXPECT_FALSE(manager.hasDisplayLink());
    manager.setIsBackGround(false);
    manager.drawStart();
    EXPECT_TRUE(manager.hasDisplayLink());
}

// The link paces the views on screen: once none is (its screen left, the view gone) it stops at
// its next tick, whoever asks for frames meanwhile, as a view off screen does while its pins are
// taken off. Left running, it woke the program sixty times a second until the end.
TEST_F(QXMapViewManagerTest, TheLinkStopsAtItsNextTickOnceNoListedViewIsOnScreen) {
    for (const bool viewGoes : {false, true}) {
        SCOPED_TRACE(viewGoes ? "the view gone" : "the view off the window, still listed");
        auto view = addMapView();
        view->setDrawFlag(1);
        if (viewGoes) removeMapViews();
        else view->removeFromSuperview();
        view.reset();
        loop.loop().runUntilIdle();
        manager.drawStart();
        ASSERT_TRUE(manager.hasDisplayLink());
        refresh();
        EXPECT_FALSE(manager.hasDisplayLink());
        const uint64_t before = loop.loop().timerWakeUps();
        refresh(60);
        EXPECT_EQ(loop.loop().timerWakeUps() - before, 0u) << "woken in the second after";
        removeMapViews();
    }
}

}  // namespace
