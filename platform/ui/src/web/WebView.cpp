#include "ui/WebView.h"

#include <foundation/RunLoop.h>

#include "web/LayoutProcess.h"
#include "web/WebDocument.h"
#include "web/WebDocumentView.h"

namespace ui {
namespace {

bool isWebScheme(const foundation::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

}  // namespace

WebView::WebView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
    scrollView_ = std::make_shared<ScrollView>(bounds());
    scrollView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    documentView_ = std::make_shared<web::WebDocumentView>([this](Point p) { tapped(p); });
    documentView_->setFrame({0, 0, bounds().width, 0});
    scrollView_->addSubview(documentView_);
    addSubview(scrollView_);
    // The first page is laid out by a process ready by the time it comes.
    web::LayoutProcess::prepare();
}

WebView::~WebView() { stopLoading(); }

void WebView::loadRequest(const foundation::Url& url) {
    if (!isWebScheme(url)) {
        failSoon({WebError::UnsupportedURL, "unsupported URL scheme \"" + url.scheme() + "\""});
        return;
    }
    if (auto d = delegate(); d && !d->shouldStartLoadWithRequest(*this, url, WebViewNavigationType::Other)) return;
    startFetch(url);
}

void WebView::loadHTMLString(std::string html, const std::optional<foundation::Url>& baseURL) {
    stopLoading();
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
    show(std::move(html), baseURL);
}

void WebView::stopLoading() {
    if (!pageFetch_) return;
    pageFetch_->cancel();
    pageFetch_.reset();
}

bool WebView::isLoading() const { return pageFetch_ || pending_; }

double WebView::contentHeight() const { return document_ ? document_->height() : 0; }

bool WebView::isDrawing() const { return documentView_->isDrawing(); }

bool WebView::isLoadingImages() const {
    // Until the pictures that came are laid out and drawn, too.
    return document_ && (document_->isLoadingImages() || documentChanged_ || picturesChanged_ || document_->isLayingOut());
}

void WebView::layoutSubviews() {
    if (documentChanged_ || bounds().width != laidOutWidth_) return layOutDocument();
    if (!picturesChanged_) return;
    picturesChanged_ = false;
    // Hold the pages: drawing them anew tells this view, which may replace them.
    const auto shown = document_, coming = pending_;
    if (shown) shown->redraw();
    if (coming) coming->redraw();
}

void WebView::tapped(Point point) {
    if (!document_) return;
    // Hold the page: following the link may replace it.
    const auto document = document_;
    if (auto link = document->click(point)) followLink(*link);
}

void WebView::followLink(const web::LinkTap& link) {
    // Only pages are followed: "javascript:", "file:", "mailto:" and the like
    // are refused before anyone is asked.
    if (!link.url || !isWebScheme(*link.url)) return;
    if (auto d = delegate(); d && !d->shouldStartLoadWithRequest(*this, *link.url, WebViewNavigationType::LinkClicked))
        return;
    startFetch(*link.url);
}

void WebView::startFetch(const foundation::Url& url) {
    stopLoading();
    if (!loader_) {
        failSoon({WebError::NoLoader, "the web view has no loader"});
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    pageFetch_ = loader_->fetchPage(url, [weak](WebResponse* response, const std::string& error) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->fetchEnded(response, error);
    });
    if (auto d = delegate()) d->webViewDidStartLoad(*this);
}

void WebView::fetchEnded(WebResponse* response, const std::string& error) {
    pageFetch_.reset();
    if (!response) {
        if (auto d = delegate()) d->didFailLoadWithError(*this, {WebError::CannotLoad, error});
        return;
    }
    // The page's bytes are the view's now: a long page is not copied.
    show(std::move(response->body), response->url);
}

void WebView::failSoon(WebError error) {
    std::weak_ptr<View> weak = weak_from_this();
    foundation::RunLoop::current().post([weak, error = std::move(error)] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate()) d->didFailLoadWithError(*self, error);
    });
}

void WebView::show(std::string html, const std::optional<foundation::Url>& url) {
    url_ = url;
    std::weak_ptr<View> weak = weak_from_this();
    auto view = [weak] { return std::static_pointer_cast<WebView>(weak.lock()); };
    // Images arrive one by one, a page of many in a burst: they are laid out (or drawn)
    // together, once, when the next frame lays the views out.
    auto imagesChanged = [view] {
        if (auto self = view()) {
            self->documentChanged_ = true;
            self->setNeedsLayout();
        }
    };
    auto picturesChanged = [view] {
        if (auto self = view()) {
            self->picturesChanged_ = true;
            self->setNeedsLayout();
        }
    };
    auto shown = std::make_shared<std::weak_ptr<web::WebDocument>>();
    auto laidOut = [view, shown](bool ok) {
        if (auto self = view()) self->laidOut(shown->lock(), ok);
    };
    // The page shown stays until the new one is laid out.
    pending_ = std::make_shared<web::WebDocument>(std::move(html), url, loader_, imagesChanged, picturesChanged, laidOut);
    *shown = pending_;
    laidOutWidth_ = bounds().width;
    pending_->layout(bounds().size());
}

void WebView::layOutDocument() {
    laidOutWidth_ = bounds().width;
    // A layout draws the page anew too.
    documentChanged_ = picturesChanged_ = false;
    if (document_) document_->layout(bounds().size());
    if (pending_) pending_->layout(bounds().size());
}

void WebView::laidOut(const std::shared_ptr<web::WebDocument>& document, bool ok) {
    if (!document) return;
    if (document == pending_) {
        if (!ok) {
            pending_.reset();
            if (auto d = delegate()) d->didFailLoadWithError(*this, {WebError::CannotLoad, "the page could not be laid out"});
            return;
        }
        // The page shown stays until the new one's first screen is drawn, too.
        std::weak_ptr<View> weak = weak_from_this();
        documentView_->prepare(document, bounds().size(), [weak, coming = std::weak_ptr<web::WebDocument>(document)] {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (self && self->pending_ && self->pending_ == coming.lock()) self->showPending();
        });
        return;
    }
    if (document != document_ || !ok) return;
    showLayout();
    // A page that became shorter (or a view that grew) may leave the offset past the end.
    const Point offset = scrollView_->contentOffset(), most = scrollView_->maximumContentOffset();
    if (offset.y > most.y) scrollView_->setContentOffset({offset.x, most.y});
}

void WebView::showPending() {
    document_ = std::move(pending_);
    documentView_->setDocument(document_);
    showLayout();
    scrollView_->setContentOffset(scrollView_->minimumContentOffset());
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::showLayout() {
    const Size size = bounds().size();
    const double height = document_->height();
    // The page's canvas colour fills the whole view, also where the page ends before it does.
    const auto canvas = document_->canvasColor();
    setBackgroundColor(canvas ? Color::withRGB255(canvas->red, canvas->green, canvas->blue, canvas->alpha / 255.0)
                              : Color::whiteColor());
    documentView_->setFrame({0, 0, size.width, height});
    scrollView_->setContentSize({size.width, height});
    documentView_->setNeedsDisplay();
}

}  // namespace ui
