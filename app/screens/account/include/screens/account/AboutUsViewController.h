// A web page under a title: the about, disclaimer and platform pages of the settings menu.
#pragma once

#include <memory>
#include <string>

#include <ui/WebView.h>

#include "screens/account/AccountFormViewController.h"

namespace screens::account {

// The presenter sets the title and the page address before the view loads; the address is never
// shown. Main thread only.
class AboutUsViewController : public AccountFormViewController {
public:
    AboutUsViewController();
    ~AboutUsViewController() override;

    void setHttpUrl(std::string address) { httpUrl_ = std::move(address); }
    const std::string& httpUrl() const { return httpUrl_; }

    // Builds the header and the web view, and starts loading the page.
    void viewDidLoad() override;

    ui::WebView* web() const { return web_.get(); }

private:
    std::shared_ptr<ui::WebView> web_;
    std::string httpUrl_;
};

}  // namespace screens::account
