/*
 * Shows a resource page by page in a web view. viewDidLoad asks the XML service for the page list
 * at resourseUrl_, and requestFinish reads it with readPageList and opens the first page. Every
 * page address is the resource server base plus a path that starts with "/". currentPage_ indexes
 * htmlPath_; previous, next and a chapter picked in the contents viewer move it, and each load
 * shows the single loading HUD over the web view until the page finishes or fails. Praise sends a
 * call and, once the call succeeds, stores a mark under a key made from dataId_ in user defaults,
 * so later openings show the resource as already praised.
 */
#include "screens/reader/NewsDetailViewController.h"

#include <foundation/PercentEscapes.h>
#include <foundation/UserDefaults.h>
#include <foundation/Url.h>

#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>
#include <net/service/XmlRequestNetWorkService.h>
#include <net/xml/XmlTree.h>

#include <shell/AppSettings.h>
#include <shell/HeaderControls.h>
#include <shell/RequestWebLoader.h>
#include <shell/ScreenRouter.h>
#include <shell/widgets/CommentViewController.h>
#include <shell/widgets/PlusOneFlight.h>
#include <shell/widgets/ProgressHUD.h>

#include <ui/Image.h>
#include <ui/NavigationController.h>
#include <ui/Screen.h>

namespace screens::reader {
namespace {

// A path ending in this text is taken as the contents page rather than a reading page.
constexpr const char* kContentsPageSuffix = "b_content.xhtml";
// Posted by the contents page's viewer, as its sender, with the picked chapter's address.
constexpr const char* kDocumentClickNotification = "documentClick";

// One key per resource: for example, dataId 901 gives "zanTag901".
std::string praiseKey(int32_t dataId) { return "zanTag" + std::to_string(dataId); }

// The resource server's base followed directly by the path, as an address the web view takes.
std::optional<foundation::Url> pageAddress(const std::string& address) {
    // The address is tried as written first; only if it does not parse is it percent-escaped and
    // tried again. If both attempts fail the result is empty, and load then does nothing.
    if (auto url = foundation::Url::parse(address)) return url;
    return foundation::Url::parse(foundation::addPercentEscapes(address, foundation::EscapeSetKind::UrlIllegal));
}

// Read anew on each call, so a change to the settings applies to the next page opened.
std::string resourceBase() { return shell::AppSettings::current().resourceServerUrl; }

}  // namespace

// Walks the "chapters" siblings under the root's "xhtml" child. For example, "/a/1.xhtml",
// "/a/b_content.xhtml" and "res/2.xhtml" give htmlPath ["/a/1.xhtml"] and documentPath
// "/a/b_content.xhtml"; the third is skipped for lacking a leading "/". found is true even when
// every path is skipped, and if several contents pages appear the last one wins.
PageList readPageList(const std::string& xml) {
    PageList list;
    auto tree = net::XmlTree::newXmlTreeWithXMLString(xml);
    // Text that does not parse gives an empty list with found false.
    if (!tree) return list;
    const net::_XmlTreeElement* xhtml = net::XmlTree::childElementNamed("xhtml", tree.value()->rootXMLElement());
    const net::_XmlTreeElement* chapter = net::XmlTree::childElementNamed("chapters", xhtml);
    list.found = chapter != nullptr;
    for (; chapter; chapter = net::XmlTree::nextSiblingNamed("chapters", chapter)) {
        const std::string path(net::XmlTree::textForElement(chapter));
        if (path.empty() || path.front() != '/') continue;
        if (path.ends_with(kContentsPageSuffix))
            list.documentPath = path;
        else
            list.htmlPath.push_back(path);
    }
    return list;
}

NewsDetailViewController::NewsDetailViewController() = default;

NewsDetailViewController::~NewsDetailViewController() {
    // Pending praise and page-list replies for this reader are dropped, so neither reaches it
    // after it is gone.
    net::PraiseNetWorkService::sharedPraiseNetWorkService().cancelRequest(this);
    net::XmlRequestNetWorkService::sharedXmlRequestNetWorkService().cancelRequest(this);
}

// ---- life cycle ---------------------------------------------------------------------------------

void NewsDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto self = this->self<NewsDetailViewController>();
    std::weak_ptr<NewsDetailViewController> weak = self;
    // The observer holds the reader weakly, so a login request after the reader is gone calls
    // nothing.
    commentLoginObserver_ = shell::CommentViewController::observeLoginRequests(view(), [weak] {
        if (auto s = weak.lock()) s->commentLogin();
    });

    const double S = ui::Screen::main().bounds().width;
    const double N = net::CommUtils::navHeight();
    const double V = view().bounds().height;
    shell::addHeaderBar(view(), S);
    view().setBackgroundColor(shell::screenGrey());

    // The web view fills the area below the header, N high at the top.
    web_ = shell::makeContentWebView({0, N, S, V - N}, self);
    view().addSubview(web_);

    shell::addImageButton(view(), {10, shell::headerTop(32, 12), 19, 19}, "后退_图标",
                          shell::calling(self, &NewsDetailViewController::btnBack));
    shell::addClearButton(view(), {0, 0, 124, N}, shell::calling(self, &NewsDetailViewController::btnBack));
    auto titleLabel = shell::addHeaderTitle(view(), S, {40, shell::headerTop(20, 0), 140, 44}, title(), 18);

    // The HUD goes up before the page-list call. It comes down when the first page finishes, on
    // any failure, or in requestFinish when no page can be opened.
    showLoading();
    // resourseUrl_ must already be set, because it is read here, once.
    net::XmlRequestNetWorkService::sharedXmlRequestNetWorkService().requestXmlContent(
        &NewsDetailViewController::requestFinish, self, resourseUrl_);

    auto search = shell::addImageButton(view(), {S - 35, shell::headerTop(31, 11), 21, 21}, "搜索_图标",
                                        shell::calling(self, &NewsDetailViewController::searchBtnClick));
    search->setTag(kSearchTag);
    shell::addClearButton(view(), {S - 50, 0, 84, N}, shell::calling(self, &NewsDetailViewController::searchBtnClick));

    // The right group comes before the title is shortened, because plabel_ is made there; types
    // with no praise group leave it null and the title at full width.
    buildRightGroup();
    if (plabel_) shell::endTitleBefore(*titleLabel, *plabel_);
    buildPageButtons();
}

void NewsDetailViewController::buildRightGroup() {
    auto self = this->self<NewsDetailViewController>();
    const double S = ui::Screen::main().bounds().width;
    auto mulu = shell::calling(self, &NewsDetailViewController::muluBtnClick);
    // Type 10 has no contents button, so its praise group sits 40 from the right edge. Types 6, 7
    // and 11 get the contents button and the praise group at 80. Any other type gets the contents
    // button only, with no praise or comment buttons.
    double offset = 40;   // type 10: no contents button
    if (typeId_ != 10) {
        shell::addImageButton(view(), {S - 80, shell::headerTop(35, 15), 19, 19}, "目录_图标", mulu);
        shell::addClearButton(view(), {S - 95, shell::headerTop(20, 0), 44, 40}, mulu);
        if (typeId_ != 6 && typeId_ != 7 && typeId_ != 11) return;
        offset = 80;
    }

    // With offset 80 on a 375-wide screen, the count label is at 205, the praise icon at 215 and
    // the comment icon at 255. With offset 40, each is 40 further right.
    plabel_ = std::make_shared<ui::Label>(ui::Rect{S - (offset + 90), shell::headerTop(48, 29), 40, 15});
    plabel_->setBackgroundColor(ui::Color::clearColor());
    plabel_->setFont(ui::Font::systemFont(12));
    plabel_->setTextAlignment(ui::TextAlignment::Center);
    plabel_->setTextColor(ui::Color::whiteColor());
    plabel_->setText("(" + std::to_string(praisecount_) + ")");
    view().addSubview(plabel_);

    auto praise = shell::calling(self, &NewsDetailViewController::praiseBtnClick);
    auto praiseButton = shell::addImageButton(view(), {S - (offset + 80), shell::headerTop(30, 10), 19, 19},
                                              "点赞_图标", praise);
    praiseButton->setImage(ui::Image::named("已赞_图标"), ui::ControlStateSelected);
    praiseButton->setTag(kPraiseTag);
    praiseButton->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    // A resource praised on an earlier visit shows the selected icon and the count passed in plus
    // one.
    if (isPraised()) {
        praiseButton->setSelected(true);
        plabel_->setText("(" + std::to_string(praisecount_ + 1) + ")");
    }
    shell::addClearButton(view(), {S - (offset + 95), shell::headerTop(20, 0), 44, 40}, praise);

    auto comment = shell::calling(self, &NewsDetailViewController::commentBtnClick);
    auto commentButton = shell::addImageButton(view(), {S - (offset + 40), shell::headerTop(32, 12), 19, 19},
                                               "评论_图标", comment);
    commentButton->setTag(kPraiseTag);
    commentButton->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    shell::addClearButton(view(), {S - (offset + 55), shell::headerTop(20, 0), 44, 40}, comment);
}

void NewsDetailViewController::buildPageButtons() {
    auto self = this->self<NewsDetailViewController>();
    const double S = ui::Screen::main().bounds().width;
    const double V = view().bounds().height;
    struct PageButton {
        double x;
        const char *normal, *focus, *title;
        int tag;
        void (NewsDetailViewController::*action)();
    };
    // Each button is 55 wide, so "上一页" ends where "下一页" begins, at the middle of the screen, 30
    // above the bottom edge.
    const PageButton pageButtons[] = {
        {S / 2 - 55, "pre", "preFocus", "上一页", kPreviousTag, &NewsDetailViewController::preBtnClick},
        {S / 2, "next", "nextFocus", "下一页", kNextTag, &NewsDetailViewController::nextBtnClik}};
    for (const PageButton& page : pageButtons) {
        auto button = std::make_shared<ui::Button>(ui::Rect{page.x, V - 30, 55, 25});
        button->setBackgroundImage(ui::Image::named(page.normal), ui::ControlStateNormal);
        button->setBackgroundImage(ui::Image::named(page.focus), ui::ControlStateHighlighted);
        button->setTitle(page.title, ui::ControlStateNormal);
        button->titleLabel().setFont(ui::Font::systemFont(14));
        button->setTitleColor(ui::Color::withRGB255(108, 80, 68), ui::ControlStateNormal);
        button->setTag(page.tag);
        button->addTarget([action = shell::calling(self, page.action)](ui::Control&) { action(); },
                          ui::ControlEventTouchUpInside);
        view().addSubview(button);
    }
}

void NewsDetailViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // An open comment editor gets its keyboard back after the login screen closes.
    shell::CommentViewController::hostWillAppear(view());
}

// ---- the page list and the pages ----------------------------------------------------------------

void NewsDetailViewController::requestFinish(const foundation::Value& xmlText) {
    // Once any page list has arrived, a later failure, such as a praise call, no longer counts as
    // the list failing.
    pageListArrived_ = true;
    pageListFailed_ = false;
    const PageList list = readPageList(xmlText.isString() ? xmlText.string() : std::string());
    if (list.found) {
        // Paths are appended to any already held, not put in place of them.
        htmlPath_.insert(htmlPath_.end(), list.htmlPath.begin(), list.htmlPath.end());
        if (!list.documentPath.empty()) documentPath_ = list.documentPath;
        if (!htmlPath_.empty()) {
            // currentPage_ keeps its starting value of 0, which matches the first path opened.
            openHtml(htmlPath_.front());
            return;
        }
    }
    // No page will load to end the wait.
    hideLoading();
}

void NewsDetailViewController::requestFail() {
    // The praise call fails here too: only a failure before the page list came is the list's.
    if (!pageListArrived_) pageListFailed_ = true;
    BaseViewController::requestFail();
    hideLoading();
}

// path is expected to begin with "/", as readPageList guarantees for the paths it keeps.
void NewsDetailViewController::openHtml(const std::string& path) { load(pageAddress(resourceBase() + path)); }

void NewsDetailViewController::load(const std::optional<foundation::Url>& url) {
    // Nothing happens, and no HUD appears, when the address did not parse or when back has already
    // dropped the web view.
    if (!url || !web_) return;
    // The page shown stays until the next is laid out, a long chapter seconds later: the busy
    // overlay says the next is on its way, as it does for the first.
    showLoading();
    web_->loadRequest(*url);
}

// The HUD comes down when the page has loaded.
void NewsDetailViewController::webViewDidFinishLoad(ui::WebView&) { hideLoading(); }
// A page that cannot be had (no answer, or an error status) is a failure, never a blank page.
void NewsDetailViewController::didFailLoadWithError(ui::WebView&, const ui::WebError&) {
    hideLoading();
    // The common failure notice is shown, and the page already on screen stays.
    BaseViewController::requestFail();
}

void NewsDetailViewController::preBtnClick() {
    // Without its page list the reader knows no first or last page: the load failed.
    if (pageListFailed_) return BaseViewController::requestFail();
    // An index outside the list is set to 0 and reported as the first page. For example, after
    // next on an empty list left -1, previous sets 0 and shows "已是第一页". From page 2, previous
    // opens htmlPath_[1].
    if (currentPage_ <= 0 || size_t(currentPage_) > htmlPath_.size()) {
        currentPage_ = 0;
        showMessage("已是第一页", 1.5, view());
        return;
    }
    --currentPage_;
    openHtml(htmlPath_[size_t(currentPage_)]);
}

void NewsDetailViewController::nextBtnClik() {
    if (pageListFailed_) return BaseViewController::requestFail();
    // With 3 paths and currentPage_ 1, next opens index 2. From 2 it stays at 2 and shows
    // "已是最后一页". With no paths, currentPage_ becomes -1.
    if (currentPage_ + 1 >= 0 && size_t(currentPage_ + 1) < htmlPath_.size()) {
        ++currentPage_;
        openHtml(htmlPath_[size_t(currentPage_)]);
        return;
    }
    currentPage_ = int32_t(htmlPath_.size()) - 1;
    showMessage("已是最后一页", 1.5, view());
}

void NewsDetailViewController::muluBtnClick() {
    auto viewer = shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kDocument, foundation::Value::dictionary({{"documentPath", resourceBase() + documentPath_}}));
    // No observer is added when the router pushed nothing.
    if (!viewer) return;
    // Only the chapter picked in this reader's own contents page: another reader on the stack has
    // contents of its own.
    std::weak_ptr<NewsDetailViewController> weak = this->self<NewsDetailViewController>();
    std::weak_ptr<ui::ViewController> contents = viewer;
    // Only notifications sent by this viewer are heard, and replacing the token means only the
    // latest viewer's notifications are taken.
    documentClickObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kDocumentClickNotification, viewer.get(), [weak, contents](const foundation::Notification& n) {
            auto s = weak.lock();
            // A viewer gone long ago may share its address with a new one.
            if (s && !contents.expired() && n.userInfo.isString()) s->documentClick(n.userInfo.string());
        });
}

void NewsDetailViewController::documentClick(const std::string& address) {
    // The last path the address ends with sets currentPage_; an address that matches no path
    // leaves currentPage_ unchanged.
    for (size_t i = 0; i < htmlPath_.size(); ++i)
        if (address.ends_with(htmlPath_[i])) currentPage_ = int32_t(i);
    // The address is loaded as given; no base is added.
    load(pageAddress(address));
}

// ---- praise, comments, search, back -------------------------------------------------------------

bool NewsDetailViewController::isPraised() const {
    // Any value stored under the key counts as praised.
    return !net::CommUtils::userDefaults().objectForKey(praiseKey(dataId_)).isNull();
}

void NewsDetailViewController::praiseBtnClick() {
    if (isPraised()) {
        showMessage("已赞", 1.0, view());
        return;
    }
    // This matches the praise icon's x: S - 160 with offset 80, and 40 further right (S - 120) for
    // type 10, where the offset is 40.
    const double left = ui::Screen::main().bounds().width - 160 + (typeId_ == 10 ? 40 : 0);
    shell::flyPlusOne(view(), left, kFlyingPlusOneTag);
    // Nothing is stored until the reply arrives, so a second tap before then sends another call.
    net::PraiseNetWorkService::sharedPraiseNetWorkService().requestPraise(
        &NewsDetailViewController::praiseFinish, self<NewsDetailViewController>(), dataId_);
}

void NewsDetailViewController::praiseFinish(const foundation::Value& reply) {
    // A refused praise changes nothing, though the flying +1 has already been shown.
    if (reply["status"].intValue() != 0) return;
    if (web_) showMessage("点赞成功", 1.0, *web_);
    if (plabel_) plabel_->setText("(" + std::to_string(praisecount_ + 1) + ")");
    // The stored mark makes isPraised true here and whenever the same resource is opened later.
    net::CommUtils::userDefaults().set(praiseKey(dataId_), "a");
    // The button picked by the tag is switched to its selected "已赞" image.
    if (auto* praise = view().viewWithTagAs<ui::Button>(kPraiseTag)) praise->setSelected(true);
}

void NewsDetailViewController::commentBtnClick() {
    shell::CommentViewController::openOver(view(), dataId_);
}

void NewsDetailViewController::commentLogin() {
    // Login opens in its own navigation controller; on return, viewWillAppear gives the comment
    // editor its keyboard back.
    shell::ScreenRouter::shared().presentInNavigationController(*this, shell::screen_names::kLogin);
}

void NewsDetailViewController::searchBtnClick() {
    shell::ScreenRouter::shared().push(*this, shell::screen_names::kList,
                                       foundation::Value::dictionary({{"isSearch", true}, {"customerTitle", "搜索"}}));
}

void NewsDetailViewController::btnBack() {
    if (web_) {
        // The load is stopped and the view dropped before popping; after this, load does nothing
        // because web_ is null.
        web_->stopLoading();
        web_->removeFromSuperview();
        web_.reset();
    }
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- overlays -----------------------------------------------------------------------------------

void NewsDetailViewController::showMessage(const std::string& text, double seconds, ui::View& over) {
    shell::ProgressHUD::showText(over, text, seconds);
}

void NewsDetailViewController::showLoading() {
    // One overlay at a time: one still up (or fading) gives way to the new one.
    if (hud_) hud_->hide(false);
    // The HUD is made over the web view, so web_ must exist whenever this runs.
    hud_ = shell::ProgressHUD::withView(*web_);
    web_->addSubview(hud_);
    hud_->setLabelText("加载中");
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);
}

void NewsDetailViewController::hideLoading() {
    if (hud_) hud_->hide(true);
}

}  // namespace screens::reader
