/*
 * Builds the contents viewer's header and web view, loads the document path, and sorts each
 * navigation the page asks for. Addresses under the configured resource server, other than the
 * contents page itself, are posted as "documentClick" and pop the viewer; everything else loads in
 * place. A failed load goes to the base controller's requestFail.
 */
#include "screens/document/DocumentViewController.h"

#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>

#include <net/service/CommUtils.h>

#include <shell/AppSettings.h>
#include <shell/HeaderControls.h>
#include <shell/RequestWebLoader.h>

#include <ui/NavigationController.h>
#include <ui/Screen.h>

namespace screens::document {
DocumentViewController::DocumentViewController() = default;
DocumentViewController::~DocumentViewController() = default;

bool DocumentViewController::isChapterOf(const std::string& address, const std::string& base) {
    const std::string root = base + "/";
    return address.compare(0, root.size(), root) == 0;
}

void DocumentViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = this->self<DocumentViewController>();
    const double S = ui::Screen::main().bounds().width;
    const double N = net::CommUtils::navHeight();
    const double V = view().bounds().height;

    shell::addHeaderBar(view(), S);
    view().setBackgroundColor(shell::screenGrey());
    shell::addImageButton(view(), {10, shell::headerTop(32, 12), 19, 19}, "后退_图标",
                          shell::calling(self, &DocumentViewController::btnBack));
    // This clear button covers the left 124 points of the header, far wider than the 19-point
    // icon, so taps near the icon also go back.
    shell::addClearButton(view(), {0, 0, 124, N}, shell::calling(self, &DocumentViewController::btnBack));
    shell::addHeaderTitle(view(), S, {50, shell::headerTop(20, 0), S - 50, 44}, "目录", 20);

    web_ = shell::makeContentWebView({0, N, S, V - N}, self);
    foundation::log::info("documentPath:", documentPath_);
    if (auto url = foundation::Url::parse(documentPath_)) web_->loadRequest(*url);
    view().addSubview(web_);
}

bool DocumentViewController::shouldStartLoadWithRequest(ui::WebView&, const foundation::Url& url,
                                                        ui::WebViewNavigationType) {
    const std::string& address = url.text();
    if (!isChapterOf(address, shell::AppSettings::current().resourceServerUrl)) return true;
    // The contents page itself matches by suffix and stays in the viewer, so its own load is not
    // taken for a chapter tap.
    if (address.ends_with(documentPath_)) return true;
    // Sent as this viewer's: the reader that opened it listens for its viewer only.
    foundation::NotificationCenter::defaultCenter().post("documentClick", this, address);
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    return false;
}

void DocumentViewController::didFailLoadWithError(ui::WebView&, const ui::WebError&) { requestFail(); }

void DocumentViewController::btnBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace screens::document
