/*
 * Exercises the reader controller end to end against the fixture's content server: how a page list
 * is parsed, how paging and the contents viewer move between chapters, the busy overlay, failure
 * notices, praise, the header layout chosen by type, and the comment panel. Each `ReaderTest` case
 * opens readers through `open`, waits on the web view with `waitForPage` or `waitFor`, and moves
 * the fake clock with `advance`, so transient messages can be checked both while shown and after
 * they fade. Server faults persist until `clearFaults`, so cases that set them clear them before
 * each run.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <foundation/NotificationCenter.h>

#include <screens/document/DocumentViewController.h>
#include <shell/widgets/ProgressHUD.h>

#include <net/service/CommUtils.h>

#include "ReaderTestSupport.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Compositor.h"
#include "ui/NavigationController.h"

namespace screens::reader {
namespace {

using testing::ReaderTest;

// Snapshots go to `UI_SNAPSHOT_DIR` when it is set, otherwise to gtest's temporary directory.
std::string snapshotPath(const char* name) {
    const char* dir = std::getenv("UI_SNAPSHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir().c_str()) + "/" + name;
}

// Parses page lists directly, without a reader: entries ending in `b_content.xhtml` become the
// contents page and never a reading page, and entries that do not start with "/" are dropped from
// both.
TEST(PageList, TakesPagesInOrderTheContentsPageApartAndOnlyPathsFromTheRoot) {
    struct Case {
        const char* xml;
        std::vector<std::string> pages;
        std::string contents;
        bool found;
    };
    // Fields per case: the list text, the expected reading pages in order, the expected contents
    // path, and whether a `chapters` list was recognised at all.
    const Case cases[] = {
        {"<book><xhtml><chapters id=\"0\">/b/b_content.xhtml</chapters><chapters>/b/p1.xhtml</chapters>"
         "<chapters>/b/p2.xhtml</chapters></xhtml></book>",
         {"/b/p1.xhtml", "/b/p2.xhtml"}, "/b/b_content.xhtml", true},
        {"<book><xhtml><chapters>/b/b_content.xhtml</chapters></xhtml></book>", {}, "/b/b_content.xhtml", true},
        {"<book><xhtml><chapters>/a/b_content.xhtml</chapters><chapters>/c/b_content.xhtml</chapters></xhtml></book>",
         {}, "/c/b_content.xhtml", true},
        {"<book><title>t</title></book>", {}, "", false},
        {"<book><xhtml><page>/b/p1.xhtml</page></xhtml></book>", {}, "", false},
        {"<book><xhtml><chapters><![CDATA[/b/p1.xhtml]]></chapters><chapters>/b/&#x70;2.xhtml</chapters></xhtml></book>",
         {"/b/p1.xhtml", "/b/&#x70;2.xhtml"}, "", true},   // the tokenizer keeps references as written
        // Glued to "http://host", these would send the reader to another host.
        {"<book><xhtml><chapters>.evil.net/p1.xhtml</chapters><chapters>@evil.net/p2.xhtml</chapters>"
         "<chapters>http://evil.net/b_content.xhtml</chapters><chapters>/b/p3.xhtml</chapters></xhtml></book>",
         {"/b/p3.xhtml"}, "", true},
        {"not xml at all", {}, "", false},
    };
    // `SCOPED_TRACE` tags each failure with the list text, so a failing case can be told apart
    // from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const PageList list = readPageList(c.xml);
        EXPECT_EQ(list.htmlPath, c.pages);
        EXPECT_EQ(list.documentPath, c.contents);
        EXPECT_EQ(list.found, c.found);
    }
}

TEST_F(ReaderTest, ShowsTheFirstChapterThenStepsToTheEdgesWithTheirMessages) {
    auto reader = open("/res/book/1/index.xml");
    ASSERT_TRUE(waitForPage(*reader, "/res/book/1/p1.xhtml"));
    EXPECT_EQ(reader->htmlPath(),
              (std::vector<std::string>{"/res/book/1/p1.xhtml", "/res/book/1/p2.xhtml", "/res/book/1/p3.xhtml"}));
    EXPECT_EQ(reader->documentPath(), "/res/book/1/b_content.xhtml");
    // The web view loads the server base plus the rooted path, so a path that is not rooted could
    // change where the address points.
    EXPECT_EQ(reader->web()->url()->text(), base() + "/res/book/1/p1.xhtml");
    settle();   // the chapter's picture
    driver_->settle();
    EXPECT_TRUE(shows("《唐诗三百首选读》"));
    EXPECT_EQ(shell::ProgressHUD::HUDForView(*reader->web()), nullptr);
    ASSERT_TRUE(driver_->snapshot(snapshotPath("reader-chapter-1.png")));

    // On the first page, "previous" keeps `currentPage` at 0 and only shows the edge message.
    driver_->tapText("上一页");
    EXPECT_EQ(reader->currentPage(), 0);
    EXPECT_TRUE(shows("已是第一页"));
    // Two seconds of fake time is more than the message's 1.5 s display, so it has gone by the
    // check.
    advance(2);   // shown for 1.5 s, then it fades
    EXPECT_FALSE(shows("已是第一页"));

    driver_->tapText("下一页");
    EXPECT_EQ(reader->currentPage(), 1);
    ASSERT_TRUE(waitForPage(*reader, "/res/book/1/p2.xhtml"));
    driver_->tapText("下一页");
    ASSERT_TRUE(waitForPage(*reader, "/res/book/1/p3.xhtml"));
    // A third "next" on the last of three pages keeps `currentPage` at 2, and the check below
    // shows p3 is not reloaded.
    driver_->tapText("下一页");
    EXPECT_EQ(reader->currentPage(), 2);
    EXPECT_TRUE(shows("已是最后一页"));
    settle();
    EXPECT_TRUE(reader->web()->url()->text().ends_with("p3.xhtml"));
    advance(2);

    driver_->tapText("上一页");
    EXPECT_EQ(reader->currentPage(), 1);
    ASSERT_TRUE(waitForPage(*reader, "/res/book/1/p2.xhtml"));
}

// The overlay labelled "加载中" must cover each page load, both from "next" and from a contents pick.
TEST_F(ReaderTest, EveryPageOnItsWayShowsTheBusyOverlayUntilItIsShown) {
    auto reader = open("/res/book/1/index.xml");
    ASSERT_TRUE(waitForPage(*reader, "p1.xhtml"));
    const auto busy = [&] {
        const auto hud = shell::ProgressHUD::HUDForView(*reader->web());
        return hud && hud->labelText() == "加载中";
    };
    // Animations are finished on each poll so the overlay's fade-out completes instead of keeping
    // `busy()` true.
    ASSERT_TRUE(waitFor([&] {
        ui::finishAllAnimations();
        return !busy();
    }));
    // The next chapter, and one picked in the contents: the page shown stays under the overlay
    // until the new one is laid out (a long chapter takes seconds).
    driver_->tapText("下一页");
    // Checked right after the tap, with no waiting, so the overlay is already up before the new
    // page arrives.
    EXPECT_TRUE(busy());
    ASSERT_TRUE(waitForPage(*reader, "p2.xhtml"));
    ASSERT_TRUE(waitFor([&] {
        ui::finishAllAnimations();
        return !busy();
    }));
    reader->documentClick(base() + "/res/book/1/p3.xhtml");
    EXPECT_TRUE(busy());
    ASSERT_TRUE(waitForPage(*reader, "p3.xhtml"));
    EXPECT_TRUE(waitFor([&] {
        ui::finishAllAnimations();
        return !busy();
    }));
}

// Books 2 and 3 have lists with no reading pages: the reader ends its wait, loads nothing, and
// both buttons report an edge with the page number left at 0.
TEST_F(ReaderTest, ListsWithoutReadingPagesOpenNothingAndStopWaiting) {
    for (const char* list : {"/res/book/2/index.xml", "/res/book/3/index.xml"}) {
        SCOPED_TRACE(list);
        auto reader = open(list);
        ASSERT_TRUE(waitFor([&] {
            ui::finishAllAnimations();
            return shell::ProgressHUD::HUDForView(*reader->web()) == nullptr;
        }));
        EXPECT_TRUE(reader->htmlPath().empty());
        EXPECT_FALSE(reader->web()->url());
        driver_->tapText("下一页");
        EXPECT_TRUE(shows("已是最后一页"));
        EXPECT_FALSE(reader->web()->isLoading());
        advance(2);
        driver_->tapText("上一页");
        EXPECT_TRUE(shows("已是第一页"));
        EXPECT_EQ(reader->currentPage(), 0);
        advance(2);
        // Popping without animation closes this reader before the next list opens, so `shows` sees
        // only the new one.
        navigation_->popViewControllerAnimated(false);
    }
}

// Of book 5's entries only the rooted `/res/book/1/p2.xhtml` survives, so it is both the first and
// the last page.
TEST_F(ReaderTest, PathsThatDoNotStartFromTheRootAreNeverOpened) {
    auto reader = open("/res/book/5/index.xml");
    ASSERT_TRUE(waitForPage(*reader, "/res/book/1/p2.xhtml"));
    EXPECT_EQ(reader->htmlPath(), std::vector<std::string>{"/res/book/1/p2.xhtml"});
    EXPECT_EQ(reader->web()->url()->text(), base() + "/res/book/1/p2.xhtml");
    driver_->tapText("下一页");
    EXPECT_TRUE(shows("已是最后一页"));
}

TEST_F(ReaderTest, AChapterTappedInTheContentsComesBackToTheReader) {
    auto reader = open("/res/book/1/index.xml");
    ASSERT_TRUE(waitForPage(*reader, "p1.xhtml"));
    driver_->tapText("下一页");
    ASSERT_TRUE(waitForPage(*reader, "p2.xhtml"));

    // Coordinates of the contents icon in the header, tapped by position rather than by label.
    driver_->tap({249, 44});   // the contents icon
    auto* viewer = dynamic_cast<document::DocumentViewController*>(navigation_->topViewController());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->documentPath(), base() + "/res/book/1/b_content.xhtml");
    ASSERT_TRUE(waitFor([&] { return viewer->web()->contentHeight() > 0 && !viewer->web()->isLoading(); }));
    driver_->settle();
    ASSERT_TRUE(driver_->snapshot(snapshotPath("contents.png")));

    // Down the list of chapters until a tap lands on the first one.
    std::vector<std::string> picked;
    // The contents viewer reports a pick by posting a "documentClick" notification whose user info
    // is the full page address.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "documentClick", nullptr, [&](const foundation::Notification& n) { picked.push_back(n.userInfo.string()); });
    // Steps down 4 points at a time from y = 70 and stops at the first tap that posts a pick, or
    // at y = 300.
    for (double y = 70; y < 300 && picked.empty(); y += 4) {
        driver_->tap({90, y});
        advance(0.5);   // apart, so no two taps make a double tap
    }
    // The first entry hit from the top must be chapter 1, and the reader must take that address as
    // page 0.
    ASSERT_EQ(picked, std::vector<std::string>{base() + "/res/book/1/p1.xhtml"});
    driver_->settle();
    EXPECT_EQ(navigation_->topViewController(), reader.get());
    EXPECT_EQ(reader->currentPage(), 0);
    ASSERT_TRUE(waitForPage(*reader, "p1.xhtml"));
    driver_->tapText("下一页");
    ASSERT_TRUE(waitForPage(*reader, "p2.xhtml"));
}

TEST_F(ReaderTest, AContentsAddressSelectsTheLastChapterItEndsWith) {
    auto reader = open("/res/book/1/index.xml");
    ASSERT_TRUE(waitForPage(*reader, "p1.xhtml"));
    // A chapter address from the contents sets `currentPage` to that chapter's index, here 1 for
    // p2.
    reader->documentClick(base() + "/res/book/1/p2.xhtml");
    EXPECT_EQ(reader->currentPage(), 1);
    ASSERT_TRUE(waitForPage(*reader, "p2.xhtml"));
    driver_->tapText("下一页");
    ASSERT_TRUE(waitForPage(*reader, "p3.xhtml"));
    // An address of no chapter keeps the page number and still loads.
    reader->documentClick(base() + "/res/book/1/b_content.xhtml");
    EXPECT_EQ(reader->currentPage(), 2);
    ASSERT_TRUE(waitForPage(*reader, "b_content.xhtml"));
}

// Praise goes out as service 981 once; afterwards a `zanTag<id>` user default marks the resource
// as praised on this device.
TEST_F(ReaderTest, PraiseIsSentOnceThenRememberedOnThisDevice) {
    // Opens resource 301 of type 6 with a praise count of 14.
    auto reader = open("/res/book/1/index.xml", 6, 301, 14);
    ASSERT_TRUE(waitForPage(*reader, "p1.xhtml"));
    ASSERT_TRUE(tapPraise(*reader));
    EXPECT_NE(reader->view().viewWithTag(NewsDetailViewController::kFlyingPlusOneTag), nullptr);
    // Waits for exactly one call to service 981 and checks it carried the resource id.
    ASSERT_TRUE(waitForCalls(981, 1));
    EXPECT_EQ(lastDataOf(981)["id"].intValue(), 301);
    EXPECT_TRUE(shows("点赞成功"));
    EXPECT_TRUE(shows("(15)"));
    EXPECT_EQ(net::CommUtils::userDefaults().stringForKey("zanTag301"), "a");
    EXPECT_TRUE(reader->view().viewWithTagAs<ui::Button>(NewsDetailViewController::kPraiseTag)->isSelected());
    advance(3);   // the "+1" has flown and faded
    EXPECT_EQ(reader->view().viewWithTag(NewsDetailViewController::kFlyingPlusOneTag), nullptr);

    // A second tap is answered locally with "已赞"; the call count below stays at 1.
    tapPraise(*reader);
    EXPECT_TRUE(shows("已赞"));
    settle();
    EXPECT_EQ(callsOf(981).size(), 1u);

    // Opened again, the resource starts praised and one above the opener's count.
    advance(2);
    // The reopened reader gets the same opener count of 14 yet shows 15, because the stored mark
    // adds one.
    auto again = open("/res/book/1/index.xml", 6, 301, 14);
    EXPECT_TRUE(again->view().viewWithTagAs<ui::Button>(NewsDetailViewController::kPraiseTag)->isSelected());
    EXPECT_TRUE(shows("(15)"));
    ASSERT_TRUE(waitForPage(*again, "p1.xhtml"));
}

TEST_F(ReaderTest, ARefusedPraiseChangesNeitherTheCountNorTheMark) {
    // With id 999999 the praise call is still made, but the count stays at 3 and no mark is
    // stored.
    auto reader = open("/res/book/1/index.xml", 7, 999999, 3);   // the server knows no such resource
    ASSERT_TRUE(waitForPage(*reader, "p1.xhtml"));
    tapPraise(*reader);
    ASSERT_TRUE(waitForCalls(981, 1));
    EXPECT_TRUE(shows("(3)"));
    EXPECT_FALSE(shows("点赞成功"));
    EXPECT_TRUE(net::CommUtils::userDefaults().objectForKey("zanTag999999").isNull());
}

// The type decides whether the contents button and the praise count are laid out in the header.
TEST_F(ReaderTest, TheTypeChoosesTheHeaderGroup) {
    struct Case {
        int type;
        bool contents;
        double praiseCountX;   // none: -1
    };
    // Count x positions as traced: type 10 puts "(14)" at 320 − 130 = 190, types 6, 7 and 11 at
    // 320 − 170 = 150, and types 1 and 2 show no count.
    const Case cases[] = {{10, false, 320 - 130}, {6, true, 320 - 170}, {7, true, 320 - 170}, {11, true, 320 - 170},
                          {1, true, -1}, {2, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto reader = open("/res/book/1/index.xml", c.type);
        // The contents button is recognised only as a button with the frame {240, 35, 19, 19}.
        const bool contents = driver_->find([](const ui::View& v) {
            return dynamic_cast<const ui::Button*>(&v) && v.frame() == ui::Rect{240, 35, 19, 19};
        }) != nullptr;
        EXPECT_EQ(contents, c.contents);
        const ui::View* count = driver_->findByText("(14)");
        // "(14)" is the default praise count `open` passes when only a type is given.
        EXPECT_EQ(count ? count->frame().x : -1, c.praiseCountX);
        ASSERT_TRUE(waitForPage(*reader, "p1.xhtml"));
        // Waiting for the page before popping lets each reader finish loading before the next case
        // opens.
        navigation_->popViewControllerAnimated(false);
    }
}

// A page list or a page that could not be had is a failure: the notice, never a blank page
// reported as the last one.
TEST_F(ReaderTest, AFailedPageListShowsTheFailureNoticeAndAClosedReaderHearsNothing) {
    struct Case {
        const char* what;
        const char* list;
        content_server::Fault fault;
    };
    const Case cases[] = {{"no answer", "/res/book/1/index.xml", {.drop = true}},
                          {"server error", "/res/book/1/index.xml", {.httpStatus = 500}},
                          {"missing list", "/res/book/9/missing.xml", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults persist on the server, so each case clears the previous one before setting its
        // own.
        server_->clearFaults();
        server_->setFault(c.list, c.fault);
        auto failed = open(c.list);
        ASSERT_TRUE(waitFor([&] { return shows("对不起网络读写错误"); }));
        advance(2);
        EXPECT_EQ(shell::ProgressHUD::HUDForView(*failed->web()), nullptr);
        // After a failed list, both buttons repeat the failure notice and neither edge message
        // appears.
        for (const char* button : {"下一页", "上一页"}) {
            driver_->tapText(button);
            EXPECT_TRUE(shows("对不起网络读写错误")) << button;
            EXPECT_FALSE(shows("已是最后一页") || shows("已是第一页")) << button;
            advance(2);
        }
        navigation_->popViewControllerAnimated(false);
    }

    server_->clearFaults();
    // Now the list loads but chapter 1 answers 404.
    server_->setFault("/res/book/1/p1.xhtml", {.httpStatus = 404});
    auto reader = open("/res/book/1/index.xml");
    ASSERT_TRUE(waitFor([&] { return shows("对不起网络读写错误"); }));
    // The failed page leaves the web view with no address instead of showing the server's error
    // body.
    EXPECT_FALSE(reader->web()->url());   // not the server's error page
    advance(2);
    // The list was read, so paging still works and "next" opens chapter 2 despite chapter 1
    // failing.
    driver_->tapText("下一页");   // the list is there: the next page opens
    ASSERT_TRUE(waitForPage(*reader, "p2.xhtml"));

    // Delays the list's reply by 300 ms so the reader below is closed while its request is still
    // pending.
    server_->setFault("/res/book/1/index.xml", {.delayMs = 300});
    std::weak_ptr<NewsDetailViewController> closed = open("/res/book/1/index.xml");
    navigation_->popViewControllerAnimated(false);
    // Drops the test's own reference to the earlier reader before the weak pointer is checked.
    reader.reset();
    driver_->settle();
    // The pending request must not keep the closed reader alive.
    EXPECT_TRUE(closed.expired());
    settle();
    // A condition that is never true simply lets 0.5 s pass for the delayed reply to arrive with
    // no reader to receive it.
    waitFor([] { return false; }, 0.5);   // the delayed reply comes for nobody
}

TEST_F(ReaderTest, CommentsOpenOverTheReaderAndItsLoginPromptPresentsTheLoginScreen) {
    shell::ScreenRouter::shared().registerScreen(shell::screen_names::kLogin, [](const shell::ScreenSetup&) {
        auto login = std::make_shared<shell::BaseViewController>();
        login->setTitle("登录");
        return login;
    });
    auto reader = open("/res/book/1/index.xml", 6, 301);
    ASSERT_TRUE(waitForPage(*reader, "p1.xhtml"));
    // The comment icon is tapped at its centre: x = 320 − 120 + 9 = 209, y = 32 + 9 = 41.
    driver_->tap({320 - 120 + 9, 32 + 9});   // the comment icon
    ASSERT_TRUE(waitForCalls(953, 1));
    EXPECT_EQ(lastDataOf(953)["id"].intValue(), 301);
    driver_->settle();
    // Nobody is logged in: the panel asks, and its "确定" has the reader present the login screen.
    ASSERT_TRUE(driver_->tapAlertButton("确定"));
    driver_->settle();
    auto* presented = dynamic_cast<ui::NavigationController*>(reader->presentedViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_EQ(presented->topViewController()->title(), "登录");
}

}  // namespace
}  // namespace screens::reader
