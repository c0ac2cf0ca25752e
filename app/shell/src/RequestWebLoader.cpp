#include "shell/RequestWebLoader.h"

#include <net/request/HTTPRequest.h>

namespace shell {
namespace {

constexpr uint64_t kMostPageBytes = 16 * 1024 * 1024;

class RequestFetch final : public ui::WebFetch, public std::enable_shared_from_this<RequestFetch> {
public:
    RequestFetch(const foundation::Url& url, ui::WebFetchCompletion done)
        : request_(net::HTTPRequest::requestWithURL(url)), done_(std::move(done)) {}
    ~RequestFetch() override { cancel(); }

    // Keeps no more than `mostBytes` of the body.
    void start(uint64_t mostBytes) {
        std::weak_ptr<RequestFetch> weak = weak_from_this();
        request_->setMaxResponseBytesInMemory(mostBytes);
        // A gzip body is inflated on the request thread as it comes, and refused there as it
        // passes the bound: the main thread only takes the body over.
        request_->setShouldWaitToInflateCompressedResponses(false);
        request_->setCompletionBlock([weak] {
            if (auto self = weak.lock()) self->finished();
        });
        request_->setFailedBlock([weak] {
            if (auto self = weak.lock()) self->failed();
        });
        // Started at once, apart from the library's shared queue: that queue's few places are the
        // application's own calls', and the web views take their turns among themselves.
        request_->start();
    }

    void cancel() override {
        done_ = nullptr;
        if (request_) request_->clearDelegatesAndCancel();
    }

    uint64_t bytesReceived() const override { return request_->totalBytesRead(); }

private:
    void finished() {
        const int status = request_->responseStatusCode();
        if (status < 200 || status > 299) {
            if (auto done = std::move(done_)) done(nullptr, "the server answered HTTP " + std::to_string(status));
            return;
        }
        ui::WebResponse response{request_->url().value_or(*request_->originalURL()), status, {}};
        // Handed over, never copied: a photo's body is a hundred megabytes.
        if (auto body = request_->takeResponseBody()) response.body = std::move(*body);
        // The completion may drop this fetch: call it from a local.
        if (auto done = std::move(done_)) done(&response, "");
    }

    void failed() {
        const std::string error = request_->error() ? request_->error()->description : "the request failed";
        if (auto done = std::move(done_)) done(nullptr, error);
    }

    std::shared_ptr<net::HTTPRequest> request_;
    ui::WebFetchCompletion done_;
};

}  // namespace

std::shared_ptr<RequestWebLoader> RequestWebLoader::shared() {
    static auto* loader = new std::shared_ptr<RequestWebLoader>(std::make_shared<RequestWebLoader>());
    return *loader;
}

std::shared_ptr<ui::WebFetch> RequestWebLoader::fetch(const foundation::Url& url, ui::WebFetchCompletion done) {
    auto fetch = std::make_shared<RequestFetch>(url, std::move(done));
    fetch->start(ui::kMostPictureBytes);
    return fetch;
}

std::shared_ptr<ui::WebFetch> RequestWebLoader::fetchPage(const foundation::Url& url, ui::WebFetchCompletion done) {
    auto fetch = std::make_shared<RequestFetch>(url, std::move(done));
    fetch->start(kMostPageBytes);
    return fetch;
}

std::shared_ptr<ui::WebView> makeContentWebView(const ui::Rect& frame, const std::shared_ptr<ui::WebViewDelegate>& delegate) {
    auto web = std::make_shared<ui::WebView>(frame);
    web->setLoader(RequestWebLoader::shared());
    web->setDelegate(delegate);
    web->scrollView().setShowsVerticalScrollIndicator(false);
    web->scrollView().setShowsHorizontalScrollIndicator(false);
    web->scrollView().setBounces(false);
    web->setBackgroundColor(ui::Color::clearColor());
    web->setOpaque(false);
    web->setAutoresizesSubviews(false);
    return web;
}

}  // namespace shell
