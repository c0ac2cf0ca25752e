/*
 * Tests the contents viewer in two ways. isChapterOf is checked against a table of near-miss
 * addresses. A screen fixture sets a local server as the resource server, then checks that the
 * page loads under its header, that only chapter links are handed back and pop the viewer, that
 * error statuses show the failure notice, and that the back button pops.
 */
#include <gtest/gtest.h>

#include <foundation/NotificationCenter.h>

#include <screens/document/DocumentViewController.h>
#include <shell/AppSettings.h>
#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/testsupport/ScreenTest.h>

#include "ui/NavigationController.h"

namespace screens::document {
namespace {

TEST(DocumentViewController, ChapterLinksAreThoseUnderTheResourceServerItself) {
    const std::string base = "http://res.example.com";
    struct Case {
        const char* address;
        bool chapter;
    };
    // Each false case differs from the base in one way (longer host, user-info form, port, no
    // path, scheme or letter case); only addresses that begin with the base plus "/" pass.
    const Case cases[] = {
        {"http://res.example.com/res/book/1/p1.xhtml", true},
        {"http://res.example.com/", true},
        {"http://res.example.com.evil.net/res/book/1/p1.xhtml", false},
        {"http://res.example.com@evil.net/p1.xhtml", false},
        {"http://res.example.com:8080/res/book/1/p1.xhtml", false},
        {"http://res.example.com", false},
        {"https://res.example.com/res/book/1/p1.xhtml", false},
        {"HTTP://RES.EXAMPLE.COM/res/book/1/p1.xhtml", false},
        {"http://example.org/outside.html", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(DocumentViewController::isChapterOf(c.address, base), c.chapter);
    }
}

class DocumentViewerTest : public shell::testsupport::ScreenTest {
protected:
    DocumentViewerTest() {
        shell::addImageResources();
        // The resource server is set before the viewer exists, and shouldStartLoadWithRequest
        // reads it from AppSettings on every call.
        shell::AppSettings settings = shell::AppSettings::current();
        settings.resourceServerUrl = base();
        shell::AppSettings::setCurrent(settings);
        show(std::make_shared<shell::BaseViewController>());
        viewer_ = std::make_shared<DocumentViewController>();
        viewer_->setDocumentPath(contents());
        navigation_->pushViewController(viewer_, false);
        driver_->settle();
        // Every test starts with the page shown, so no request is in flight at its end.
        EXPECT_TRUE(waitFor([&] { return viewer_->web()->contentHeight() > 0 && !viewer_->web()->isLoading(); }));
    }
    std::string base() const {
        std::string url = server_->baseUrl();
        // Drops the last character of the server's base URL so that the base has no trailing "/",
        // as isChapterOf expects.
        url.pop_back();
        return url;
    }
    std::string contents() const { return base() + "/res/book/1/b_content.xhtml"; }

    // Asks the viewer about a link tapped in its page; what was posted goes to `posted`.
    bool follows(const std::string& address) {
        // The viewer is passed as the sender, so only notifications this viewer posts are
        // collected.
        auto token = foundation::NotificationCenter::defaultCenter().addObserver(
            "documentClick", viewer_.get(), [this](const foundation::Notification& n) { posted.push_back(n.userInfo.string()); });
        // Calls the delegate method directly, as a tapped link would, instead of tapping inside
        // the page.
        return viewer_->shouldStartLoadWithRequest(*viewer_->web(), *foundation::Url::parse(address),
                                                   ui::WebViewNavigationType::LinkClicked);
    }

    std::shared_ptr<DocumentViewController> viewer_;
    std::vector<std::string> posted;
};

TEST_F(DocumentViewerTest, ShowsTheContentsPageUnderItsHeader) {
    EXPECT_EQ(viewer_->web()->url()->text(), contents());
    const ui::View* title = driver_->findByText("目录");
    ASSERT_NE(title, nullptr);
    // The back area reaches under the title's words; beyond it the title takes no taps.
    driver_->tap(title->convertPointTo({title->bounds().width - 20, title->bounds().height / 2}, nullptr));
    EXPECT_EQ(navigation_->topViewController(), viewer_.get());
}

TEST_F(DocumentViewerTest, OtherServersAndTheContentsPageStayInTheViewer) {
    EXPECT_TRUE(follows("http://example.org/outside.html"));
    // The contents address lies under the resource server, but it matches the document path, so it
    // loads in place and posts nothing.
    EXPECT_TRUE(follows(contents()));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(navigation_->topViewController(), viewer_.get());
}

TEST_F(DocumentViewerTest, AChapterLinkGoesBackToTheReaderOnce) {
    const std::string chapter = base() + "/res/book/1/p2.xhtml";
    // A false result keeps the web view from loading the chapter; the address must be posted
    // exactly once.
    EXPECT_FALSE(follows(chapter));
    EXPECT_EQ(posted, std::vector<std::string>{chapter});
    // Lets the animated pop finish before the top controller is read.
    driver_->settle();
    EXPECT_NE(navigation_->topViewController(), viewer_.get());
}

// An error page is not the contents: the viewer shows the failure notice and no page.
TEST_F(DocumentViewerTest, AContentsPageAnsweredWithAnErrorIsAFailure) {
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        // A fresh viewer is pushed for each status, and the server answers its contents path with
        // that status.
        server_->setFault("/res/book/1/b_content.xhtml", {.httpStatus = status});
        auto viewer = std::make_shared<DocumentViewController>();
        viewer->setDocumentPath(contents());
        navigation_->pushViewController(viewer, false);
        ASSERT_TRUE(waitFor([&] { return !viewer->web()->isLoading(); }));
        EXPECT_TRUE(driver_->findByText("对不起网络读写错误"));
        EXPECT_EQ(viewer->web()->contentHeight(), 0);
        EXPECT_FALSE(viewer->web()->url());
        navigation_->popViewControllerAnimated(false);
        advance(2);
    }
}

TEST_F(DocumentViewerTest, TheBackButtonPops) {
    // The point {20, 40} lies inside the clear button at the header's left, so the tap pops.
    driver_->tap({20, 40});
    driver_->settle();
    EXPECT_NE(navigation_->topViewController(), viewer_.get());
}

}  // namespace
}  // namespace screens::document
