// A web loader for tests: pages and images from a table, delivered on the
// next turn of the run loop, with a log of what was asked for.
#pragma once

#include <foundation/Log.h>
#include <foundation/RunLoop.h>
#include <foundation/testsupport/RealTimeWait.h>
#include <testkit/Patience.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Compositor.h"
#include "ui/Context.h"
#include "ui/Driver.h"
#include "ui/Image.h"
#include "ui/ViewController.h"
#include "ui/WebLoader.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "web/TileBudget.h"
#include "web/layout/LayoutBudget.h"

namespace ui::testing {

// Where the test books' pages and images live.
inline const std::string kBook = "http://res.test/book/";

// An XHTML page around `body`, as the resource server keeps them.
inline std::string page(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<meta charset=\"utf-8\"/><title>t</title></head><body>" +
           body + "</body></html>";
}

// `text` written `times` times over.
inline std::string repeated(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

// `depth` boxes inside one another, each opened by `open` (which may hold text) and closed by
// `close`, around a character.
inline std::string nested(const std::string& open, const std::string& close, int depth) {
    return repeated(open, depth) + "底" + repeated(close, depth);
}

// Ordinary pages of any length, as a reader meets them (the bodies of pages).
// `count` paragraphs, each with inline markup and a link, under twenty ordinary rules.
inline std::string markedParagraphs(int count) {
    std::string html = "<style>p { text-indent: 2em; line-height: 1.6 } b { color: #600 } i { color: #444 }"
                       "a { color: #00c } h2 { margin: 1em 0 } .n { font-size: 14px } li { margin: 2px }"
                       "blockquote { margin: 1em 2em } .c { text-align: center } td { padding: 2px }"
                       "ul { padding-left: 2em } img { border: 0 } .x { color: #333 } span.k { font-weight: bold }"
                       "p.q { color: #555 } div.w { margin: 0 } h3 { font-size: 18px } em { color: #444 }"
                       "table { border-collapse: collapse } strong { color: #300 }</style>";
    for (int i = 0; i < count; ++i)
        html += "<p>学而<b>时习</b>之，<i>不亦</i><a href=\"n" + std::to_string(i) + ".xhtml\">说乎</a>？</p>";
    return html;
}
// `count` small tables of three rows of four cells, with borders.
inline std::string smallTables(int count) {
    return repeated("<table border=\"1\">" + repeated("<tr><td>甲</td><td>乙</td><td>丙</td><td>丁</td></tr>", 3) + "</table>",
                    count);
}
// An article of `count` paragraphs of 100 Chinese characters beside a narrow navigation cell of
// one layout table.
inline std::string articleBesideNavigation(int count) {
    return "<table width=\"100%\"><tr><td width=\"20%\" valign=\"top\">目录</td><td>" +
           repeated("<p>" + repeated("学而时习之不亦说乎，", 10) + "</p>", count) + "</td></tr></table>";
}
// `count` plain paragraphs of 96 Chinese characters.
inline std::string chineseParagraphs(int count) {
    return repeated("<p>" + repeated("床前明月光，疑是地上霜。举头望明月，低头思故乡。", 4) + "</p>", count);
}

// Pages costly to draw (the bodies of pages).
// `count` words of Latin letters.
inline std::string latinWords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += i % 7 ? "word " : "lorem ";
    return text;
}
// `inner` inside `depth` boxes that clip what they hold to their corners of `radius`.
inline std::string insideRoundedClips(int depth, const std::string& radius, const std::string& inner) {
    return repeated("<div style=\"overflow:hidden;border-radius:" + radius + "\">", depth) + inner +
           repeated("</div>", depth);
}
// `count` translucent rounded boxes `height` tall with `border`, absolutely placed: all at one place
// (`step` 0), or each `step` below the last. Each is blended with all those under it.
inline std::string stackedBoxes(int count, int step, int height = 540,
                                const std::string& border = "1px solid rgba(0,0,0,0.05)") {
    std::string html = "<style>i { position:absolute; left:0; top:0; width:300px; height:" + std::to_string(height) +
                       "px; border-radius:12px; background:rgba(40,80,160,0.02); border:" + border + " }</style>";
    for (int i = 0; i < count; ++i) html += step == 0 ? "<i></i>" : "<i style=\"top:" + std::to_string(i * step) + "px\"></i>";
    return html;
}

// Paragraphs of ordinary English prose, about `bytes` of them: sentences of a few common words of
// many lengths, in the same order wherever the text is cut.
inline std::string englishParagraphs(size_t bytes) {
    static const char* const kWords[] = {
        "the", "reader", "turned", "a", "page", "of", "history", "and", "found", "that", "every",
        "government", "which", "people", "had", "known", "was", "written", "long", "ago", "in", "letters",
        "through", "ordinary", "days", "when", "nothing", "seemed", "to", "change", "but", "small",
        "things", "were", "remembered", "by", "those", "who", "kept", "their", "accounts", "carefully"};
    constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
    std::string html;
    html.reserve(bytes + 1024);
    uint32_t state = 1;
    while (html.size() < bytes) {
        html += "<p>";
        for (int word = 0; word < 90; ++word) {
            state = state * 1103515245u + 12345u;
            std::string next = kWords[(state >> 16) % kWordCount];
            if (word % 15 == 0) next[0] = char(next[0] - 'a' + 'A');
            html += next;
            html += word % 15 == 14 ? ". " : " ";
        }
        html += "</p>\n";
    }
    return html;
}

// Pages are laid out within `budget` while it lives (a short one: hostile pages run out of it soon).
class ScopedLayoutBudget {
public:
    explicit ScopedLayoutBudget(const web::LayoutBudget& budget) : before_(web::setLayoutBudget(budget)) {}
    ~ScopedLayoutBudget() { web::setLayoutBudget(before_); }
    ScopedLayoutBudget(const ScopedLayoutBudget&) = delete;
    ScopedLayoutBudget& operator=(const ScopedLayoutBudget&) = delete;

private:
    web::LayoutBudget before_;
};

// The lines logged while it lives that hold `text` (all lines go on where they went before).
class LoggedLines {
public:
    explicit LoggedLines(std::string text)
        : text_(std::move(text)),
          before_(foundation::log::setSink([this](foundation::log::Level level, std::string_view line) {
              if (line.find(text_) != std::string_view::npos) lines.emplace_back(line);
              if (before_) before_(level, line);
          })) {}
    ~LoggedLines() { foundation::log::setSink(before_); }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;

    std::vector<std::string> lines;

private:
    std::string text_;
    foundation::log::Sink before_;
};

// The lines logged while it lives that tell of a page shown as plain lines, and why.
struct PlainPagesLog : LoggedLines {
    PlainPagesLog() : LoggedLines("plain lines") {}
};

// Tiles are drawn within `seconds` of the drawing worker's time each while it lives.
class ScopedTileBudget {
public:
    explicit ScopedTileBudget(double seconds) : before_(web::setTileBudgetSeconds(seconds)) {}
    ~ScopedTileBudget() { web::setTileBudgetSeconds(before_); }
    ScopedTileBudget(const ScopedTileBudget&) = delete;
    ScopedTileBudget& operator=(const ScopedTileBudget&) = delete;

private:
    double before_;
};

// Runs `loop`, laying `web` out as each frame would, until its page is laid out and shown with
// every picture that came, and the part in sight is drawn (pages are laid out in the web view's
// layout process and drawn on its drawing worker).
inline bool settle(WebView& web, foundation::RunLoop& loop) {
    return foundation::testsupport::runInRealTime(loop, [&] {
        web.layoutIfNeeded();
        return !web.isLoading() && !web.isLoadingImages() && !web.isDrawing();
    }, testkit::seconds());
}

// `view` (the web view, or a view holding it) at `scale` once `web` shows all it has drawn: the
// first frame at a scale not drawn before shows the view's background until its tiles come.
inline ImagePtr drawnSnapshot(View& view, WebView& web, foundation::RunLoop& loop, double scale = 1) {
    ImagePtr shot = snapshotView(view, scale, true);
    if (!web.isDrawing()) return shot;
    foundation::testsupport::runInRealTime(loop, [&] { return !web.isDrawing(); }, testkit::seconds());
    return snapshotView(view, scale, true);
}

// A PNG file of one colour.
inline std::string pngOf(const Color& color, Size size) {
    const auto bytes = Image::render(size, 1, true, [&](Context& c) {
                           c.setFillColor(color);
                           c.fillRect({0, 0, size.width, size.height});
                       })->pngData();
    return {bytes.begin(), bytes.end()};
}

class TableLoader final : public WebLoader {
public:
    void add(const std::string& url, std::string body, int status = 200) { pages_[url] = {status, std::move(body)}; }
    // Fetches of `url` wait until release(), having brought what setBytesReceived() says.
    void hold(const std::string& url) { held_[url]; }
    void setBytesReceived(const std::string& url, uint64_t bytes) {
        for (auto& [weak, response] : held_[url])
            if (auto f = weak.lock()) f->bytes = bytes;
    }
    void release(const std::string& url) {
        auto waiting = std::move(held_[url]);
        held_.erase(url);
        for (auto& [weak, response] : waiting)
            if (auto f = weak.lock()) f->finish(&response, "");
    }

    std::shared_ptr<WebFetch> fetch(const foundation::Url& url, WebFetchCompletion done) override {
        requested.push_back(url.text());
        auto fetch = std::make_shared<Fetch>(std::move(done));
        auto page = pages_.find(url.text());
        std::weak_ptr<Fetch> weak = fetch;
        if (auto h = held_.find(url.text()); h != held_.end() && page != pages_.end()) {
            h->second.emplace_back(weak, WebResponse{url, page->second.status, page->second.body});
        } else if (page == pages_.end()) {
            foundation::RunLoop::current().post([weak] {
                if (auto f = weak.lock()) f->finish(nullptr, "no such page");
            });
        } else {
            foundation::RunLoop::current().post([weak, response = WebResponse{url, page->second.status, page->second.body}]() mutable {
                if (auto f = weak.lock()) f->finish(&response, "");
            });
        }
        return fetch;
    }

    std::vector<std::string> requested;

private:
    struct Fetch final : WebFetch {
        explicit Fetch(WebFetchCompletion d) : done(std::move(d)) {}
        void cancel() override { done = nullptr; }
        uint64_t bytesReceived() const override { return bytes; }
        void finish(WebResponse* response, const std::string& error) {
            if (response) bytes = std::max<uint64_t>(bytes, response->body.size());   // all of it came
            if (auto d = std::move(done)) d(response, error);
        }
        WebFetchCompletion done;
        uint64_t bytes = 0;
    };
    struct Page {
        int status;
        std::string body;
    };
    std::map<std::string, Page> pages_;
    std::map<std::string, std::vector<std::pair<std::weak_ptr<Fetch>, WebResponse>>> held_;
};

// A window showing one full-screen web view on a virtual clock, its pages from a table.
struct WebWindow {
    VirtualTime time;
    std::shared_ptr<TableLoader> loader = std::make_shared<TableLoader>();
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<WebView> web;
    Driver driver{*window, &time.clock()};

    WebWindow() {
        auto controller = std::make_shared<ViewController>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        web = std::make_shared<WebView>(controller->view().bounds());
        web->setLoader(loader);
        controller->view().addSubview(web);
    }
};

}  // namespace ui::testing
