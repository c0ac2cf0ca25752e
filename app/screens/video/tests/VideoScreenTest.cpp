// The video screen as a list opens it: the stream address from the document, the header and its
// praise, the end of play, the tear-down, failures, and a picture of the playing video.
#include "VideoScreenFixture.h"

#include <foundation/UserDefaults.h>
#include <net/service/XmlRequestNetWorkService.h>
#include <shell/widgets/CommentViewController.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ui/Button.h"
#include "ui/Compositor.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"

namespace screens::video::testing {
namespace {

namespace keys = video_defaults;

// Fractions are dropped and minutes are not wrapped into hours. 0.99 gives "00:00", 3600 gives
// "60:00", and 6000.5 s is 100 min 0 s, which gives "100:00".
TEST(VideoTexts, TimesReadAsMinutesAndSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {0.99, "00:00"}, {59.9, "00:59"}, {61, "01:01"}, {3600, "60:00"}, {6000.5, "100:00"}};
    for (const auto& c : cases) EXPECT_EQ(timeText(c.seconds), c.text) << c.seconds;
}

// Only a path starting with a single slash is joined to the base, as in the first case. Every
// other path yields no address.
TEST(VideoTexts, StreamPathsMustStayOnTheResourceServer) {
    const std::string base = "http://res.example.com";
    const struct {
        const char* path;
        const char* address;
    } cases[] = {{"/media/hls/lesson.m3u8", "http://res.example.com/media/hls/lesson.m3u8"},
                 {"media/hls/lesson.m3u8", nullptr},       // would glue onto the host name
                 {"@evil.example/x.m3u8", nullptr},        // would make the base a user name
                 {"//evil.example/x.m3u8", nullptr},
                 {"/x\\@evil.example/y.m3u8", nullptr},
                 {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto address = streamAddress(base, c.path);
        EXPECT_EQ(address.has_value(), c.address != nullptr);
        // Compared only when both sides exist. A has_value mismatch has already failed above, and
        // a null expected text must not be built into a string.
        if (address && c.address) {
            EXPECT_EQ(*address, c.address);
        }
    }
}

// Resource types 3 and 9 open the video screen; type 5 opens something else.
TEST_F(VideoScreenTest, TheRouterOpensVideoResourcesWithIt) {
    auto& router = shell::ScreenRouter::shared();
    EXPECT_EQ(router.screenNameForResourceType(3), shell::screen_names::kVideo);
    EXPECT_EQ(router.screenNameForResourceType(9), shell::screen_names::kVideo);
    EXPECT_NE(router.screenNameForResourceType(5), shell::screen_names::kVideo);
}

// The stream address is the settings base plus the path named in the document. The view fills the
// screen below the 64-point header, and the praise count is shown in parentheses.
TEST_F(VideoScreenTest, PlaysTheStreamTheDocumentNamesUnderTheHeader) {
    auto screen = open("/res/video/1/index.xml");
    ASSERT_TRUE(screen->videov());
    const VideoView& video = *screen->videov();
    EXPECT_EQ(video.playUrl(), shell::AppSettings::current().resourceServerUrl + "/media/hls/lesson.m3u8");
    EXPECT_EQ(video.tag(), VideoViewController::kVideoViewTag);
    EXPECT_EQ(video.frame(), (ui::Rect{0, 64, 320, screen->view().bounds().height - 64}));
    EXPECT_TRUE(driver_->findByText("第1讲 先秦诸子百家"));
    EXPECT_EQ(screen->plabel()->text(), "(4)");

    ASSERT_TRUE(waitUntilPlayable(*screen));
    EXPECT_EQ(video.playerItem()->status(), media::PlayerItemStatus::ReadyToPlay);
    // The right label shows the four-second clip's duration.
    EXPECT_EQ(rightText(video), "00:04");
    EXPECT_EQ(leftText(video), "00:00");
    EXPECT_EQ(video.player()->rate(), 1);
    // The slider and the elapsed time follow the clock.
    const struct {
        double advance;
        const char* left;
        double slider;
    } steps[] = {{1, "00:01", 0.25}, {1.5, "00:02", 0.625}, {1, "00:03", 0.875}};
    // The slider value is elapsed time over duration. At 1 s it is 1/4 = 0.25. At 2.5 s it is
    // 0.625 and the label truncates to "00:02". At 3.5 s it is 0.875.
    for (const auto& step : steps) {
        advance(step.advance);
        EXPECT_EQ(leftText(video), step.left);
        EXPECT_NEAR(video.movieTimeControl()->value(), step.slider, 0.005);
    }
}

// At "7.0" the header is 64 points tall and the praise button sits at 30; at "6.1" the header is
// 44 and every control is 20 points higher. Both the request library's version and the device are
// set, because the screen reads layout from both.
TEST_F(VideoScreenTest, UnderA44PointBarTheHeaderControlsSit20PointsHigher) {
    struct Case {
        const char* version;
        double navigation;
        double praiseTop;
        double countTop;
        double searchTop;
    };
    for (const Case& c : {Case{"7.0", 64, 30, 48, 31}, Case{"6.1", 44, 10, 29, 11}}) {
        SCOPED_TRACE(c.version);
        net::CommUtils::setSystemVersion(c.version);
        ui::Device device;
        device.systemVersion = c.version;
        ui::Device::setCurrent(device);
        auto screen = open("/res/video/1/index.xml");
        EXPECT_EQ(screen->view().viewWithTag(VideoViewController::kPraiseTag)->frame().y, c.praiseTop);
        EXPECT_EQ(screen->plabel()->frame().y, c.countTop);
        EXPECT_EQ(screen->view().viewWithTag(VideoViewController::kSearchTag)->frame().y, c.searchTop);
        ASSERT_TRUE(screen->videov());
        EXPECT_EQ(screen->videov()->frame().y, c.navigation);
    }
    // Both settings are global, so they are put back after the loop.
    net::CommUtils::setSystemVersion("7.0");
    ui::Device::setCurrent(ui::Device());
}

TEST_F(VideoScreenTest, ADocumentWithoutAStreamLeavesTheHeaderAlone) {
    // A video document without a stream and a book page. open does not wait for a video view here,
    // because none will ever appear.
    for (const char* document : {"/res/video/2/index.xml", "/res/book/1/b_content.xhtml"}) {
        SCOPED_TRACE(document);
        auto screen = open(document, 201, 4, false);
        // Its reply has been handed to the screen once the request library holds no request.
        ASSERT_TRUE(waitFor([] { return net::HTTPRequest::sharedQueue().operations().empty(); }));
        // Settling lets the screen's handling of the reply finish before its state is checked.
        settle();
        EXPECT_FALSE(screen->videov());
        EXPECT_FALSE(driver_->visibleAlert());
        EXPECT_TRUE(driver_->findByText("第1讲 先秦诸子百家"));
    }
}

TEST_F(VideoScreenTest, TheEndOfTheVideoClosesTheScreenAndPlayStartsOverFromZero) {
    auto screen = open("/res/video/1/index.xml");
    ASSERT_TRUE(waitUntilPlayable(*screen));
    // Held here so the view and its player outlive the screen, which closes itself at the end.
    std::shared_ptr<VideoView> video = screen->videov();
    int ends = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        kVideoEndNotification, nullptr, [&](const foundation::Notification&) { ++ends; });
    // 4.5 s carries playback past the four-second end: exactly one end notification is posted, and
    // the screen is popped back to home.
    advance(4.5);
    EXPECT_EQ(ends, 1);
    driver_->settle();
    EXPECT_EQ(navigation_->topViewController(), home_.get());
    EXPECT_EQ(video->player()->rate(), 0);
    // After the end, play starts again from time zero at rate 1.
    video->play();
    EXPECT_NEAR(video->player()->currentTime().seconds(), 0, 1e-9);
    EXPECT_EQ(video->player()->rate(), 1);
}

TEST_F(VideoScreenTest, ClosingTheScreenPausesAndTakesTheFrameKeysAndTheFullScreenFlag) {
    auto& defaults = net::CommUtils::userDefaults();
    auto screen = open("/res/video/1/index.xml");
    ASSERT_TRUE(waitUntilPlayable(*screen));
    for (const char* key : {keys::kXFrame, keys::kYFrame, keys::kWFrame, keys::kHFrame})
        EXPECT_FALSE(defaults.objectForKey(key).isNull()) << key;
    // The stored height is the view's 504 points (568 less the 64-point header), written as a
    // number with six decimals.
    EXPECT_EQ(defaults.objectForKey(keys::kHFrame).string(), "504.000000");
    screen->videov()->videoViewFramechange();   // into full screen
    EXPECT_EQ(defaults.objectForKey(keys::kFullScreen).string(), "kkk");
    std::shared_ptr<media::Player> player = screen->videov()->player();

    // btnBack pops the screen, and dropping the test's reference lets it be destroyed before
    // settling. Only then are the pause and the removal of all seven keys checked.
    screen->btnBack();
    screen.reset();
    driver_->settle();
    EXPECT_EQ(player->rate(), 0);
    for (const char* key : {keys::kXFrame, keys::kYFrame, keys::kWFrame, keys::kHFrame, keys::kEmbedded,
                            keys::kButtonsDisabled, keys::kFullScreen})
        EXPECT_TRUE(defaults.objectForKey(key).isNull()) << key;

    // So the next video screen's first zoom press enters full screen.
    auto next = open("/res/video/1/index.xml");
    // Counts only posts whose user info is "1", meaning entry into full screen.
    int entered = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        kToolBarHiddenOrShowNotification, nullptr, [&](const foundation::Notification& n) {
            entered += n.userInfo.string() == "1";
        });
    next->videov()->bottomBar()->viewWithTagAs<ui::Button>(BottomToolBar::kZoomButtonTag)
        ->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(entered, 1);
}

TEST_F(VideoScreenTest, PraiseIsSentOnceAndRemembered) {
    // Data id 202 with a count of 11. The plus-one view appears before the request returns, and
    // call 981 carries the id.
    auto screen = open("/res/video/1/index.xml", 202, 11);
    auto* praise = screen->view().viewWithTagAs<ui::Button>(VideoViewController::kPraiseTag);
    ASSERT_TRUE(praise);
    EXPECT_FALSE(praise->isSelected());
    screen->praiseBtnClick();
    EXPECT_TRUE(screen->view().viewWithTag(VideoViewController::kPlusOneTag));
    ASSERT_TRUE(waitForCalls(981, 1));
    EXPECT_EQ(lastDataOf(981)["id"].intValue(), 202);
    // After the reply the count becomes 12, the button is selected, and a key made from "zanTag"
    // plus the id is stored.
    EXPECT_EQ(screen->plabel()->text(), "(12)");
    EXPECT_TRUE(praise->isSelected());
    EXPECT_EQ(net::CommUtils::userDefaults().objectForKey("zanTag202").string(), "a");
    EXPECT_TRUE(driver_->findByText("点赞成功"));
    // The plus-one view is gone within three seconds.
    advance(3);
    EXPECT_FALSE(screen->view().viewWithTag(VideoViewController::kPlusOneTag));

    // A screen for the same resource opens praised, and a tap only says so.
    auto again = open("/res/video/1/index.xml", 202, 11);
    auto* praised = again->view().viewWithTagAs<ui::Button>(VideoViewController::kPraiseTag);
    EXPECT_TRUE(praised->isSelected());
    EXPECT_EQ(again->plabel()->text(), "(11)");
    again->praiseBtnClick();
    EXPECT_TRUE(driver_->findByText("已赞"));
    settle();
    EXPECT_EQ(callsOf(981).size(), 1u);
}

TEST_F(VideoScreenTest, ARefusedPraiseShowsNothingAndWritesNoFlag) {
    // Call 981 gets a reply that is not JSON. The count, the stored key and the success notice are
    // all left out; only the request failure's notice shows.
    server_->setFault("981", {.notJson = true});
    auto screen = open("/res/video/1/index.xml", 203, 18);
    screen->praiseBtnClick();
    ASSERT_TRUE(waitForCalls(981, 1));
    EXPECT_EQ(screen->plabel()->text(), "(18)");
    EXPECT_TRUE(net::CommUtils::userDefaults().objectForKey("zanTag203").isNull());
    EXPECT_TRUE(driver_->findByText("对不起网络读写错误"));   // the failed request's notice
}

TEST_F(VideoScreenTest, AScreenClosedBeforeItsDocumentArrivesLeavesOtherCallersAlone) {
    // The document is held back three seconds, so the screen closes while its request is still
    // waiting.
    server_->setFault("/res/video/1/", {.delayMs = 3000});
    auto screen = open("/res/video/1/index.xml", 201, 4, false);
    EXPECT_FALSE(screen->videov());

    // A later request on the shared service (another screen's) takes the service over.
    struct Reader : net::ServiceDelegate {
        void finish(const foundation::Value& reply) { text = reply.string(); }
        std::string text;
    };
    auto reader = std::make_shared<Reader>();
    net::XmlRequestNetWorkService::sharedXmlRequestNetWorkService().requestXmlContent(
        &Reader::finish, reader, shell::AppSettings::current().resourceServerUrl + "/res/video/4/index.xml");
    screen->btnBack();
    // The reader's request on the shared service must survive the screen's tear-down. Its reply is
    // document 4, which names the ad stream.
    screen.reset();   // cancels only its own request, which is no longer in flight
    driver_->settle();
    EXPECT_TRUE(waitFor([&] { return !reader->text.empty(); }));
    EXPECT_NE(reader->text.find("/media/hls/ad.m3u8"), std::string::npos);
}

// A missing playlist, a missing segment and a damaged segment each show their own alert title and
// disable the slider. After OK and five more seconds, the screen is still on top.
TEST_F(VideoScreenTest, StreamsThatFailShowTheReasonAndLeaveTheScreenOpen) {
    const struct {
        const char* what;
        const char* document;
        const char* faultTarget;
        content_server::Fault fault;
        const char* title;
    } cases[] = {
        {"missing playlist", "/res/video/5/index.xml", nullptr, {}, "Cannot Open"},
        {"missing segment", "/res/video/1/index.xml", "/media/hls/lesson2.ts", {.httpStatus = 404}, "Cannot Play"},
        {"damaged segment", "/res/video/1/index.xml", "/media/hls/lesson1.ts", {.notJson = true}, "Cannot Decode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first so the previous case's fault does not carry into this one.
        server_->clearFaults();
        if (c.faultTarget) server_->setFault(c.faultTarget, c.fault);
        auto screen = open(c.document);
        ASSERT_TRUE(screen->videov());
        // What loaded before a failed segment plays first: the failure shows when playback gets there.
        waitFor([&] {
            advance(0.1);
            return driver_->visibleAlert() != nullptr;
        });
        ui::AlertPanel* alert = driver_->visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_FALSE(alert->message().empty());
        EXPECT_FALSE(screen->videov()->movieTimeControl()->isEnabled());
        EXPECT_TRUE(driver_->tapAlertButton("OK"));
        advance(5);
        EXPECT_EQ(navigation_->topViewController(), screen.get());
        EXPECT_FALSE(driver_->visibleAlert());
    }
}

// Compares the composed screen after 2 s of play with the frame ffmpeg decodes from the same
// playlist at 2.0 s.
TEST_F(VideoScreenTest, AHeadlessPictureShowsTheFrameFfmpegExtractsInTheMiddleOfThePlayer) {
    auto screen = open("/res/video/1/index.xml");
    ASSERT_TRUE(waitUntilPlayable(*screen));
    advance(2.0);
    const ui::ImagePtr shot = ui::composeScreen(*window_, 1);
    ASSERT_TRUE(shot);
    // The snapshot is written only when the variable is set, and a failed write is ignored.
    if (const char* folder = std::getenv("UI_SNAPSHOT_DIR")) (void)shot->writePng(std::string(folder) + "/video-2s.png");

    // The 320x240 picture fits the 320x460 player (under the 64-point header) with bars above and below.
    const double top = 64 + (460 - 240) / 2.0;
    // y = 100 lies between the header's bottom at 64 and the picture's top at 64 + 110 = 174, so
    // this pixel is in the black band.
    const auto bar = shot->rgbaAt(160, 100);
    EXPECT_LT(bar.r + bar.g + bar.b, 10);

    // The process id in the name keeps concurrent runs from sharing a file.
    const auto png = std::filesystem::temp_directory_path() / ("video-frame-" + std::to_string(::getpid()) + ".png");
    const std::string command = std::string(MIRAVEL_FFMPEG_PROGRAM) + " -nostdin -loglevel error -y -i '" +
                                server_->baseUrl() + "media/hls/lesson.m3u8' -ss 2.0 -frames:v 1 '" + png.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const ui::ImagePtr frame = ui::Image::fromFile(png.string());
    // Removed before the load is checked, so a failed load leaves no file behind.
    std::filesystem::remove(png);
    ASSERT_TRUE(frame);
    double difference = 0;
    int lit = 0;
    // Every second pixel in both directions gives 160 × 120 samples. The mean per-channel
    // difference must stay under 3, and more than 9600 samples must be brighter than a channel sum
    // of 60.
    for (int y = 0; y < 240; y += 2)
        for (int x = 0; x < 320; x += 2) {
            const auto ours = shot->rgbaAt(x, int(top) + y), theirs = frame->rgbaAt(x, y);
            difference += std::abs(ours.r - theirs.r) + std::abs(ours.g - theirs.g) + std::abs(ours.b - theirs.b);
            lit += ours.r + ours.g + ours.b > 60;
        }
    EXPECT_LT(difference / (3 * 160 * 120), 3.0);
    EXPECT_GT(lit, 160 * 120 / 2);   // a picture, not black
}

TEST_F(VideoScreenTest, TheCommentButtonLaysThePanelForThisVideoOverTheScreen) {
    auto screen = open("/res/video/1/index.xml");
    screen->commentBtnclick();
    // Starts at the comment bar found by tag and climbs to the direct child of the screen's view,
    // which must be the comment panel. The panel carries the screen's data id 201 and covers the
    // full screen height.
    auto* bar = screen->view().viewWithTag(shell::CommentViewController::kCommentBarTag);
    ASSERT_TRUE(bar);
    ui::View* panel = bar;
    while (panel->superview() != &screen->view()) panel = panel->superview();
    auto* comments = dynamic_cast<shell::CommentViewController*>(panel);
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->dataId(), 201);
    EXPECT_EQ(comments->frame(), (ui::Rect{0, 0, 320, screen->view().bounds().height}));
}

TEST_F(VideoScreenTest, SearchOpensTheListAsASearchPage) {
    foundation::Value given;
    // Replaces the list screen with one that records its setup. The fixture's destructor clears
    // the router, so the replacement does not reach other tests.
    shell::ScreenRouter::shared().registerScreen(shell::screen_names::kList, [&given](const shell::ScreenSetup& setup) {
        given = setup;
        return std::make_shared<shell::BaseViewController>();
    });
    auto screen = open("/res/video/1/index.xml");
    ASSERT_TRUE(driver_->tapTag(VideoViewController::kSearchTag));
    driver_->settle();
    // The search tap builds the list with this title and isSearch set to 1, and pushes it over the
    // video screen.
    EXPECT_EQ(given["customerTitle"].string(), "搜索");
    EXPECT_EQ(given["isSearch"].intValue(), 1);
    EXPECT_NE(navigation_->topViewController(), screen.get());
}

}  // namespace
}  // namespace screens::video::testing
