// Web pages and their images fetched through the application's request library, for the web
// views of the reader, the document viewer and the web page screens.
#pragma once

#include <memory>

#include <ui/WebLoader.h>
#include <ui/WebView.h>

namespace shell {

// A GET per fetch, started when the web view asks (it takes the turns of its fetches itself, see
// ui/WebLoader.h), never queued behind the application's own requests; redirects followed by
// the library, the body kept in memory up to a bound (a larger body fails the fetch): 16 MB of a
// page, four times what the web view reads of it, and a picture as large as the web view's
// decoders show (ui::kMostPictureBytes). A gzip body is inflated on the request thread as it
// comes, and refused there as it passes the bound; the body is handed to the completion as the
// request kept it, never copied or inflated on the main thread. Only a 2xx answer is a response: the screens' pages are the
// resource server's documents, and an error page in their place ("404 Not Found") fails the
// fetch, so the web view reports a failure instead of showing it. Main thread only; replies
// arrive there.
class RequestWebLoader final : public ui::WebLoader {
public:
    // The one loader screens share.
    static std::shared_ptr<RequestWebLoader> shared();

    std::shared_ptr<ui::WebFetch> fetch(const foundation::Url& url, ui::WebFetchCompletion done) override;
    std::shared_ptr<ui::WebFetch> fetchPage(const foundation::Url& url, ui::WebFetchCompletion done) override;
};

// The page view of the reader and the document viewer: loading through the shared loader, the
// delegate set, no scroll indicators, no bouncing, a clear, not opaque background, subviews not
// resized. (It never scales pages to fit nor turns numbers into links.)
std::shared_ptr<ui::WebView> makeContentWebView(const ui::Rect& frame, const std::shared_ptr<ui::WebViewDelegate>& delegate);

}  // namespace shell
