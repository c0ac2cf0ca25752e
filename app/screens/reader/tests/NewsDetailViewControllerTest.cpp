#include <gtest/gtest.h>

#include <cstdlib>

#include <foundation/NotificationCenter.h>

#include <screens/document/DocumentViewController.h>
#include <shell/widgets/ProgressHUD.h>

#include "ReaderTestSupport.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Compositor.h"
#include "ui/NavigationController.h"

namespace screens::reader {
namespace {

using testing::ReaderTest;

std::string snapshotPath(const char* name) {
    const char* dir = std::getenv("UI_SNAPSHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir().c_str()) + "/" + name;
}

TEST(PageList, TakesPagesInOrderTheContentsPageApartAndOnlyPathsFromTheRoot) {
    struct Case {
        const char* xml;
        std::vector<std::string> pages;
        std::string contents;
        bool found;
    };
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
    EXPECT_EQ(reader->web()->url()->text(), base() + "/res/book/1/p1.xhtml");
    settle();   // the chapter's picture
    driver_->settle();
    EXPECT_TRUE(shows("《唐诗三百首选读》"));
    EXPECT_EQ(shell::ProgressHUD::HUDForView(*reader->web()), nullptr);
    ASSERT_TRUE(driver_->snapshot(snapshotPath("reader-chapter-1.png")));

    driver_->tapText("上一页");
    EXPECT_EQ(reader->currentPage(), 0);
    EXPECT_TRUE(shows("已是第一页"));
    advance(2);   // shown for 1.5 s, then it fades
    EXPECT_FALSE(shows("已是第一页"));

    driver_->tapText("下一页");
    EXPECT_EQ(reader->currentPage(), 1);
    ASSERT_TRUE(waitForPage(*reader, "/res/book/1/p2.xhtml"));
    driver_->tapText("下一页");
    ASSERT_TRUE(waitForPage(*reader, "/res/book/1/p3.xhtml"));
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

TEST_F(ReaderTest, ListsWithoutReadingPagesOpenNothingAndStopWaiting) {
    for (const char* list : {"/res/book/2/index.xml", "/res/book/3/index.xml", "/res/book/9/missing.xml"}) {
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
        navigation_->popViewControllerAnimated(false);
    }
}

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

    driver_->tap({249, 44});   // the contents icon
    auto* viewer = dynamic_cast<document::DocumentViewController*>(navigation_->topViewController());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->documentPath(), base() + "/res/book/1/b_content.xhtml");
    ASSERT_TRUE(waitFor([&] { return viewer->web()->contentHeight() > 0 && !viewer->web()->isLoading(); }));
    driver_->settle();
    ASSERT_TRUE(driver_->snapshot(snapshotPath("contents.png")));

    // Down the list of chapters until a tap lands on the first one.
    std::vector<std::string> picked;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "documentClick", nullptr, [&](const foundation::Notification& n) { picked.push_back(n.userInfo.string()); });
    for (double y = 70; y < 300 && picked.empty(); y += 4) {
        driver_->tap({90, y});
        advance(0.5);   // apart, so no two taps make a double tap
    }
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
    foundation::NotificationCenter::defaultCenter().post("documentClick", nullptr, base() + "/res/book/1/p2.xhtml");
    EXPECT_EQ(reader->currentPage(), 1);
    ASSERT_TRUE(waitForPage(*reader, "p2.xhtml"));
    driver_->tapText("下一页");
    ASSERT_TRUE(waitForPage(*reader, "p3.xhtml"));
    // An address of no chapter keeps the page number and still loads.
    foundation::NotificationCenter::defaultCenter().post("documentClick", nullptr, base() + "/res/book/1/b_content.xhtml");
    EXPECT_EQ(reader->currentPage(), 2);
    ASSERT_TRUE(waitForPage(*reader, "b_content.xhtml"));
}

}  // namespace
}  // namespace screens::reader
