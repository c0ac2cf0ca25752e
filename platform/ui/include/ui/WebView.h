// A view that shows a web page: HTML and CSS laid out and drawn by litehtml
// through Cairo and Pango, in a scroll view, with images, link taps that ask
// the delegate first, and load start, finish and failure reports.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <foundation/Url.h>

#include "ui/ScrollView.h"
#include "ui/View.h"
#include "ui/WebLoader.h"

namespace ui {

namespace web {
class WebDocument;
class WebDocumentView;
struct LinkTap;
}  // namespace web
class WebView;

// Why a load is about to start, numbered as the platform numbers them.
enum class WebViewNavigationType { LinkClicked = 0, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct WebError {
    enum Code { UnsupportedURL = -1002, CannotLoad = -1100, NoLoader = -1000 };
    int code = 0;
    std::string description;
};

// Every method is optional.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every load of a request and every followed link; false
    // keeps the page as it is.
    virtual bool shouldStartLoadWithRequest(WebView&, const foundation::Url& url, WebViewNavigationType type) {
        (void)url, (void)type;
        return true;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    // The page is laid out and shown; its images may still be on their way.
    virtual void webViewDidFinishLoad(WebView&) {}
    // The page could not be fetched, or could not be laid out at all.
    virtual void didFailLoadWithError(WebView&, const WebError& error) { (void)error; }
};

// Main thread only. Scripts never run: script elements and event attributes
// are inert text. Only http and https addresses are ever fetched, for pages
// and images alike; a link to any other scheme is refused without asking the
// delegate. A failed fetch keeps the page that was shown. Pages are laid out
// in a process of the web view's own (whatever a page costs, it cannot hold
// the main thread); a page is shown, and its finish told, once its layout
// came back and its first screen is drawn (or has waited a second for it), and a
// page whose layout takes more than its time (two seconds of that process's
// processor time, and twelve more for each megabyte the page holds) is shown as
// plain lines of its text, under a line that says so; a page is read up to 4 MB,
// and one cut there ends with a line that says so. Pages are drawn a tile at a time on a worker every web
// view shares, the views on the screen on top first: a page one of whose tiles
// costs that worker more than a tenth of a second twice in a row is drawn
// plainly from then on, its text alone.
class WebView : public View {
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    void setLoader(std::shared_ptr<WebLoader> loader) { loader_ = std::move(loader); }
    void setDelegate(const std::shared_ptr<WebViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // Asks the delegate, then fetches the page through the loader.
    void loadRequest(const foundation::Url& url);
    // Shows a page given as text; its relative links and images resolve
    // against `baseURL`. Nothing is asked: the caller chose the content. A page
    // handed over (moved in) is not copied.
    void loadHTMLString(std::string html, const std::optional<foundation::Url>& baseURL);
    // Drops the fetch of a page in flight (its images keep coming).
    void stopLoading();
    // True while a page is being fetched, or laid out and its first screen drawn before it is
    // first shown.
    bool isLoading() const;
    // True while images of the page shown are still being fetched or decoded (large pictures
    // are decoded on a worker thread), or laid out.
    bool isLoadingImages() const;
    // True while part of the page in sight is still being drawn: pages are drawn off the main
    // thread, a tile at a time, and the view's background shows where a tile has not come yet.
    bool isDrawing() const;

    // The address of the page shown (its base for a page given as text).
    const std::optional<foundation::Url>& url() const { return url_; }
    // Height of the laid-out page in points; 0 before a page is shown. Images that arrived
    // since the last frame count once the view is laid out again (layoutIfNeeded) and that
    // layout came back.
    double contentHeight() const;
    ScrollView& scrollView() { return *scrollView_; }

    void layoutSubviews() override;

private:
    void tapped(Point point);
    void followLink(const web::LinkTap& link);
    void startFetch(const foundation::Url& url);
    void fetchEnded(WebResponse* response, const std::string& error);
    void failSoon(WebError error);
    void show(std::string html, const std::optional<foundation::Url>& url);
    void layOutDocument();
    void laidOut(const std::shared_ptr<web::WebDocument>& document, bool ok);
    void showPending();
    void showLayout();

    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<web::WebDocumentView> documentView_;
    std::shared_ptr<web::WebDocument> document_;   // shown
    std::shared_ptr<web::WebDocument> pending_;    // to be shown once its first layout comes and is drawn
    std::shared_ptr<WebLoader> loader_;
    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<WebFetch> pageFetch_;
    std::optional<foundation::Url> url_;
    double laidOutWidth_ = -1;
    bool documentChanged_ = false;   // images arrived since the last layout
    bool picturesChanged_ = false;   // pictures decoded or given back since the page was drawn
};

}  // namespace ui
