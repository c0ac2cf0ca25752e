/*
 * Tests of the web view, each built on a fresh WebScreen: a window with one full-screen web view,
 * a TableLoader serving pages from a table, and a Recorder hearing the delegate. A test adds
 * pages, loads one, runs the loop, then checks the delegate's events, the URLs the loader was
 * asked for, the content height or the pixels of a snapshot. The Recorder's events and the
 * loader's requested list are the state the tests share, and open() clears both once a page has
 * settled. The last two tests call the line splitters splitWords and splitRuns directly, with no
 * view.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "SnapshotProbes.h"
#include "UiTestSupport.h"
#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "ui/Context.h"
#include "ui/Driver.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "web/layout/WordBreaks.h"

namespace ui {
namespace {

using testing::kBook;
using testing::page;
using testing::pngOf;
using testing::TableLoader;

// Everything the delegate heard, in order.
struct Recorder final : WebViewDelegate {
    // Each entry is "link <url>" for a tapped link, "load <url>" for any other navigation the
    // delegate is asked about, or "start", "finish" or "fail <code>".
    std::vector<std::string> events;
    // What shouldStartLoadWithRequest answers; a test sets it false to decline every navigation
    // that follows.
    bool allow = true;
    bool shouldStartLoadWithRequest(WebView&, const foundation::Url& url, WebViewNavigationType type) override {
        events.push_back((type == WebViewNavigationType::LinkClicked ? "link " : "load ") + url.text());
        return allow;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
    void didFailLoadWithError(WebView&, const WebError& error) override {
        events.push_back("fail " + std::to_string(error.code));
    }
};

// A window showing one full-screen web view, its delegate recording.
struct WebScreen : testing::WebWindow {
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    // Set in the constructor, so the recorder hears every load, including the first.
    WebScreen() { web->setDelegate(recorder); }

    // Loads a page from the table and lets it (and its images) arrive and be laid out.
    void open(const std::string& url) {
        // The address must parse, as the optional is dereferenced; settle's result is not checked,
        // so a page that never settles shows up only in later expectations.
        web->loadRequest(*foundation::Url::parse(url));
        testing::settle(*web, time.loop());
        // Cleared so expectations after open() see only what the test did next, not the page's own
        // load or its image fetches.
        recorder->events.clear();
        loader->requested.clear();
    }
    // Runs the loop until `done` holds.
    bool waitFor(const std::function<bool()>& done) {
        // True only if `done` held before testkit::seconds() of real time ran out.
        return foundation::testsupport::runInRealTime(time.loop(), done, testkit::seconds());
    }
};

TEST(WebView, DrawsAHeadingChineseParagraphsWrappedAndAnImageThatArrivesLater) {
    WebScreen s;
    const std::string paragraph = "学而时习之，不亦说乎？有朋自远方来，不亦乐乎？人不知而不愠，不亦君子乎？"
                                  "曾子曰：吾日三省吾身：为人谋而不忠乎？与朋友交而不信乎？传不习乎？";
    s.loader->add(kBook + "p1.xhtml",
                  page("<h2>第一章 学而</h2><p>" + paragraph + "</p><img style=\"display:block\" src=\"img/red.png\"/><p>完</p>"));
    s.loader->add(kBook + "short.xhtml", page("<h2>第一章 学而</h2><p>学</p><img style=\"display:block\" src=\"img/red.png\"/><p>完</p>"));
    s.loader->add(kBook + "img/red.png", pngOf(Color::redColor(), {120, 60}));

    // The same page with a one-character paragraph gives the height that the long paragraph is
    // measured against.
    s.web->loadRequest(*foundation::Url::parse(kBook + "short.xhtml"));
    testing::settle(*s.web, s.time.loop());
    const double shortHeight = s.web->contentHeight();

    s.recorder->events.clear();
    // The image is held, so its fetch waits until release() and the page can be measured without
    // it.
    s.loader->hold(kBook + "img/red.png");
    s.web->loadRequest(*foundation::Url::parse(kBook + "p1.xhtml"));
    // Asking the delegate and the start are heard during loadRequest itself, before the loop runs.
    EXPECT_EQ(s.recorder->events, (std::vector<std::string>{"load " + kBook + "p1.xhtml", "start"}));
    // The page comes and is laid out, then asks for its image.
    ASSERT_TRUE(s.waitFor([&] { return !s.web->isLoading(); }));
    EXPECT_EQ(s.recorder->events.back(), "finish");
    // The last fetch is the image, asked for once the page was laid out, and it is still held.
    EXPECT_EQ(s.loader->requested.back(), kBook + "img/red.png");
    const double withoutImage = s.web->contentHeight();
    s.loader->release(kBook + "img/red.png");   // the image comes: the next frame makes room for it
    testing::settle(*s.web, s.time.loop());
    // The image is 60 points tall, so the content grows by 60, give or take two points.
    EXPECT_NEAR(s.web->contentHeight() - withoutImage, 60, 2);
    // Sixty-odd characters take four lines of the 304-point column, not one.
    EXPECT_GE(s.web->contentHeight() - shortHeight, 3 * 16);

    // At the frame's scale, whatever scale the tiles were drawn at for the frames before.
    const ImagePtr shot = testing::drawnSnapshot(*s.window, *s.web, s.time.loop(), 2);
    ASSERT_TRUE(shot);
    ASSERT_TRUE(shot->writePng(testing::snapshotPath("web-page.png")));
    EXPECT_TRUE(testing::hasInk(*shot, {8, 20, 150, 30}));    // the heading
    EXPECT_TRUE(testing::hasInk(*shot, {8, 60, 300, 80}));    // the paragraph's lines
    bool red = false;
    for (double y = 100; y < 300 && !red; y += 2) {
        // The shot is at scale 2, so point (40, y) is pixel (80, 2y); the scan walks y from 100 to
        // 300 in steps of two points.
        const Image::Rgba p = shot->rgbaAt(2 * 40, int(2 * y));
        // Nearly pure red, to tell the image's pixels from text and background.
        red = p.r > 240 && p.g < 20 && p.b < 20;
    }
    EXPECT_TRUE(red);
}

TEST(WebView, LinksAskTheDelegateAndOnlyWebAddressesAreFollowed) {
    struct Case {
        const char* href;
        // Anything but an http or https address is dropped before the delegate is asked, and
        // nothing is fetched.
        const char* asked;   // what the delegate hears; null: refused without asking
    };
    const Case cases[] = {
        {"p2.xhtml", "http://res.test/book/p2.xhtml"},
        {"/res/other.xhtml#top", "http://res.test/res/other.xhtml#top"},
        {"https://elsewhere.test/a b.html", "https://elsewhere.test/a%20b.html"},
        {"javascript:alert(1)", nullptr},
        {"JavaScript:void(0)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"mailto:someone@res.test", nullptr},
        {"data:text/html,<b>x</b>", nullptr},
        {"http://[bad", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        // A new screen for each case, so events and fetches from one case never reach the next.
        WebScreen s;
        // A link inside a line of text, tapped on its words.
        s.loader->add(kBook + "p1.xhtml", page(std::string("<p style=\"margin:0;font-size:40px\">见<a href=\"") +
                                               c.href + "\">链接文字</a>。</p>"));
        s.open(kBook + "p1.xhtml");
        // At 40 pixels a character, the point (120, 30) lands on the link's words, past the single
        // character before them on the first line.
        s.driver.tap({120, 30});
        s.time.runUntilIdle();
        if (!c.asked) {
            EXPECT_TRUE(s.recorder->events.empty());
            EXPECT_TRUE(s.loader->requested.empty());
            continue;
        }
        ASSERT_FALSE(s.recorder->events.empty());
        EXPECT_EQ(s.recorder->events[0], std::string("link ") + c.asked);
        // The delegate allows by default, so the resolved address is fetched exactly once; the
        // space in the third case arrives as %20.
        EXPECT_EQ(s.loader->requested, std::vector<std::string>{c.asked});
    }
}

TEST(WebView, ADeclinedLinkKeepsThePageAndTapsHitTheScrolledPage) {
    WebScreen s;
    // The link starts 1000 points down the page and is 100 tall.
    s.loader->add(kBook + "long.xhtml", page("<div style=\"height:1000px\">开头</div>"
                                             "<a style=\"display:block;height:100px\" href=\"far.xhtml\">远处</a>"
                                             "<div style=\"height:1000px\"></div>"));
    s.open(kBook + "long.xhtml");
    EXPECT_GT(s.web->contentHeight(), 2000);
    s.web->scrollView().setContentOffset({0, 980});
    s.recorder->allow = false;
    // With the content offset at 980, view y 60 is page y 1040, inside the 1000 to 1100 band of
    // the link.
    s.driver.tap({100, 60});   // page y 1040: inside the link
    s.time.runUntilIdle();
    EXPECT_EQ(s.recorder->events, std::vector<std::string>{"link " + kBook + "far.xhtml"});
    EXPECT_TRUE(s.loader->requested.empty());
    // Declining keeps the page: the delegate was asked, but nothing was fetched and the address is
    // unchanged.
    EXPECT_EQ(s.web->url()->text(), kBook + "long.xhtml");

    // Dragging scrolls the page back up.
    s.driver.drag({160, 200}, {160, 500});
    s.driver.settle();
    EXPECT_LT(s.web->scrollView().contentOffset().y, 980);
}

TEST(WebView, ScriptsEventAttributesFramesAndOtherSchemesRunAndFetchNothing) {
    WebScreen s;
    // The same visible content without scripts, frames, objects or a file image, so equal heights
    // mean those take no room.
    const std::string plain = "<p style=\"height:100px\">点我</p><img width=\"0\" height=\"0\"/><p>正文</p>";
    s.loader->add(kBook + "plain.xhtml", page(plain));
    s.loader->add(kBook + "scripted.xhtml",
                  page("<script src=\"http://res.test/evil.js\"></script>"
                       "<script>document.write('<h1>被脚本改写</h1>'); location.href='http://evil.test/';</script>"
                       "<p style=\"height:100px\" onclick=\"location.href='http://evil.test/'\">点我</p>"
                       "<iframe src=\"http://res.test/frame.html\"></iframe>"
                       "<object data=\"http://res.test/plugin.swf\"></object>"
                       "<img src=\"file:///etc/hosts\" width=\"0\" height=\"0\"/>"
                       "<p>正文</p>"));
    s.open(kBook + "plain.xhtml");
    const double plainHeight = s.web->contentHeight();

    s.web->loadRequest(*foundation::Url::parse(kBook + "scripted.xhtml"));
    testing::settle(*s.web, s.time.loop());
    // Only the page itself is fetched: the script source, frame, object and file image are never
    // asked for.
    EXPECT_EQ(s.loader->requested, std::vector<std::string>{kBook + "scripted.xhtml"});
    // The script's text is not shown and the frame takes no room.
    EXPECT_EQ(s.web->contentHeight(), plainHeight);

    s.recorder->events.clear();
    // Lands on the paragraph with the onclick attribute, 100 points tall at the top of the page.
    s.driver.tap({100, 50});
    s.time.runUntilIdle();
    EXPECT_TRUE(s.recorder->events.empty());
    EXPECT_EQ(s.web->url()->text(), kBook + "scripted.xhtml");
}

TEST(WebView, RequestsForOtherSchemesFailWithoutAskingOrFetching) {
    WebScreen s;
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://res.test/a.xhtml"}) {
        SCOPED_TRACE(address);
        s.recorder->events.clear();
        s.web->loadRequest(*foundation::Url::parse(address));
        s.time.runUntilIdle();
        // Each address fails with code -1002 at once, with no "load" or "start" before it.
        EXPECT_EQ(s.recorder->events, std::vector<std::string>{"fail -1002"});
    }
    EXPECT_TRUE(s.loader->requested.empty());
}

TEST(WebView, AFailedLoadKeepsThePageShown) {
    WebScreen s;
    s.loader->add(kBook + "p1.xhtml", page("<h2>第一章</h2><p>正文</p>"));
    s.open(kBook + "p1.xhtml");
    const double height = s.web->contentHeight();
    // missing.xhtml is not in the table, so the loader posts a completion with no response and the
    // error "no such page".
    s.web->loadRequest(*foundation::Url::parse(kBook + "missing.xhtml"));
    s.time.runUntilIdle();
    // The delegate hears the navigation and the start, then the failure with code -1100.
    EXPECT_EQ(s.recorder->events,
              (std::vector<std::string>{"load " + kBook + "missing.xhtml", "start", "fail -1100"}));
    // The failed load leaves the previous page's address, height and loading state as they were.
    EXPECT_EQ(s.web->url()->text(), kBook + "p1.xhtml");
    EXPECT_EQ(s.web->contentHeight(), height);
    EXPECT_FALSE(s.web->isLoading());
}

TEST(WebView, AStoppedOrClosedViewHearsNothingMore) {
    WebScreen s;
    s.loader->add(kBook + "p1.xhtml", page("<p>正文</p><img src=\"img/red.png\"/>"));
    s.loader->add(kBook + "img/red.png", pngOf(Color::redColor(), {10, 10}));
    s.web->loadRequest(*foundation::Url::parse(kBook + "p1.xhtml"));
    EXPECT_TRUE(s.web->isLoading());
    // Stopped before the loop has run, so the posted completion arrives after the stop.
    s.web->stopLoading();
    s.time.runUntilIdle();
    EXPECT_EQ(s.recorder->events.back(), "start");
    // No page was ever laid out, so the content height stays at zero.
    EXPECT_EQ(s.web->contentHeight(), 0);

    // A view closed while its page and then its images are on the way.
    s.web->loadRequest(*foundation::Url::parse(kBook + "p1.xhtml"));
    s.web->removeFromSuperview();
    // Drops the screen's reference; the recorder outlives the view, so any later finish or failure
    // would show in its events.
    s.web.reset();
    s.time.runUntilIdle();
    EXPECT_EQ(s.recorder->events.back(), "start");
}

TEST(WebView, ImagesOfAClosedViewArriveForNobody) {
    WebScreen t;
    t.loader->add(kBook + "p1.xhtml", page("<p>正文</p><img src=\"img/red.png\"/>"));
    t.loader->add(kBook + "img/red.png", pngOf(Color::redColor(), {10, 10}));
    t.web->loadRequest(*foundation::Url::parse(kBook + "p1.xhtml"));
    // The page is shown and asks for its image.
    ASSERT_TRUE(foundation::testsupport::runInRealTime(t.time.loop(), [&] { return t.loader->requested.size() == 2; }, testkit::seconds()));
    t.web->removeFromSuperview();
    t.web.reset();
    t.time.runUntilIdle();   // the image arrives for nobody
    EXPECT_EQ(t.loader->requested.back(), kBook + "img/red.png");
}

TEST(WebView, APageGivenAsTextResolvesAgainstItsBase) {
    WebScreen s;
    s.loader->add(kBook + "img/red.png", pngOf(Color::redColor(), {50, 40}));
    s.web->loadHTMLString(page("<img src=\"img/red.png\"/><a style=\"display:block;height:50px\" href=\"p2.xhtml\">下</a>"),
                          foundation::Url::parse(kBook + "index.html"));
    // Text given directly skips asking the delegate: only the start is heard, and the page itself
    // is never fetched.
    EXPECT_EQ(s.recorder->events, (std::vector<std::string>{"start"}));
    testing::settle(*s.web, s.time.loop());
    EXPECT_EQ(s.recorder->events, (std::vector<std::string>{"start", "finish"}));
    // The image's relative address resolves against the given base, index.html in the book folder.
    EXPECT_EQ(s.loader->requested, std::vector<std::string>{kBook + "img/red.png"});
    // A page without a base fetches nothing relative and follows nothing relative.
    s.loader->requested.clear();
    // With no base, the relative image address resolves to nothing and is not fetched.
    s.web->loadHTMLString(page("<img src=\"img/red.png\"/>"), std::nullopt);
    testing::settle(*s.web, s.time.loop());
    EXPECT_TRUE(s.loader->requested.empty());
}

TEST(WebView, ChineseLinesBreakBetweenCharactersButNotBeforeClosingPunctuation) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;   // words, with spaces as " "
    };
    const Case cases[] = {
        {"床前明月光", {"床", "前", "明", "月", "光"}},
        {"明月光，疑是", {"明", "月", "光，", "疑", "是"}},
        {"（第一章）完", {"（第", "一", "章）", "完"}},
        {"《论语》。", {"《论", "语》。"}},
        {"hello world", {"hello", " ", "world"}},
        {"第3章ABC读", {"第", "3", "章", "ABC", "读"}},
        {"abc，中", {"abc，", "中"}},
        {"a\xff\xfe b", {"a\xff\xfe", " ", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> pieces;
        web::splitWords(
            c.text, [&](std::string_view w) { pieces.emplace_back(w); },
            [&](std::string_view sp) { pieces.emplace_back(sp); });
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(WebView, APlainPagesTextComesInRunsOfWholeWords) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;   // runs, with other white space apart
    };
    const Case cases[] = {
        {"aa bb cc dd", {"aa bb", " ", "cc dd"}},             // five columns a run
        {"aa  bb", {"aa", " ", " ", "bb"}},                    // a second space stays apart
        {"aa\nbb cc", {"aa", "\n", "bb cc"}},                 // and a line break
        {"床前明月光", {"床前", "明月", "光"}},                 // two columns a character
        {"abcdefgh ij", {"abcdefgh", " ", "ij"}},              // a longer word stays whole
        {" aa bb ", {" ", "aa bb", " "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> pieces;
        // Runs are cut at five columns: a Latin letter or a space takes one and a Chinese
        // character two, so "aa bb" fills five, while "床前" takes four and adding 明 would make six.
        web::splitRuns(
            c.text, 5, [&](std::string_view w) { pieces.emplace_back(w); },
            [&](std::string_view sp) { pieces.emplace_back(sp); });
        EXPECT_EQ(pieces, c.pieces);
    }
}

}  // namespace
}  // namespace ui
