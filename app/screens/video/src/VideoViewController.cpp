/*
 * Builds a video screen: a header with back, praise, comment and search controls, then a player
 * made once the screen's XML document names an m3u8 stream. viewDidLoad builds the header and
 * requests resourseUrl_, and requestFinish turns the m3u8 text into an address on the resource
 * server. It then makes the VideoView and subscribes to that view's full-screen and end
 * notifications, which resize the player or take this screen off the navigation stack. Praise
 * state is kept in user defaults per dataId_. The destructor cancels pending requests and removes
 * the player's entries from user defaults.
 */
#include "screens/video/VideoViewController.h"

#include <foundation/UserDefaults.h>
#include <net/service/CommUtils.h>
#include <net/service/ResourceServices.h>
#include <net/service/XmlRequestNetWorkService.h>
#include <net/xml/XmlTree.h>

#include <shell/AppSettings.h>
#include <shell/HeaderControls.h>
#include <shell/ScreenRouter.h>
#include <shell/widgets/CommentViewController.h>
#include <shell/widgets/PlusOneFlight.h>
#include <shell/widgets/ProgressHUD.h>

#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace screens::video {
namespace {

// Length of the animation between the embedded and the full-screen player frame, in seconds.
constexpr double kFullScreenSeconds = 0.8;

foundation::UserDefaults& defaults() { return net::CommUtils::userDefaults(); }

// Key under which a praise is remembered; dataId 42 gives "zanTag42", so each item has its own
// entry.
std::string praiseKey(int32_t dataId) { return "zanTag" + std::to_string(dataId); }

// Picks status-bar and search-icon offsets that differ on system version 7 and later.
bool isVersion7OrLater() { return ui::Device::current().systemVersionNumber() >= 7; }

// Wraps a member function in a closure that holds the screen only weakly, so buttons do not keep
// it alive, and the call does nothing once the screen is gone.
template <class Screen>
std::function<void()> calling(const std::weak_ptr<Screen>& weak, void (Screen::*method)()) {
    return [weak, method] {
        if (auto screen = weak.lock()) ((*screen).*method)();
    };
}

// Returns the button so the caller can set tags or more images; with a null image it gets a clear
// background and serves as an invisible hit area.
std::shared_ptr<ui::Button> addButton(ui::View& parent, const ui::Rect& frame, const char* image,
                                      std::function<void()> action) {
    auto button = std::make_shared<ui::Button>(frame);
    if (image) button->setBackgroundImage(ui::Image::named(image), ui::ControlStateNormal);
    else button->setBackgroundColor(ui::Color::clearColor());
    button->addTarget([action = std::move(action)](ui::Control&) { action(); }, ui::ControlEventTouchUpInside);
    parent.addSubview(button);
    return button;
}

}  // namespace

// Joins a path onto the server base only if it is a single-slash absolute path without '@' or
// backslash: "/v/a.m3u8" gives base + "/v/a.m3u8", while "//host/a", "v/a" or "/a@b" give nullopt,
// and then no player is made.
std::optional<std::string> streamAddress(const std::string& resourceBase, const std::string& path) {
    if (!path.starts_with('/') || path.starts_with("//") || path.find_first_of("@\\") != std::string::npos)
        return std::nullopt;
    return resourceBase + path;
}

// Both services' pending requests for this screen are cancelled first, so no reply reaches a
// destroyed object; everything after concerns the player and is skipped if none was made.
VideoViewController::~VideoViewController() {
    net::PraiseNetWorkService::sharedPraiseNetWorkService().cancelRequest(this);
    net::XmlRequestNetWorkService::sharedXmlRequestNetWorkService().cancelRequest(this);
    if (!videov_) return;
    namespace keys = video_defaults;
    // Only what this screen's player owns: a player lower in the stack reads the same keys. The
    // full-screen flag goes too, or the next video screen would take its first zoom press for
    // leaving full screen.
    if (videov_->isFullScreen()) defaults().remove(keys::kFullScreen);
    // Without a current item nothing played, so the pause and clear notifications and the frame
    // keys are left alone.
    if (!videov_->playerItem()) return;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Sent with this player as the object, so listeners filtering on another player are not
    // reached.
    center.post(kVideoPauseNotification, videov_.get());
    if (videov_->ownsFrameKeys())
        for (const char* key : {keys::kButtonsDisabled, keys::kEmbedded, keys::kXFrame, keys::kYFrame, keys::kWFrame,
                                keys::kHFrame})
            defaults().remove(key);
    center.post(kClearNotification, videov_.get());
    videov_.reset();
}

// ---- life cycle -------------------------------------------------------------------------------

void VideoViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    std::weak_ptr<VideoViewController> weak = self<VideoViewController>();
    // Login requests from the comment panel opened over this view come back here through a weak
    // reference and present the login screen.
    commentLoginObserver_ = shell::CommentViewController::observeLoginRequests(view(), [weak] {
        if (auto screen = weak.lock()) screen->commentLogin();
    });
    view().setBackgroundColor(ui::Color::withWhite(0.9490196078431372, 1));
    // The header is built before the document request, so its controls exist while the reply is
    // pending.
    buildHeader();
    // The reply goes to requestFinish with a weak reference, so it does not keep a closed screen
    // alive.
    net::XmlRequestNetWorkService::sharedXmlRequestNetWorkService().requestXmlContent(
        &VideoViewController::requestFinish, weak, resourseUrl_);
}

void VideoViewController::buildHeader() {
    std::weak_ptr<VideoViewController> weak = self<VideoViewController>();
    const double n = net::CommUtils::navHeight();
    // Offsets depend on the navigation height: with n == 64 the tall value is used (the back icon
    // sits at y 32), with any other height the low one (y 12).
    const auto top = [n](double tall, double low) { return n == 64 ? tall : low; };
    const double screenWidth = ui::Screen::main().bounds().width;
    const double viewWidth = view().bounds().width;

    // The bar is n tall and starts 900 wide; its flexible width lets it follow the view's width.
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, 900, n});
    header->setBackgroundColor(ui::Color::withRGB(0.8862745098039215, 0.1411764705882353, 0.15294117647058825));
    header->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    view().addSubview(header);

    const auto back = calling(weak, &VideoViewController::btnBack);
    // Each icon is followed by a larger invisible button running the same action, which lies on
    // top of it and widens the area that answers a touch.
    addButton(view(), {10, top(32, 12), 19, 19}, "后退_图标", back);
    addButton(view(), {0, top(20, 0), 54, n}, nullptr, back);

    // The count label sits left of the praise icon, measured from the view's width, and shows
    // praisecount_ in parentheses, e.g. "(5)".
    plabel_ = std::make_shared<ui::Label>(ui::Rect{viewWidth - 135, top(48, 29), 40, 15});
    plabel_->setBackgroundColor(ui::Color::clearColor());
    plabel_->setFont(ui::Font::systemFont(12));
    plabel_->setTextAlignment(ui::TextAlignment::Center);
    plabel_->setTextColor(ui::Color::whiteColor());
    plabel_->setText("(" + std::to_string(praisecount_) + ")");
    view().addSubview(plabel_);

    const auto praise = calling(weak, &VideoViewController::praiseBtnClick);
    auto praiseButton = addButton(view(), {viewWidth - 125, top(30, 10), 19, 19}, "点赞_图标", praise);
    praiseButton->setBackgroundImage(ui::Image::named("已赞_图标"), ui::ControlStateSelected);
    // The selected state, with its own image, shows whether a praise for dataId_ is stored in user
    // defaults.
    praiseButton->setSelected(isPraised());
    // praiseFinish finds this button again by kPraiseTag to mark it selected.
    praiseButton->setTag(kPraiseTag);
    addButton(view(), {viewWidth - 132, top(20, 0), 40, 40}, nullptr, praise);

    const auto comment = calling(weak, &VideoViewController::commentBtnclick);
    auto commentButton = addButton(view(), {screenWidth - 80, top(32, 12), 19, 19}, "评论_图标", comment);
    commentButton->setTag(kPraiseTag);
    // Comment and search positions use the screen width rather than the view's; the flexible left
    // margin keeps the comment icon at the right side when the width changes.
    commentButton->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    addButton(view(), {screenWidth - 90, top(20, 0), 40, 40}, nullptr, comment);

    const auto search = calling(weak, &VideoViewController::searchBtnClick);
    addButton(view(), {screenWidth - 40, isVersion7OrLater() ? 31.0 : 11.0, 21, 21}, "搜索_图标", search)->setTag(kSearchTag);
    addButton(view(), {screenWidth - 40, 0, 40, n}, nullptr, search);

    // A label as the container: it lets touches through to the header's buttons.
    auto titleHolder = std::make_shared<ui::Label>(ui::Rect{0, 0, screenWidth, n});
    titleHolder->setBackgroundColor(ui::Color::clearColor());
    auto title = std::make_shared<ui::Label>(ui::Rect{50, top(20, 0), screenWidth - 160, 44});
    title->setText(this->title());
    title->setTextAlignment(ui::TextAlignment::Left);
    title->setFont(ui::Font::systemFont(20));
    title->setTextColor(ui::Color::whiteColor());
    title->setBackgroundColor(ui::Color::clearColor());
    titleHolder->addSubview(title);
    view().addSubview(titleHolder);
    // Needs both the title and the count label, so it runs once both exist.
    shell::endTitleBefore(*title, *plabel_);
}

void VideoViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // Back on top: the frame keys are this player's again.
    if (videov_) videov_->rememberFrame();
    shell::CommentViewController::hostWillAppear(view());
}

void VideoViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // Covered by another screen (or closing): the video does not play on unseen.
    if (videov_) videov_->holdPlayback();
}

// ---- the document and the player --------------------------------------------------------------

void VideoViewController::requestFinish(const foundation::Value& reply) {
    // Any failure on the way (an unparsable reply, no m3u8 element under the root, an address
    // streamAddress refuses) returns without a player, and the screen keeps only its header.
    auto tree = net::XmlTree::newXmlTreeWithXMLString(reply.string());
    if (!tree) return;
    const net::_XmlTreeElement* m3u8 = net::XmlTree::childElementNamed("m3u8", tree.value()->rootXMLElement());
    if (!m3u8) return;
    const auto address =
        streamAddress(shell::AppSettings::current().resourceServerUrl, std::string(net::XmlTree::textForElement(m3u8)));
    if (!address) return;
    const double n = net::CommUtils::navHeight();
    // The player fills the area under the header: with n = 64 and a 568-point view it is 504 tall
    // at y 64.
    videov_ = VideoView::make({0, n, ui::Screen::main().bounds().width, view().bounds().height - n});
    view().addSubview(videov_);
    videov_->setAutoresizesSubviews(true);
    videov_->setTag(kVideoViewTag);
    videov_->playMoive(*address);
    // This screen's own player only: another video screen may stand in the same stack.
    std::weak_ptr<VideoViewController> weak = self<VideoViewController>();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Both observers take only notifications whose object is this player and reach the screen
    // through a weak reference.
    toolBarObserver_ = center.addObserver(kToolBarHiddenOrShowNotification, videov_.get(),
                                          [weak](const foundation::Notification& notification) {
                                              if (auto screen = weak.lock()) screen->tabbarHiddenOrShow(notification);
                                          });
    videoEndObserver_ = center.addObserver(kVideoEndNotification, videov_.get(), [weak](const foundation::Notification&) {
        if (auto screen = weak.lock()) screen->videoEnd();
    });
}

void VideoViewController::tabbarHiddenOrShow(const foundation::Notification& notification) {
    const bool version7 = isVersion7OrLater();
    if (!videov_) return;
    std::weak_ptr<VideoView> player = videov_;
    ui::Application& application = ui::Application::shared();
    const ui::Rect screen = ui::Screen::main().bounds();
    // A nonzero userInfo means full screen: the status bar is hidden and the player grows to the
    // whole screen; zero returns it to the embedded frame.
    if (notification.userInfo.intValue() != 0) {
        const ui::Rect whole{0, 0, screen.width, screen.height};
        ui::View::animate(kFullScreenSeconds, [&] {
            application.setStatusBarHidden(true, version7 ? ui::StatusBarAnimation::Fade : ui::StatusBarAnimation::None);
            videov_->setFrame(whole);
        }, [player, whole](bool) {
            if (auto v = player.lock()) v->setFrame(whole);
        });
        return;
    }
    // Embedded frame: y 20 on version 7 and later, else 0, and 44 shorter than the view, so a
    // 568-point view gives 524; the status bar reappears only when the animation ends.
    const ui::Rect embedded{0, version7 ? 20.0 : 0.0, screen.width, view().bounds().height - 44};
    ui::View::animate(kFullScreenSeconds, [&] { videov_->setFrame(embedded); }, [](bool) {
        ui::Application::shared().setStatusBarHidden(false, ui::StatusBarAnimation::Fade);
    });
}

void VideoViewController::videoEnd() {
    ui::NavigationController* navigation = navigationController();
    // When this screen is on top, or not in a navigation controller, the end of the video acts as
    // a back press.
    if (!navigation || navigation->topViewController() == this) return btnBack();
    // Under another screen: only this screen leaves the stack, the ones above it stay.
    videoEndObserver_.remove();
    auto stack = navigation->viewControllers();
    // Matching by pointer keeps every other entry in order, and setting the stack without
    // animation leaves the visible top as it is.
    std::erase_if(stack, [this](const std::shared_ptr<ui::ViewController>& screen) { return screen.get() == this; });
    navigation->setViewControllers(std::move(stack), false);
}

void VideoViewController::btnBack() {
    // Removed first, so the end of the video can no longer call videoEnd for a screen that is
    // leaving.
    videoEndObserver_.remove();
    // Full screen hides the status bar, so leaving shows it again.
    ui::Application::shared().setStatusBarHidden(false);
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// ---- praise, comments, search -----------------------------------------------------------------

bool VideoViewController::isPraised() const { return !defaults().objectForKey(praiseKey(dataId_)).isNull(); }

void VideoViewController::praiseBtnClick() {
    // A stored praise means no second request; only a message is shown.
    if (isPraised()) {
        showMessage("已赞");
        return;
    }
    // The +1 animation starts before the request, whatever its reply turns out to be.
    shell::flyPlusOne(view(), ui::Screen::main().bounds().width - 80, kPlusOneTag);
    net::PraiseNetWorkService::sharedPraiseNetWorkService().requestPraise(&VideoViewController::praiseFinish,
                                                                         self<VideoViewController>(), dataId_);
}

void VideoViewController::praiseFinish(const foundation::Value& reply) {
    // Only status 0 counts; any other reply leaves the label, the stored flag and the button
    // unchanged.
    if (reply["status"].intValue() != 0) return;
    showMessage("点赞成功");
    // Shows praisecount_ + 1 without changing praisecount_: with 5 the label becomes "(6)".
    plabel_->setText("(" + std::to_string(praisecount_ + 1) + ")");
    // Any non-null value marks the praise, since isPraised only tests for presence.
    defaults().set(praiseKey(dataId_), "a");
    if (auto* praise = view().viewWithTagAs<ui::Button>(kPraiseTag)) praise->setSelected(isPraised());
}

void VideoViewController::showMessage(const std::string& text) {
    // hud_ holds the latest HUD, replacing any earlier one.
    hud_ = shell::ProgressHUD::showText(view(), text);
}

void VideoViewController::commentBtnclick() {
    shell::CommentViewController::openOver(view(), dataId_);
}

void VideoViewController::commentLogin() {
    shell::ScreenRouter::shared().presentInNavigationController(*this, shell::screen_names::kLogin);
}

void VideoViewController::searchBtnClick() {
    // Opens the list screen in search mode with a fixed title.
    shell::ScreenRouter::shared().push(
        *this, shell::screen_names::kList,
        foundation::Value::dictionary({{"isNews", false}, {"isSearch", 1}, {"customerTitle", "搜索"}}));
}

}  // namespace screens::video
