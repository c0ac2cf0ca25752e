// Where a web view gets its bytes: the page and its images are fetched by a
// loader the application hands in (the request library in the program, a
// table of pages in tests), so the view layer needs no network code of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <foundation/Url.h>

namespace ui {

// What a fetch brought back. `url` is where the bytes came from after any
// redirects; relative links of a page resolve against it.
struct WebResponse {
    foundation::Url url;
    int statusCode = 0;
    std::string body;
};

// A fetch in flight. Cancelling it (or dropping the last reference to it)
// means its completion is never called.
class WebFetch {
public:
    virtual ~WebFetch() = default;
    virtual void cancel() = 0;
};

// Called with a response, or with none and a short description of the failure. The response
// is the completion's to take from: it may move the body out rather than copy it.
using WebFetchCompletion = std::function<void(WebResponse* response, const std::string& error)>;

// Main thread only: fetch() is called there and the completion runs there,
// later (never inside fetch()), exactly once unless the fetch is cancelled.
// The completion may drop the last reference to its own fetch.
// The web view only hands it http and https addresses.
class WebLoader {
public:
    virtual ~WebLoader() = default;
    [[nodiscard]] virtual std::shared_ptr<WebFetch> fetch(const foundation::Url& url, WebFetchCompletion done) = 0;
};

}  // namespace ui
