// The table of contents of an e-book or news document: its contents page in a web view. A tap
// on a link into the resource server hands the address back to the reader ("documentClick", the
// viewer as its sender) and closes the viewer; other links open inside it. A page that cannot be
// had (no answer, or an error status) shows the common failure notice.
#pragma once

#include <memory>
#include <string>

#include <shell/BaseViewController.h>
#include <ui/WebView.h>

namespace screens::document {

// Pushed by the reader with the contents page's absolute address. Main thread only.
class DocumentViewController : public shell::BaseViewController, public ui::WebViewDelegate {
public:
    DocumentViewController();
    ~DocumentViewController() override;

    void setDocumentPath(std::string path) { documentPath_ = std::move(path); }
    const std::string& documentPath() const { return documentPath_; }
    ui::WebView* web() const { return web_.get(); }

    // True when `address` is a page of the resource server at `base` (scheme, host and port,
    // no trailing "/"): it begins with the base and a "/". A bare prefix would also take
    // "http://res.example.com.evil.net/" for the server "http://res.example.com".
    static bool isChapterOf(const std::string& address, const std::string& base);

    void viewDidLoad() override;
    bool shouldStartLoadWithRequest(ui::WebView& web, const foundation::Url& url,
                                    ui::WebViewNavigationType type) override;
    void didFailLoadWithError(ui::WebView& web, const ui::WebError& error) override;
    void btnBack();

private:
    std::shared_ptr<ui::WebView> web_;
    std::string documentPath_;
};

}  // namespace screens::document
