// What a page may cost, both halves in one place: an ordinary page of any length a reader meets is
// laid out whole, as it is (its later pictures come, its links are links, its lines break where
// they would), and a page made to cost without end never holds the main thread: it is laid out
// in the web view's layout process, and one that runs out of its time there is shown as plain
// lines of its text. A page closed while it is being laid out leaves no process burning on.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include "UiTestSupport.h"
#include "WebTestSupport.h"
#include "ui/Compositor.h"
#include "ui/WebView.h"

namespace ui {
namespace {

using testing::kBook;
using testing::page;
using testing::repeated;

double mainThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The processes this one started that still live.
std::vector<pid_t> childProcesses() {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        FILE* stat = std::fopen(path, "r");
        if (!stat) continue;
        int parent = 0;
        char state = 0;
        // pid (name) state ppid: the name may hold spaces, so read from after its ')'.
        char line[512] = {};
        if (std::fgets(line, sizeof line, stat)) {
            const char* afterName = std::strrchr(line, ')');
            if (afterName) std::sscanf(afterName + 1, " %c %d", &state, &parent);
        }
        std::fclose(stat);
        if (parent == getpid() && state != 'Z') children.push_back(pid);
    }
    if (proc) closedir(proc);
    return children;
}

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
    double longestStep = 0;   // of the main thread, in milliseconds

    CostScreen() { web->setDelegate(delegate); }

    // Shows `html` with its pictures; each turn of the loop, and the view's layout with it, a step
    // whose time on the main thread is measured.
    void show(const std::string& html) {
        web->loadHTMLString(html, foundation::Url::parse(kBook + "p.xhtml"));
        double last = mainThreadMilliseconds();
        longestStep = 0;
        const bool shown = foundation::testsupport::runInRealTime(time.loop(), [&] {
            const double now = mainThreadMilliseconds();
            longestStep = std::max(longestStep, now - last);
            last = now;
            web->layoutIfNeeded();
            return !web->isLoading() && !web->isLoadingImages();
        }, testkit::seconds());
        EXPECT_TRUE(shown);
        const double drawing = mainThreadMilliseconds();
        snapshotView(*window, 2, true);
        longestStep = std::max(longestStep, mainThreadMilliseconds() - drawing);
    }

    // Taps the bottom of the page's last screen.
    void tapAtTheEnd() {
        web->scrollView().setContentOffset(web->scrollView().maximumContentOffset());
        driver.tap({100, 568 - 30});
        time.runUntilIdle();
    }
};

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
        const double longHeight = height(c.body(c.length));
        EXPECT_LT(s.longestStep, 100);
        // Its last picture asked for, its last link a link: nothing lost its tags.
        EXPECT_EQ(s.loader->requested, std::vector<std::string>{kBook + "last.png"});
        s.tapAtTheEnd();
        EXPECT_EQ(s.delegate->links, std::vector<std::string>{kBook + "end.xhtml"});
        // As tall as its parts laid out apart: every line breaks where the short pages' do.
        EXPECT_NEAR(longHeight - shortHeight, (c.length - c.shortLength) * part, 0.005 * longHeight);
    }
}

TEST(WebPageCost, HostilePagesNeverHoldTheMainThread) {
    using testing::nested;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CostScreen s;
        s.show(page(c.body));
        EXPECT_GT(s.web->contentHeight(), 16);
        EXPECT_LT(s.web->contentHeight(), 10'000'000);
        EXPECT_LT(s.longestStep, 100);
    }
}

TEST(WebPageCost, APageClosedWhileItIsLaidOutLeavesNoProcessBurningOn) {
    testing::VirtualTime time;
    auto web = std::make_shared<WebView>(Rect{0, 0, 320, 568});
    web->loadHTMLString(page(repeated("<div style=\"display:table-row\">x", 40) + "底"), std::nullopt);
    const std::vector<pid_t> laying = childProcesses();
    EXPECT_FALSE(laying.empty());
    web.reset();   // the reader goes back while the page is being laid out
    const std::vector<pid_t> after = childProcesses();
    for (pid_t pid : laying) EXPECT_EQ(std::find(after.begin(), after.end(), pid), after.end()) << pid;
}

}  // namespace
}  // namespace ui
