// What a page may cost, both halves in one place: an ordinary page of any length a reader meets is
// laid out whole, as it is (its later pictures come, its links are links, its lines break where
// they would), and a page made to cost without end never holds the main thread: it is laid out
// in the web view's layout process, and one that runs out of its time there (a time that grows
// with the page's length) is shown as plain lines of its text, as is one whose process stops
// answering. A page closed or replaced while it is being laid out leaves no process burning on,
// and the main thread never waits for the process to end; the process kept for the next page
// holds no page.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "ChildProcesses.h"
#include "UiTestSupport.h"
#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "ui/WebView.h"
#include "web/LayoutProcess.h"

namespace ui {
namespace {

using testing::kBook;
using testing::nested;
using testing::page;
using testing::repeated;

// The main thread's processor time, in milliseconds.
double mainThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The main thread's time in its own code, in milliseconds: what a step's work costs. The kernel's
// part of the thread's time is left out: on a loaded machine it takes in stalls that no page
// makes and that fall on any step (fresh memory got by reclaiming, faults), which drew a step of
// 80 small tables (under 50 ms at rest) out to 835 ms three showings in a row. The kernel splits a
// thread's time between user and system by the ticks that fell in each, so a step's user time may
// be a tick off; a step that works long is long in it.
double mainThreadUserMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
}

// No step of the main loop takes longer, whatever the page, on a machine at rest; on a loaded one
// no longer than this many times the longest step of a short ordinary page shown then.
constexpr double kMostStepMilliseconds = 100;
constexpr double kMostStepsOfAnOrdinaryPage = 4;
// How many times a page whose steps were long is shown before they count against it.
constexpr int kShowings = 3;

// True once the process is gone and reaped: no zombie of it is left either.
bool isGone(pid_t pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0; }

// What a process holds in memory, in kilobytes.
long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The times the main thread went to sleep, waiting on something.
long mainThreadSleeps() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The web view's layout program, as the system names its processes.
constexpr const char* kLayoutProgram = "miravel-web-layout";

// Runs the loop until one of this program's layout processes spends processor time (the ones kept
// for a next page wait idle, whichever test left them): the one laying out the page given.
pid_t layoutProcessAtWork(foundation::RunLoop& loop) {
    std::map<pid_t, double> first;
    pid_t working = 0;
    foundation::testsupport::runInRealTime(loop, [&] {
        for (pid_t pid : testing::childProcesses(kLayoutProgram)) {
            const double spent = testing::processorSeconds(pid);
            const auto [seen, added] = first.emplace(pid, spent);
            if (!added && spent - seen->second > 0.05) working = pid;
        }
        return working != 0;
    }, testkit::seconds());
    return working;
}

// A page that takes longer to lay out the deeper it nests: 40 deep, it takes days.
std::string endlessPage() { return page(nested("<div style=\"display:table-row\">x", "</div>", 40) + "底"); }

struct WebDelegate final : WebViewDelegate {
    std::vector<std::string> links;
    bool shouldStartLoadWithRequest(WebView&, const foundation::Url& url, WebViewNavigationType type) override {
        if (type == WebViewNavigationType::LinkClicked) links.push_back(url.text());
        return false;
    }
};

// A full-screen web view whose delegate notes the links tapped.
struct CostScreen : testing::WebWindow {
    std::shared_ptr<WebDelegate> delegate = std::make_shared<WebDelegate>();
    double longestStep = 0;   // of the main thread's user time, in milliseconds

    CostScreen() { web->setDelegate(delegate); }

    // Shows `html` with its pictures; its load, each turn of the loop and the view's layout with
    // it, each a step whose time on the main thread is measured.
    void show(const std::string& html) {
        double last = mainThreadUserMilliseconds();
        web->loadHTMLString(html, foundation::Url::parse(kBook + "p.xhtml"));
        longestStep = 0;
        const bool shown = foundation::testsupport::runInRealTime(time.loop(), [&] {
            const double now = mainThreadUserMilliseconds();
            longestStep = std::max(longestStep, now - last);
            last = now;
            web->layoutIfNeeded();
            return !web->isLoading() && !web->isLoadingImages();
        }, testkit::seconds());
        EXPECT_TRUE(shown);
        const double drawing = mainThreadUserMilliseconds();
        snapshotView(*window, 2, true);
        longestStep = std::max(longestStep, mainThreadUserMilliseconds() - drawing);
    }

    // Shows `html` as show() does, and says whether every step stayed short. A step past
    // kMostStepMilliseconds is weighed against those of a short ordinary page shown just before
    // the page is shown again, up to kShowings times in all: a loaded machine draws every step out
    // alike (its caches and cores shared, fresh memory slow to come), and its stray stalls (a
    // virtual machine's thread clock counts a moment its core was taken away) fall on any step,
    // the more often the longer a showing lasts, so twice on one page now and then; a step that
    // the page draws out stays long at every showing, beside an ordinary page's.
    bool showInShortSteps(const std::string& html) {
        show(html);
        stepBound = kMostStepMilliseconds;
        for (int showing = 1; longestStep >= stepBound && showing < kShowings; ++showing) {
            show(page(testing::markedParagraphs(20)));
            stepBound = std::max(kMostStepMilliseconds, kMostStepsOfAnOrdinaryPage * longestStep);
            loader->requested.clear();
            show(html);
        }
        return longestStep < stepBound;
    }
    double stepBound = kMostStepMilliseconds;   // the last that showInShortSteps() held steps to

    // Taps the bottom of the page's last screen.
    void tapAtTheEnd() {
        web->scrollView().setContentOffset(web->scrollView().maximumContentOffset());
        driver.tap({100, 568 - 30});
        time.runUntilIdle();
    }
};

// `count` paragraphs, each a link to a section: a long book's contents page.
std::string linkParagraphs(int count) {
    std::string html;
    for (int i = 0; i < count; ++i) html += "<p><a href=\"s" + std::to_string(i) + ".xhtml\">第" + std::to_string(i) + "节</a></p>";
    return html;
}

// An ordinary page of `body`, then a heading, a picture and a link at its end.
std::string withEnding(const std::string& body) {
    return page(body + "<h2>末章</h2><img src=\"last.png\" width=\"20\" height=\"20\"/>"
                       "<a href=\"end.xhtml\" style=\"display:block;height:100px\">终</a>");
}

TEST(WebPageCost, OrdinaryPagesOfAnyLengthAreLaidOutWholeAsTheyAre) {
    struct Case {
        const char* name;
        std::string (*body)(int);
        int length, shortLength;   // the page's length, and a short one of the same kind
    };
    const Case cases[] = {
        {"a 200 KB chapter of 3,000 paragraphs with inline markup and 20 rules", testing::markedParagraphs, 3000, 100},
        {"80 small tables", testing::smallTables, 80, 10},
        {"an article of 8,000 characters beside a navigation cell", testing::articleBesideNavigation, 80, 10},
        {"40,000 characters of plain paragraphs", testing::chineseParagraphs, 420, 42},
        {"a contents page of 10,000 links", linkParagraphs, 10000, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CostScreen s;
        s.loader->add(kBook + "last.png", testing::pngOf(Color::redColor(), {20, 20}));
        const auto height = [&](const std::string& body) {
            s.show(withEnding(body));
            return s.web->contentHeight();
        };
        // What each further part adds, from two short pages.
        const double shortHeight = height(c.body(c.shortLength));
        const double part = (height(c.body(2 * c.shortLength)) - shortHeight) / c.shortLength;
        s.loader->requested.clear();
        s.delegate->links.clear();
        EXPECT_TRUE(s.showInShortSteps(withEnding(c.body(c.length)))) << s.longestStep << " ms of " << s.stepBound;
        const double longHeight = s.web->contentHeight();
        // Its last picture asked for, its last link a link: nothing lost its tags.
        EXPECT_EQ(s.loader->requested, std::vector<std::string>{kBook + "last.png"});
        s.tapAtTheEnd();
        EXPECT_EQ(s.delegate->links, std::vector<std::string>{kBook + "end.xhtml"});
        // As tall as its parts laid out apart: every line breaks where the short pages' do.
        EXPECT_NEAR(longHeight - shortHeight, (c.length - c.shortLength) * part, 0.005 * longHeight);
    }
}

TEST(WebPageCost, HostilePagesNeverHoldTheMainThread) {
    // A page made to cost runs out of a short time as surely as of a long one, and sooner.
    const testing::ScopedLayoutBudget shortTime({0.25, 0});
    std::string chained;
    for (int i = 0; i < 500; ++i) chained += "p:not(:has(span:not(.a" + std::to_string(i) + "))) span:not(.b) { color: #123 }\n";
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"table rows 24 deep", nested("<div style=\"display:table-row\">x", "</div>", 24)},
        {"table cells given by style 64 deep", nested("<div style=\"display:table-cell\">x", "</div>", 64)},
        {"300 rows of cells spanning 10,000 columns",
         "<table>" + repeated("<tr><td colspan=\"10000\">格</td></tr>", 300) + "</table>"},
        {"chains of :not and :has over 2,000 spans",
         "<style>" + chained + "</style><p>" + repeated("<span class=\"a1\">字</span>", 2000) + "</p>"},
        {"content before and after every element",
         "<style>*::before { content: \"前\" } *::after { content: \"后\" }</style>" + repeated("<p><b>段</b></p>", 3000)},
        {"50,000 characters broken anywhere",
         "<p style=\"word-break:break-all\">" + repeated("字", 50000) + "</p>"},
        {"a margin of two billion pixels", "<p style=\"margin-top:2000000000px\">x</p><p>y</p>"},
        {"one word of 400,000 letters", "<p>" + std::string(400'000, 'w') + "</p>"},
        {"dashed borders a million pixels wide", repeated("<div style=\"border:1000000px dashed red;height:10px\">x</div>", 3)},
        {"2 MB of a page in a comment", "<p>前</p><!--" + std::string(2 * 1024 * 1024, 'c') + "--><p>后</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CostScreen s;
        EXPECT_TRUE(s.showInShortSteps(page(c.body))) << s.longestStep << " ms of " << s.stepBound;
        EXPECT_GT(s.web->contentHeight(), 16);
        EXPECT_LT(s.web->contentHeight(), 10'000'000);
    }
}

TEST(WebPageCost, APagesTimeGrowsWithItsLength) {
    // Little time for any page, and much for each megabyte it holds.
    const testing::ScopedLayoutBudget budget({0.05, 200});
    CostScreen s;
    s.loader->add(kBook + "last.png", testing::pngOf(Color::redColor(), {20, 20}));
    // A long ordinary page is laid out whole: its last link is a link.
    s.show(withEnding(testing::chineseParagraphs(300)));
    s.tapAtTheEnd();
    EXPECT_EQ(s.delegate->links, std::vector<std::string>{kBook + "end.xhtml"});
    // A short page that costs without end runs out of its little time: its text is shown plainly.
    s.delegate->links.clear();
    s.show(withEnding(nested("<div style=\"display:table-row\">x", "</div>", 24)));
    s.tapAtTheEnd();
    EXPECT_TRUE(s.delegate->links.empty());
    EXPECT_GT(s.web->contentHeight(), 16);
}

TEST(WebPageCost, APageHandedToTheViewIsNotCopiedOnTheMainThread) {
    CostScreen s;
    // What a call of loadHTMLString() costs the main thread, at the least of a few: a loaded
    // machine's stalls count in a thread's time here, and seldom fall on every call. Each replaces
    // a short page, which the view lets go of then.
    const auto leastCost = [&](const std::function<std::string()>& makePage) {
        double least = 1e9;
        for (int attempt = 0; attempt < 5; ++attempt) {
            s.web->loadHTMLString(page("<p>前</p>"), std::nullopt);
            std::string html = makePage();
            const double start = mainThreadMilliseconds();
            s.web->loadHTMLString(std::move(html), std::nullopt);
            least = std::min(least, mainThreadMilliseconds() - start);
        }
        return least;
    };
    const double shortPage = leastCost([] { return page("<p>字</p>"); });
    // As long as a page is read (a comment, which costs its process little to read), handed over.
    const double longPage = leastCost([] { return page("<p>字</p><!--" + std::string((4 << 20) - 4096, 'c') + "-->"); });
    EXPECT_LT(longPage, 4 * shortPage + 0.25) << longPage << " ms against " << shortPage << " ms";
    s.show(page("<p>字</p>"));
}

TEST(WebPageCost, ThePageLengthsShareAloneLaysOutTheCostliestOrdinaryPagesWhole) {
    // This build's time for each megabyte, and none of the time every page gets: the ordinary
    // pages that cost most for their length, small bordered tables, are laid out whole within it.
    const testing::ScopedLayoutBudget lengthsShare({0, web::LayoutBudget::forThisBuild().secondsPerMegabyte});
    CostScreen s;
    s.loader->add(kBook + "last.png", testing::pngOf(Color::redColor(), {20, 20}));
    s.show(withEnding(testing::smallTables(500)));
    s.tapAtTheEnd();
    EXPECT_EQ(s.delegate->links, std::vector<std::string>{kBook + "end.xhtml"});
}

TEST(WebPageCost, APageClosedOrReplacedWhileItIsLaidOutEndsItsProcessWithoutWaitingOnIt) {
    const testing::ScopedLayoutBudget tenMinutes({600, 0});
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by the next page" : "closed");
        testing::VirtualTime time;
        auto web = std::make_shared<WebView>(Rect{0, 0, 320, 568});
        web->loadHTMLString(endlessPage(), std::nullopt);
        const pid_t laying = layoutProcessAtWork(time.loop());
        ASSERT_GT(laying, 0);
        // A process ready for the next page, as a reader has one (starting one puts the main thread
        // to sleep until it runs).
        const auto spare = std::make_shared<WebView>(Rect{0, 0, 320, 568});
        // The reader goes back, or on to the next page, while the page is laid out: the main thread
        // never sleeps on the process, however long its end takes.
        const long sleeps = mainThreadSleeps();
        if (replaced) web->loadHTMLString(page("<p>下一页</p>"), std::nullopt);
        else web.reset();
        EXPECT_EQ(mainThreadSleeps(), sleeps);
        // And it leaves no process burning on, nor one waiting to be reaped.
        EXPECT_TRUE(foundation::testsupport::runInRealTime(time.loop(), [&] { return isGone(laying); }, testkit::seconds()));
    }
}

TEST(WebPageCost, APageWhoseLayoutProcessStopsAnsweringIsShownPlainly) {
    const testing::ScopedLayoutBudget tenMinutes({600, 0});
    CostScreen s;
    const testing::PlainPagesLog plain;
    s.web->loadHTMLString(endlessPage(), std::nullopt);
    const pid_t laying = layoutProcessAtWork(s.time.loop());
    ASSERT_GT(laying, 0);
    // Stopped, as a process paged out or blocked on a lock is: it spends nothing and answers nothing.
    kill(laying, SIGSTOP);
    // Time goes on, a tenth of a second a turn of the loop, until the page is shown.
    EXPECT_TRUE(foundation::testsupport::runInRealTime(s.time.loop(), [&] {
        s.time.clock().advance(0.1);
        return !s.web->isLoading();
    }, testkit::seconds()));
    EXPECT_GT(s.web->contentHeight(), 16);
    // Said for what it is: the page did not run out of its time.
    EXPECT_EQ(plain.lines, std::vector<std::string>{"web view: a page is shown as plain lines: its layout process stopped answering"});
    EXPECT_TRUE(foundation::testsupport::runInRealTime(s.time.loop(), [&] { return isGone(laying); }, testkit::seconds()));
}

TEST(WebPageCost, TheProcessKeptForTheNextPageHoldsNoPage) {
    // The process an earlier test kept may hold that test's page still (it was to let it go on that
    // test's loop): it is ended, and this test's layout processes are the only ones.
    (void)web::LayoutProcess::take();
    ASSERT_TRUE(testkit::pollUntil([] { return testing::childProcesses(kLayoutProgram).empty(); }));
    CostScreen s;
    const auto largest = [] {
        std::pair<long, pid_t> most{0, 0};
        for (pid_t pid : testing::childProcesses(kLayoutProgram)) most = std::max(most, {residentKilobytes(pid), pid});
        return most;
    };
    s.show(page("<p>字</p>"));
    const long small = largest().first;
    s.show(page(testing::chineseParagraphs(1500)));
    const std::pair<long, pid_t> most = largest();
    const long holding = most.first;
    const pid_t laidOut = most.second;
    ASSERT_GT(holding, small);
    // The reader turns to the next page: the long page's process waits for the one after, and lets
    // the long page go while the reader reads.
    s.show(page("<p>下一页</p>"));
    EXPECT_TRUE(foundation::testsupport::runInRealTime(s.time.loop(), [&] {
        s.time.clock().advance(0.1);
        return residentKilobytes(laidOut) < small + (holding - small) / 2;
    }, testkit::seconds())) << "held " << holding << " KB, holds " << residentKilobytes(laidOut) << " KB";
    EXPECT_FALSE(isGone(laidOut));
}

}  // namespace
}  // namespace ui
