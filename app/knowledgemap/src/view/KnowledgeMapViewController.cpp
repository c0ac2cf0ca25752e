/*
 * Runs the knowledge map screen: a coloured bar with back, search, praise and comment buttons,
 * over a zoomable scroll view that holds a KnowledgeMapView. Loading takes two downloads in order.
 * First comes an XML index whose nested json element names a path on the resource server, then the
 * map JSON from that path, which showMap parses and hands to the map view. Each reply is accepted
 * only while the screen is alive and its request is still the one held in connXml_ or connMap_.
 * Afterwards, scrolling and zooming drive the map view's keepGroupsNear. Folding in the map nudges
 * the offset and unfolding scrolls the branch into sight, both to run the same pass again.
 */
#include "knowledgemap/view/KnowledgeMapViewController.h"

#include <foundation/Log.h>
#include <foundation/Url.h>
#include <foundation/UserDefaults.h>
#include <foundation/Utf.h>
#include <net/request/HTTPRequest.h>
#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <net/service/ResourceServices.h>
#include <net/xml/XmlTree.h>

#include <shell/AppSettings.h>
#include <shell/HeaderControls.h>
#include <shell/ScreenRouter.h>
#include <shell/widgets/CommentViewController.h>
#include <shell/widgets/PlusOneFlight.h>
#include <shell/widgets/ProgressHUD.h>

#include "knowledgemap/model/JsonParser.h"
#include "knowledgemap/view/KnowledgeMapView.h"
#include "knowledgemap/view/LinesService.h"
#include "knowledgemap/view/ViewUtils.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>

namespace knowledgemap {

namespace {


double screenWidth() { return ui::Screen::main().bounds().width; }
double screenHeight() { return ui::Screen::main().bounds().height; }
bool tallBar() { return net::CommUtils::navHeight() == 64; }

// The praise count as the bar shows it: "(n)".
std::string countText(int32_t count) { return std::string("(").append(std::to_string(count)).append(")"); }

bool isSuccessStatus(int status) { return status >= 200 && status < 300; }

// The image is optional. A button made with nullptr is an invisible hit area, which buildBar lays
// over each icon.
std::shared_ptr<ui::Button> addButton(ui::View& parent, const ui::Rect& frame, const char* image,
                                      ui::ControlAction action) {
    auto button = std::make_shared<ui::Button>(frame);
    if (image) button->setBackgroundImage(ui::Image::named(image), ui::ControlStateNormal);
    button->addTarget(std::move(action), ui::ControlEventTouchUpInside);
    parent.addSubview(button);
    return button;
}

}  // namespace

// A configured resource server wins. Otherwise the origin comes from the content server's base
// URL: its scheme, its host and, when one is given, its port, with any path dropped. A base URL
// that does not parse yields an empty string.
std::string resourceServerBase() {
    const std::string& configured = shell::AppSettings::current().resourceServerUrl;
    if (!configured.empty()) return configured;
    const auto api = foundation::Url::parse(net::ContentServerSettings::baseUrl());
    if (!api) return {};
    std::string origin = api->scheme() + "://" + api->host();
    if (api->port()) origin.append(":").append(std::to_string(*api->port()));
    return origin;
}

std::optional<std::string> mindMapAddress(const std::string& base, std::string_view path) {
    // The index reply may pick only a path, never a server. The path must start with exactly one
    // slash and hold no '@', backslash, space, control character or DEL. Example: "/maps/1.json"
    // is appended to the base, while "//other/x" or "/a@b" give nullopt.
    if (path.empty() || path.front() != '/' || path.substr(0, 2) == "//") return std::nullopt;
    for (const char c : path)
        if (c == '@' || c == '\\' || static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    std::string address = base + std::string(path);
    const auto url = foundation::Url::parse(address);
    const auto origin = foundation::Url::parse(base);
    // After joining, the address must still parse to the base's scheme, host and port, so a path
    // cannot move the download to another origin.
    if (!url || !origin || url->scheme() != origin->scheme() || url->host() != origin->host() ||
        url->port() != origin->port())
        return std::nullopt;
    return address;
}

KnowledgeMapViewController::KnowledgeMapViewController() = default;

// Both requests lose their callbacks and stop, so neither reports to a screen that is being
// destroyed.
KnowledgeMapViewController::~KnowledgeMapViewController() {
    for (auto* connection : {&connXml_, &connMap_})
        if (*connection) (*connection)->clearDelegatesAndCancel();
}

void KnowledgeMapViewController::setCustomerTitle(const std::string& title) {
    // The title sits 20 points lower in the bar when tallBar holds, and spans the screen width
    // less 160.
    auto label = std::make_shared<ui::Label>(ui::Rect{40, tallBar() ? 20.0 : 0.0, screenWidth() - 160, 44});
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(ui::Color::whiteColor());
    label->setFont(ui::Font::systemFont(18));
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setText(title);
    view().addSubview(label);
    if (plabel_) shell::endTitleBefore(*label, *plabel_);
}

// ---- life cycle ------------------------------------------------------------------------------

void KnowledgeMapViewController::viewDidLoad() {
    shell::BaseViewController::viewDidLoad();
    ui::View& root = view();
    const double W = screenWidth(), H = screenHeight();
    const double N = net::CommUtils::navHeight();

    // The HUD stays up until a scroll or a failed download hides it, or until showMessage puts a
    // text HUD in hud_.
    hud_ = shell::ProgressHUD::withView(root);
    root.addSubview(hud_);
    hud_->setLabelText("加载中");
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);

    auto bar = ui::View::make({0, 0, W, N});
    bar->setBackgroundColor(ui::Color::withRGB(0.8862745098039215, 0.1411764705882353, 0.15294117647058825, 1));
    root.addSubview(bar);
    root.setBackgroundColor(ui::Color::withRGB(0.9490196078431372, 0.9490196078431372, 0.9490196078431372, 1));

    scaleNum_ = 1.0f;
    // The scroll view is made here but joins the screen only in showMap, once there is a map to
    // hold.
    scrollKMapView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, N, W, H - N});
    scrollKMapView_->setScrollsToTop(false);

    buildBar();
    // Both buffers are emptied before the first request starts, because the download callbacks
    // only ever append.
    downloadedData_.clear();
    downloadedDataMap_.clear();
    connXml_ = startDownload(resourseUrl_, downloadedData_, true);
}

void KnowledgeMapViewController::buildBar() {
    ui::View& root = view();
    const double W = screenWidth();
    const bool tall = tallBar();
    const double N = net::CommUtils::navHeight();
    std::weak_ptr<KnowledgeMapViewController> weak = self<KnowledgeMapViewController>();
    // Turns a member function into a button action that holds the screen weakly. The buttons kept
    // by the screen's own view then do not keep the screen alive, and a tap after it is gone does
    // nothing.
    const auto calling = [weak](void (KnowledgeMapViewController::*method)()) {
        return [weak, method](ui::Control&) {
            if (auto screen = weak.lock()) (screen.get()->*method)();
        };
    };

    // Each icon button is paired with a larger invisible button over the same place, so a tap near
    // the icon also counts.
    addButton(root, {10, tall ? 32.0 : 12.0, 19, 19}, "后退_图标", calling(&KnowledgeMapViewController::btnBack));
    addButton(root, {0, tall ? 20.0 : 0.0, 54, N}, nullptr, calling(&KnowledgeMapViewController::btnBack));

    // The login callback holds the screen weakly as well.
    commentLoginObserver_ = shell::CommentViewController::observeLoginRequests(root, [weak] {
        if (auto screen = weak.lock()) screen->commentLogin();
    });

    const bool system7 = ui::Device::current().systemVersionNumber() >= 7;
    auto search = addButton(root, {W - 35, system7 ? 31.0 : 11.0, 21, 21}, "搜索_图标",
                            calling(&KnowledgeMapViewController::searchBtnClick));
    search->setTag(kSearchButtonTag);
    addButton(root, {W - 50, 0, 84, N}, nullptr, calling(&KnowledgeMapViewController::searchBtnClick));

    // The data counts as praised when any value is stored under praiseKey. The label then shows
    // praisecount_ + 1, as praiseFinish leaves it after a successful praise.
    const bool praised = net::CommUtils::userDefaults().objectForKey(praiseKey()).isNull() == false;
    plabel_ = std::make_shared<ui::Label>(ui::Rect{W - 130, tall ? 48.0 : 29.0, 40, 15});
    plabel_->setBackgroundColor(ui::Color::clearColor());
    plabel_->setFont(ui::Font::systemFont(12));
    plabel_->setTextAlignment(ui::TextAlignment::Center);
    plabel_->setTextColor(ui::Color::whiteColor());
    plabel_->setText(countText(praised ? praisecount_ + 1 : praisecount_));
    root.addSubview(plabel_);

    auto praise = addButton(root, {W - 120, tall ? 30.0 : 10.0, 19, 19}, "点赞_图标",
                            calling(&KnowledgeMapViewController::praiseBtnClick));
    // The selected state shows the praised icon, so setSelected alone carries the praised look.
    praise->setBackgroundImage(ui::Image::named("已赞_图标"), ui::ControlStateSelected);
    praise->setSelected(praised);
    praise->setTag(kPraiseButtonTag);
    praise->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    addButton(root, {W - 135, tall ? 20.0 : 0.0, 44, 40}, nullptr, calling(&KnowledgeMapViewController::praiseBtnClick));

    auto comment = addButton(root, {W - 80, tall ? 32.0 : 12.0, 19, 19}, "评论_图标",
                             calling(&KnowledgeMapViewController::commentBtnClick));
    comment->setTag(kPraiseButtonTag);
    comment->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    addButton(root, {W - 95, tall ? 20.0 : 0.0, 44, 40}, nullptr, calling(&KnowledgeMapViewController::commentBtnClick));
}

void KnowledgeMapViewController::viewWillAppear(bool animated) {
    shell::BaseViewController::viewWillAppear(animated);
    shell::CommentViewController::hostWillAppear(view());
}

// ---- the two downloads -----------------------------------------------------------------------

std::shared_ptr<net::HTTPRequest> KnowledgeMapViewController::startDownload(const std::string& address,
                                                                            std::string& buffer, bool isIndex) {
    auto request = net::HTTPRequest::requestWithURL(foundation::Url::parse(address));
    std::weak_ptr<KnowledgeMapViewController> weak = self<KnowledgeMapViewController>();
    // The raw pointer is only compared with the held connection, never called through.
    const net::HTTPRequest* running = request.get();
    // Replies of a download this screen no longer waits for are dropped.
    const auto current = [weak, running, isIndex]() -> std::shared_ptr<KnowledgeMapViewController> {
        auto screen = weak.lock();
        // Each kind of download is checked against its own slot. A request that was replaced, or
        // whose screen is gone, is ignored.
        if (!screen || (isIndex ? screen->connXml_ : screen->connMap_).get() != running) return nullptr;
        return screen;
    };
    // buffer is a member of the screen taken by reference. It is written only after current() has
    // found the screen alive.
    request->setDataReceivedBlock([current, &buffer](net::ByteView bytes) {
        if (current()) buffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    });
    request->setCompletionBlock([current, isIndex] {
        auto screen = current();
        if (!screen) return;
        const auto keep = isIndex ? screen->connXml_ : screen->connMap_;   // alive to the end of its report
        if (isIndex) screen->indexDidFinishLoading(*keep);
        else screen->mapDidFinishLoading(*keep);
    });
    request->setFailedBlock([current] {
        if (auto screen = current()) screen->downloadFailed();
    });
    // The screen waits on it: one that trickles ends too, not only one that goes silent.
    request->setTransferFloor(net::kAwaitedReplyFloor);
    request->startAsynchronous();
    // The caller stores the result in connXml_ or connMap_. Until it does, current() treats every
    // callback of this request as stale.
    return request;
}

// The download fails on any of these: a status outside 200..299, no json element inside a json
// element under the root, or a path that mindMapAddress rejects. The reply is passed through
// foundation::utf::sanitized before it is parsed as XML.
void KnowledgeMapViewController::indexDidFinishLoading(const net::HTTPRequest& request) {
    if (!isSuccessStatus(request.responseStatusCode())) return downloadFailed();
    auto tree = net::XmlTree::newXmlTreeWithXMLString(foundation::utf::sanitized(downloadedData_));
    const net::_XmlTreeElement* root = tree ? tree.value()->rootXMLElement() : nullptr;
    const net::_XmlTreeElement* outer = net::XmlTree::childElementNamed("json", root);
    const net::_XmlTreeElement* inner = net::XmlTree::childElementNamed("json", outer);
    if (!inner) return downloadFailed();
    const auto address = mindMapAddress(resourceServerBase(), net::XmlTree::textForElement(inner));
    if (!address) return downloadFailed();
    foundation::log::info("jjj:", *address);
    connMap_ = startDownload(*address, downloadedDataMap_, false);
}

void KnowledgeMapViewController::mapDidFinishLoading(const net::HTTPRequest& request) {
    if (!isSuccessStatus(request.responseStatusCode())) return downloadFailed();
    showMap(foundation::utf::sanitized(downloadedDataMap_));
}

void KnowledgeMapViewController::downloadFailed() {
    if (hud_) hud_->hide(true);
    requestFail();
}

// A document that does not parse is mapped as an empty value rather than skipped. update then
// decides from the result whether a map or the data error is shown.
void KnowledgeMapViewController::showMap(const std::string& document) {
    const JsonParser parser;
    const auto parsed = parser.parser(document);
    const foundation::Value none;
    MappingResult result = parser.toObjecta(parsed ? *parsed : none, "KMap", mindMapPropertyMap());

    const double W = screenWidth(), H = screenHeight();
    // The map view is screen-sized only for the layout. Once update has the totals, its frame
    // becomes the left plus right width by the total height plus a band above and below. Example:
    // left 800, right 700 and height 1200 give 1500 by 1200 + 2 * kMapTopBand.
    knowledgeMapView_ = std::make_shared<KnowledgeMapView>(ui::Rect{0, 0, W, H});
    knowledgeMapView_->update(std::move(result));
    const int64_t left = knowledgeMapView_->leftTotalWidth();
    const int64_t height = knowledgeMapView_->totalHight();
    knowledgeMapView_->setFrame({0, 0, static_cast<double>(left + knowledgeMapView_->rightTotalWidth()),
                                 static_cast<double>(height + 2 * kMapTopBand)});
    knowledgeMapView_->setTag(kMapViewTag);
    // Folds of this screen's own map: another map screen may stand in the same stack.
    std::weak_ptr<KnowledgeMapViewController> weak = self<KnowledgeMapViewController>();
    // The token is kept so btnBack can remove the observer before the screen leaves. Its callback
    // holds the screen weakly.
    viewNeedChangeObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kViewNeedChange, knowledgeMapView_.get(), [weak](const foundation::Notification&) {
            if (auto screen = weak.lock()) screen->viewNeedChange();
        });

    knowledgeMapView_->setBranchUnfolded([weak](const ui::Rect& control, const ui::Rect& children) {
        if (auto screen = weak.lock()) screen->bringIntoSight(control, children);
    });

    ui::ScrollView& scroll = *scrollKMapView_;
    scroll.setBackgroundColor(ViewUtils::getColor("dcdcdc"));
    scroll.setBounces(true);
    scroll.setScrollEnabled(true);
    // Zoom runs from 1 to 2, and viewForZoomingInScrollView finds the map by kMapViewTag as the
    // view that zooms.
    scroll.setMinimumZoomScale(1.0);
    scroll.setMaximumZoomScale(2.0);
    scroll.setContentSize(knowledgeMapView_->frame().size());
    scroll.setDelegate(self<KnowledgeMapViewController>());
    scroll.addSubview(knowledgeMapView_);
    // The first offset centres the root label on screen. Example: left 800 on a 375-wide screen
    // gives x = 800 - 187.5 = 612.5.
    scroll.setContentOffset({static_cast<double>(left) - W / 2, static_cast<double>(height / 2) - H / 2 + kMapTopBand});
    view().addSubview(scrollKMapView_);
}

// ---- keeping only the groups near the visible area -------------------------------------------

void KnowledgeMapViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (hud_) hud_->hide(true);
    // The whole screen's size, not the scroll view's, stands for the visible area.
    if (knowledgeMapView_)
        knowledgeMapView_->keepGroupsNear(scrollView.contentOffset(), scaleNum_, ui::Screen::main().bounds().size());
}

ui::View* KnowledgeMapViewController::viewForZoomingInScrollView(ui::ScrollView& scrollView) {
    return scrollView.viewWithTag(kMapViewTag);
}

void KnowledgeMapViewController::scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View*, double scale) {
    // The scale is stored for later keepGroupsNear calls. The one-point nudge moves the offset so
    // the groups are rechecked at the new scale through scrollViewDidScroll.
    scaleNum_ = static_cast<float>(scale);
    const ui::Point offset = scrollView.contentOffset();
    scrollKMapView_->setContentOffset({offset.x - 1, offset.y - 1});
}

void KnowledgeMapViewController::viewNeedChange() {
    const ui::Point offset = scrollKMapView_->contentOffset();
    // A fold changes which groups need layers without any scrolling. The one-point shift stands in
    // for a scroll so keepGroupsNear runs again.
    scrollKMapView_->setContentOffset({offset.x + 1, offset.y});
}

// Both rectangles arrive in map coordinates and are converted to the scroll view's. Example of the
// height clamp: control middle 510, union y 100 to 1100 and a visible height of 600 give 510 - 300
// = 210, which lies inside 100..500, so y is 210.
void KnowledgeMapViewController::bringIntoSight(const ui::Rect& control, const ui::Rect& children) {
    ui::ScrollView& scroll = *scrollKMapView_;
    const ui::Rect tapped = knowledgeMapView_->convertRectTo(control, &scroll);
    const ui::Rect branch = knowledgeMapView_->convertRectTo(children, &scroll);
    const ui::Size seen = scroll.bounds().size();
    // The control and its children; where they do not fit, the control and the children nearest it.
    ui::Rect wanted = tapped.unite(branch);
    // When the union is too wide, a screen-wide window is kept against the control on the side
    // away from its branch.
    if (wanted.width > seen.width) {
        wanted.x = branch.x < tapped.x ? tapped.maxX() - seen.width : tapped.x;
        wanted.width = seen.width;
    }
    // When the union is too tall, the window is centred on the control's middle and clamped to
    // stay inside the union. The lower clamp bound never passes the upper, because here the union
    // is taller than the visible height.
    if (wanted.height > seen.height) {
        wanted.y = std::clamp(tapped.midY() - seen.height / 2, wanted.y, wanted.maxY() - seen.height);
        wanted.height = seen.height;
    }
    scroll.scrollRectToVisible(wanted, true);
}

// Example: a scroll frame 375 by 600 at scale 2 gives a rectangle 187.5 by 300 centred on center.
ui::Rect KnowledgeMapViewController::zoomRectForScale(float scale, ui::Point center) const {
    const ui::Rect bounds = scrollKMapView_->frame();
    const double width = bounds.width / scale, height = bounds.height / scale;
    return {center.x - width / 2, center.y - height / 2, width, height};
}

// ---- the bar ---------------------------------------------------------------------------------

void KnowledgeMapViewController::btnBack() {
    // The observer goes first, so no fold notification reaches the screen once it is popped.
    viewNeedChangeObserver_.remove();
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void KnowledgeMapViewController::searchBtnClick() {
    shell::ScreenRouter::shared().push(*this, shell::screen_names::kList,
                                       foundation::Value::dictionary({{"isNews", false}, {"isSearch", 1}, {"customerTitle", "搜索"}}));
}

// The key is per data id: dataId_ 42 gives "zanTag42".
std::string KnowledgeMapViewController::praiseKey() const { return std::string("zanTag").append(std::to_string(dataId_)); }

void KnowledgeMapViewController::showMessage(const std::string& text) {
    // The text HUD replaces hud_, so a later scroll hides it in place of the loading HUD.
    hud_ = shell::ProgressHUD::showText(view(), text);
}

void KnowledgeMapViewController::praiseBtnClick() {
    // A stored value under praiseKey means this data was already praised here, so no request is
    // sent.
    if (!net::CommUtils::userDefaults().objectForKey(praiseKey()).isNull()) {
        showMessage("已赞");
        return;
    }
    // The plus-one animation runs before any reply. The count and the stored mark change only on
    // success.
    shell::flyPlusOne(view(), screenWidth() - 120, kPlusOneTag);
    net::PraiseNetWorkService::sharedPraiseNetWorkService().requestPraise(
        &KnowledgeMapViewController::praiseFinish, self<KnowledgeMapViewController>(), dataId_);
}

void KnowledgeMapViewController::praiseFinish(const foundation::Value& reply) {
    foundation::log::info("赞:", reply.description());
    // Only status 0 counts as success. Any other reply leaves the count, the key and the button as
    // they were.
    if (reply["status"].intValue() != 0) return;
    showMessage("点赞成功");
    plabel_->setText(countText(praisecount_ + 1));
    // The stored value only needs to exist, since both checks test for a non-null object.
    net::CommUtils::userDefaults().set(praiseKey(), "a");
    if (auto* button = view().viewWithTagAs<ui::Button>(kPraiseButtonTag)) button->setSelected(true);
}

void KnowledgeMapViewController::commentBtnClick() {
    shell::CommentViewController::openOver(view(), dataId_);
}

void KnowledgeMapViewController::commentLogin() {
    shell::ScreenRouter::shared().presentInNavigationController(*this, shell::screen_names::kLogin);
}

}  // namespace knowledgemap
