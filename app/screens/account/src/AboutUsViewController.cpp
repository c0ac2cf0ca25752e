/*
 * Shows the page at the presenter's address in a web view under the form header, loading through
 * the shared request loader. A failed load goes to requestFail, the forms' common failure path.
 * The title and address must be set before the view loads, since both are read only in
 * viewDidLoad.
 */
#include "screens/account/AboutUsViewController.h"

#include <foundation/Log.h>
#include <foundation/Url.h>
#include <net/service/CommUtils.h>
#include <shell/RequestWebLoader.h>
#include <ui/Screen.h>

namespace screens::account {

AboutUsViewController::AboutUsViewController() = default;

AboutUsViewController::~AboutUsViewController() = default;

void AboutUsViewController::viewDidLoad() {
    AccountFormViewController::viewDidLoad();
    const double W = ui::Screen::main().bounds().width;
    const double H = net::CommUtils::navHeight();
    web_ = std::make_shared<ui::WebView>(ui::Rect{0, H, W, view().bounds().height - H});
    web_->setBackgroundColor(ui::Color::whiteColor());
    web_->setLoader(shell::RequestWebLoader::shared());
    web_->setDelegate(self<AboutUsViewController>());
    view().addSubview(web_);
    addHeader(title());
    // An address that does not parse or is relative loads nothing, and the page stays white.
    if (const auto url = foundation::Url::parse(httpUrl_); url && url->isAbsolute())
        web_->loadRequest(*url);
    else
        foundation::log::warning("the page address is not an absolute URL: nothing to show");
}

void AboutUsViewController::didFailLoadWithError(ui::WebView&, const ui::WebError&) { requestFail(); }

}  // namespace screens::account
