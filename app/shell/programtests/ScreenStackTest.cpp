// Readers and videos stacked in one navigation stack, as openers stack them (a video opens a
// reader through its related resources, which opens another video): each screen hears only the
// notifications that concern it.
#include <gtest/gtest.h>

#include <foundation/UserDefaults.h>
#include <net/service/CommUtils.h>
#include <screens/document/DocumentViewController.h>
#include <screens/reader/NewsDetailViewController.h>
#include <screens/video/VideoViewController.h>
#include <shell/widgets/CommentViewController.h>

#include <algorithm>

#include "ProgramTest.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"

namespace shell::programtests {
namespace {

using screens::reader::NewsDetailViewController;
using screens::video::VideoViewController;
namespace keys = screens::video::video_defaults;

class ScreenStackTest : public ProgramTest {
protected:
    std::shared_ptr<NewsDetailViewController> pushReader(int dataId) {
        auto reader = push<NewsDetailViewController>(
            screen_names::kNewsDetail,
            foundation::Value::dictionary({{"title", "《唐诗三百首选读》"}, {"dataId", dataId}, {"typeId", 6},
                                           {"praisecount", 1}, {"resourseUrl", base() + "/res/book/1/index.xml"}}));
        EXPECT_TRUE(waitFor([&] { return reader->web()->url() && !reader->web()->isLoading(); }));
        return reader;
    }
    // A video screen whose lesson plays.
    std::shared_ptr<VideoViewController> pushVideo(int dataId) {
        auto video = push<VideoViewController>(
            screen_names::kVideo,
            foundation::Value::dictionary({{"dataId", dataId}, {"title", "第1讲 先秦诸子百家"}, {"praisecount", 4},
                                           {"resourseUrl", base() + "/res/video/1/index.xml"}}));
        const auto item = [&video] { return video->videov() ? video->videov()->playerItem() : nullptr; };
        EXPECT_TRUE(waitFor([&] { return item() && item()->status() == media::PlayerItemStatus::ReadyToPlay; }));
        EXPECT_TRUE(waitFor([&] {
            const media::TimeRanges loaded = item()->loadedTimeRanges();
            return !loaded.empty() && loaded.back().endSeconds() >= item()->duration().seconds() - 1e-9;
        }));
        settle();
        return video;
    }
    static double rate(const VideoViewController& video) { return video.videov()->player()->rate(); }

    // Opens the screen's comment panel as nobody logged in, and takes its "确定" to logging in:
    // the screens that present a login form for it.
    std::vector<ui::ViewController*> loginFormsFromAPanelOn(shell::BaseViewController& host,
                                                            const std::vector<ui::ViewController*>& stack) {
        auto panel = CommentViewController::openOver(host.view(), 301);
        EXPECT_TRUE(waitFor([&] { return driver_->visibleAlert() != nullptr; }));
        EXPECT_TRUE(driver_->tapAlertButton("确定"));
        driver_->settle();
        std::vector<ui::ViewController*> presenting;
        for (ui::ViewController* screen : stack)
            if (screen->presentedViewController()) presenting.push_back(screen);
        for (ui::ViewController* screen : presenting) screen->dismissViewController(false);
        panel->removeFromSuperview();
        driver_->settle();
        return presenting;
    }
};

TEST_F(ScreenStackTest, TwoReadersAndTwoVideosHearOnlyWhatConcernsThem) {
    auto lowerReader = pushReader(301);
    auto lowerVideo = pushVideo(201);
    ASSERT_EQ(rate(*lowerVideo), 1);

    // A screen over a playing video pauses it; its bar shows the paused look.
    auto upperReader = pushReader(302);
    EXPECT_EQ(rate(*lowerVideo), 0);
    EXPECT_FALSE(lowerVideo->videov()->bottomBar()->isPlay());
    advance(5);   // longer than the lesson: the covered video does not end and close anything
    EXPECT_EQ(navigation_->topViewController(), upperReader.get());

    // A chapter picked in the upper reader's contents goes to the upper reader only.
    upperReader->muluBtnClick();
    driver_->settle();
    auto* contents = dynamic_cast<screens::document::DocumentViewController*>(navigation_->topViewController());
    ASSERT_NE(contents, nullptr);
    contents->shouldStartLoadWithRequest(*contents->web(), *foundation::Url::parse(base() + "/res/book/1/p3.xhtml"),
                                         ui::WebViewNavigationType::LinkClicked);
    driver_->settle();
    EXPECT_EQ(navigation_->topViewController(), upperReader.get());
    EXPECT_EQ(upperReader->currentPage(), 2);
    EXPECT_EQ(lowerReader->currentPage(), 0);
    EXPECT_TRUE(lowerReader->web()->url()->text().ends_with("p1.xhtml"));

    // A panel's request to log in opens one login form, from its own screen.
    auto upperVideo = pushVideo(202);
    ASSERT_EQ(rate(*upperVideo), 1);
    EXPECT_EQ(rate(*lowerVideo), 0);
    const std::vector<ui::ViewController*> stack = {lowerReader.get(), lowerVideo.get(), upperReader.get(),
                                                    upperVideo.get()};
    EXPECT_EQ(loginFormsFromAPanelOn(*upperVideo, stack), std::vector<ui::ViewController*>{upperVideo.get()});
    // The login form covered the upper video too: play goes on at a tap.
    EXPECT_EQ(rate(*upperVideo), 0);
    upperVideo->videov()->bottomBar()->stopPlay();
    EXPECT_EQ(rate(*upperVideo), 1);

    // The end of the upper video closes its own screen; the lower video keeps its item.
    std::weak_ptr<VideoViewController> closed = upperVideo;
    upperVideo.reset();
    advance(4.5);
    driver_->settle();
    EXPECT_TRUE(closed.expired());
    EXPECT_EQ(navigation_->topViewController(), upperReader.get());
    EXPECT_TRUE(lowerVideo->videov()->playerItem());
    EXPECT_EQ(loginFormsFromAPanelOn(*upperReader, {lowerReader.get(), lowerVideo.get(), upperReader.get()}),
              std::vector<ui::ViewController*>{upperReader.get()});

    // Back on top, the lower video finds its own frame in the keys it reads when leaving full
    // screen, and plays on at a tap.
    navigation_->popViewControllerAnimated(false);
    driver_->settle();
    ASSERT_EQ(navigation_->topViewController(), lowerVideo.get());
    screens::video::VideoView& player = *lowerVideo->videov();
    EXPECT_TRUE(player.ownsFrameKeys());
    EXPECT_EQ(net::CommUtils::userDefaults().objectForKey(keys::kYFrame).string(), "64.000000");
    EXPECT_EQ(net::CommUtils::userDefaults().objectForKey(keys::kHFrame).string(), "504.000000");
    player.bottomBar()->stopPlay();
    EXPECT_EQ(rate(*lowerVideo), 1);

    // A covered video that ends anyway takes only its own screen out of the stack.
    auto cover = std::make_shared<shell::BaseViewController>();
    navigation_->pushViewController(cover, false);
    driver_->settle();
    player.playerItemDidReachEnd();
    driver_->settle();
    EXPECT_EQ(navigation_->topViewController(), cover.get());
    const auto& screens = navigation_->viewControllers();
    EXPECT_EQ(std::find(screens.begin(), screens.end(), lowerVideo), screens.end());
    EXPECT_NE(std::find(screens.begin(), screens.end(), lowerReader), screens.end());
}

}  // namespace
}  // namespace shell::programtests
