// A web loader for tests: pages and images from a table, delivered on the
// next turn of the run loop, with a log of what was asked for.
#pragma once

#include <foundation/RunLoop.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Context.h"
#include "ui/Image.h"
#include "ui/WebLoader.h"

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
    // Fetches of `url` wait until release().
    void hold(const std::string& url) { held_[url]; }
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
        void finish(WebResponse* response, const std::string& error) {
            if (auto d = std::move(done)) d(response, error);
        }
        WebFetchCompletion done;
    };
    struct Page {
        int status;
        std::string body;
    };
    std::map<std::string, Page> pages_;
    std::map<std::string, std::vector<std::pair<std::weak_ptr<Fetch>, WebResponse>>> held_;
};

}  // namespace ui::testing
