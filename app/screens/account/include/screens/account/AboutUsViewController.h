// A web page under a title: the about, disclaimer and platform pages of the settings menu.
#pragma once

#include <memory>
#include <string>

#include <ui/WebView.h>

#include "screens/account/AccountFormViewController.h"

namespace screens::account {

// The presenter sets the title and the page address before the view loads; the address is never
// shown. A page that cannot be had (no answer, or an error status) shows the common failure
// notice, never the server's error page. Main thread only.
class AboutUsViewController : public AccountFormViewController, public ui::WebViewDelegate {
public:
    AboutUsViewController();
    ~AboutUsViewController() override;

    void setHttpUrl(std::string address) { httpUrl_ = std::move(address); }
    const std::string& httpUrl() const { return httpUrl_; }

    // Builds the header and the web view, and starts loading the page.
    void viewDidLoad() override;
    void didFailLoadWithError(ui::WebView& web, const ui::WebError& error) override;

    ui::WebView* web() const { return web_.get(); }

private:
    std::shared_ptr<ui::WebView> web_;
    std::string httpUrl_;
};

}  // namespace screens::account
