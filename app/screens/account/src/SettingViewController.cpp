/*
 * Drives a settings menu as a table: row 0 is an account row, and each later row is one entry of
 * datas_. Which entries and which account controls appear depends on net::CommUtils::getUserInfo,
 * read again on each viewWillAppear and after a logout. The version check runs in three ways. init
 * requests it with willApper_ set, so the reply is only stored in dicData_. viewDidLoad clears the
 * flag and asks again, with the reply shown, if the stored reply carried "info". The "check
 * update" entry asks on demand. An update alert saves the server's address under
 * kUpdateAddressKey, and clickedButtonAtIndex opens that address only when it is an http(s) URL
 * with a host.
 */
#include "screens/account/SettingViewController.h"

#include <foundation/Url.h>
#include <foundation/UserDefaults.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>
#include <net/service/ContentServerSettings.h>
#include <shell/AppSettings.h>
#include <shell/HeaderControls.h>
#include <shell/ScreenRouter.h>
#include <shell/widgets/PagedTable.h>
#include <ui/Application.h>
#include <ui/Screen.h>

#include "FormPieces.h"

namespace screens::account {
namespace {

// This user-defaults key carries the update address from showVersionReply to clickedButtonAtIndex,
// across the time the alert is open.
constexpr const char* kUpdateAddressKey = "updateAddress";
constexpr const char* kFeedback = "意见反馈";
constexpr const char* kChangePassword = "修改密码";
constexpr const char* kCheckUpdate = "检查更新";
constexpr const char* kAboutUs = "关于我们";

// The two lists differ only in the password-change entry, which the logged-in list holds in second
// place.
std::vector<std::string> loggedOutEntries() { return {kFeedback, kCheckUpdate, kAboutUs}; }
std::vector<std::string> loggedInEntries() { return {kFeedback, kChangePassword, kCheckUpdate, kAboutUs}; }

// The part of the menu the sliding container uncovers.
double tableWidth(double screenWidth) {
    // Only 375- and 414-point screens get a right margin. A 375 screen gives 375 - 56 - 55 = 264,
    // a 414 screen gives 414 - 56 - 90 = 268, and a 320 screen gives 320 - 56 = 264.
    const double right = screenWidth == 375 ? 55 : screenWidth == 414 ? 90 : 0;
    return screenWidth - 56 - right;
}

// Only web addresses leave the application: a server that names another scheme opens nothing.
bool isWebAddress(const std::string& address) {
    const auto url = foundation::Url::parse(address);
    // The address needs all three: it must parse, its scheme must be exactly "http" or "https",
    // and its host must not be empty.
    return url && (url->scheme() == "http" || url->scheme() == "https") && !url->host().empty();
}

}  // namespace

SettingViewController::SettingViewController() = default;

SettingViewController::~SettingViewController() {
    // The menu passes itself to cancelRequest, so a version reply queued for it is dropped when it
    // is destroyed.
    net::VersionCheckNetWrokService::sharedVersionCheckNetWrokService().cancelRequest(this);
}

void SettingViewController::init() {
    // While willApper_ is true, showVersionReply stores the automatic reply but shows no alert.
    willApper_ = true;
    net::VersionCheckNetWrokService::sharedVersionCheckNetWrokService().requestVersion(
        &SettingViewController::versionCheckFinishActive, self<SettingViewController>());
}

std::string SettingViewController::aboutPageAddress() {
    // The about page lives at a fixed path under the resource server configured in AppSettings.
    return shell::AppSettings::current().resourceServerUrl + "/phone/index.html";
}

// ---- life cycle ---------------------------------------------------------------------------------

void SettingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // From here on, replies are shown, because the view now exists to present alerts over.
    willApper_ = false;
    // An automatic reply that came before the view: ask again, and this time show the answer.
    if (dicData_.isDictionary() && dicData_.members().contains("info"))
        net::VersionCheckNetWrokService::sharedVersionCheckNetWrokService().requestVersion(
            &SettingViewController::versionCheckFinish, self<SettingViewController>());

    const double W = ui::Screen::main().bounds().width;
    const double N = net::CommUtils::navHeight();
    view().setBackgroundColor(ui::Color::withWhite(192 / 255.0));
    // A clear strip spanning the navigation height across the full width.
    auto strip = ui::View::make({0, 0, W, N});
    strip->setBackgroundColor(ui::Color::clearColor());
    view().addSubview(strip);
    // This is a placeholder until viewWillAppear calls showEntriesOfLoginState, which picks the
    // list that fits the login state.
    datas_ = loggedOutEntries();
    const bool pad = ui::Device::current().userInterfaceIdiom == ui::UserInterfaceIdiom::Pad;
    // The title uses size 22 on iPad and 14 elsewhere.
    addLabel(view(), {80, N * 0.25 + 17, 100, N * 0.5 - 13}, "设置", pad ? 22 : 14, ui::TextAlignment::Center);

    // The table starts below the navigation height and fills the rest of the view's height.
    table_ = std::make_shared<ui::TableView>(ui::Rect{0, N, tableWidth(W), view().bounds().height - N});
    table_->setBackgroundColor(ui::Color::clearColor());
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table_->setSeparatorInset({});
    setExtraCellLineHidden(*table_);
    // The same shared pointer serves as both data source and delegate.
    auto self = this->self<SettingViewController>();
    table_->setDataSource(self);
    table_->setDelegate(self);
    view().addSubview(table_);
}

void SettingViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    showEntriesOfLoginState();
}

// The password change is offered only while someone is logged in, from the moment that changes:
// a menu left open over a logout must not open the form for nobody.
void SettingViewController::showEntriesOfLoginState() {
    datas_ = net::CommUtils::getUserInfo() ? loggedInEntries() : loggedOutEntries();
    // The table is only touched once viewDidLoad has made it.
    if (table_) table_->reloadData();
}

// ---- rows ---------------------------------------------------------------------------------------

int SettingViewController::numberOfRowsInSection(ui::TableView&, int) { return int(datas_.size()) + 1; }

double SettingViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    // The account row is 80 points high; each entry row is 45, which the separator at y 44.5 in
    // fillEntryRow assumes.
    return path.row == 0 ? 80 : 45;
}

std::shared_ptr<ui::TableViewCell> SettingViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                              const ui::IndexPath& path) {
    auto cell = shell::reusableCellWithoutPieces(table, "Cell");
    cell->setBackgroundColor(ui::Color::clearColor());
    cell->contentView().setBackgroundColor(ui::Color::clearColor());
    cell->setSelectionStyle(path.row == 0 ? ui::TableViewCellSelectionStyle::None
                                          : ui::TableViewCellSelectionStyle::Default);
    if (path.row == 0)
        fillAccountRow(cell->contentView());
    else if (size_t(path.row) <= datas_.size())
        fillEntryRow(cell->contentView(), datas_[size_t(path.row) - 1]);
    // Every subview still untagged gets kRowPieceTag; subviews that already carry a tag keep
    // theirs.
    for (const auto& piece : cell->contentView().subviews())
        if (piece->tag() == 0) piece->setTag(kRowPieceTag);
    return cell;
}

void SettingViewController::fillAccountRow(ui::View& content) {
    auto self = this->self<SettingViewController>();
    // Logged in, the row shows the user's name and a logout button. Otherwise it shows login and
    // register buttons that open those forms.
    if (const auto user = net::CommUtils::getUserInfo()) {
        addLabel(content, {20, 15, 80, 25}, "用户名:", 16);
        addLabel(content, {90, 15, 100, 25}, (*user)["user_name"].description(), 16);
        addImageButton(content, {200, 12, 50, 30}, "注册按钮", "注册按钮_选中", "注销", 14,
                       shell::calling(self, &SettingViewController::loginOut));
        return;
    }
    addImageButton(content, {20, 15, 100, 40}, "注册_正常", "注册_选中", "登录", 16,
                   shell::calling(self, &SettingViewController::loginbtnClick));
    addImageButton(content, {140, 15, 100, 40}, "注册按钮", "注册按钮_选中", "注册", 16,
                   shell::calling(self, &SettingViewController::regBtnClick));
}

void SettingViewController::fillEntryRow(ui::View& content, const std::string& title) {
    const double width = table_->bounds().width;
    addLabel(content, {20, 10, width - 30, 25}, title, 16);
    // Only the "check update" entry also shows the current short version, right-aligned.
    if (title == kCheckUpdate) {
        auto version = addLabel(content, {width - 110, 10, 100, 20},
                                "当前版本:" + net::ContentServerSettings::shortVersionString(), 12,
                                ui::TextAlignment::Right, ui::Color::withWhite(151 / 255.0));
        version->setAlpha(0.7);
    }
    // A half-point separator drawn at the bottom edge of the 45-point row.
    auto line = ui::View::make({20, 44.5, width - 30, 0.5});
    line->setBackgroundColor(ui::Color::withWhite(155 / 255.0, 155 / 255.0));
    content.addSubview(line);
}

void SettingViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // The account row and any index past the entries do nothing when tapped.
    if (path.row == 0 || size_t(path.row) > datas_.size()) return;
    const std::string& title = datas_[size_t(path.row) - 1];
    auto& router = shell::ScreenRouter::shared();
    if (title == kCheckUpdate) {
        // Clearing the flag here makes sure this reply is shown.
        willApper_ = false;
        net::VersionCheckNetWrokService::sharedVersionCheckNetWrokService().requestVersion(
            &SettingViewController::versionCheckFinish, self<SettingViewController>());
    } else if (title == kFeedback) {
        router.presentInNavigationController(*this, shell::screen_names::kFeedBack);
    } else if (title == kChangePassword) {
        router.presentInNavigationController(*this, shell::screen_names::kUpdatePassword);
    } else if (title == kAboutUs) {
        // The about screen gets its title and the page address from aboutPageAddress.
        router.presentInNavigationController(
            *this, shell::screen_names::kAboutUs,
            foundation::Value::dictionary({{"title", kAboutUs}, {"httpUrl", aboutPageAddress()}}));
    }
}

// ---- the account row ----------------------------------------------------------------------------

void SettingViewController::loginbtnClick() {
    shell::ScreenRouter::shared().presentInNavigationController(*this, shell::screen_names::kLogin);
}

void SettingViewController::regBtnClick() {
    shell::ScreenRouter::shared().presentInNavigationController(*this, shell::screen_names::kReg);
}

void SettingViewController::loginOut() {
    // The session of this run ends even when saving fails: the menu switches at once, and an alert
    // appears only when the logged-out state could not be kept.
    const std::error_code unsaved = net::CommUtils::setuserInfo(std::nullopt);
    showEntriesOfLoginState();
    if (unsaved)
        std::make_shared<ui::AlertView>("温馨提示", kLogoutNotKeptMessage, std::weak_ptr<ui::AlertViewDelegate>(), "确定")
            ->show();
}

// ---- the version check --------------------------------------------------------------------------

void SettingViewController::versionCheckFinishActive(const foundation::Value& reply) { showVersionReply(reply, false); }

void SettingViewController::versionCheckFinish(const foundation::Value& reply) { showVersionReply(reply, true); }

void SettingViewController::showVersionReply(const foundation::Value& reply, bool onDemand) {
    // Every reply is stored first, so viewDidLoad can see one that arrived before the view
    // existed.
    dicData_ = reply;
    // Nothing is shown while willApper_ is set, or for an empty reply.
    if (willApper_ || reply.size() == 0) return;
    // An update counts as offered only when the status is 0 and an "info" member is present. The
    // address is saved first, because the alert's button handler reads it later, not from this
    // reply.
    if (reply["status"].intValue() == 0 && reply.members().contains("info")) {
        net::CommUtils::userDefaults().set(kUpdateAddressKey, reply["address"].description());
        std::make_shared<ui::AlertView>("版本升级", reply["info"].description(), self<SettingViewController>(), "",
                                        std::vector<std::string>{"确定", "取消"})
            ->show();
        return;
    }
    // Only an on-demand check says the version is current, and it says so for any reply that is
    // not an offer, including a non-zero status.
    if (onDemand)
        std::make_shared<ui::AlertView>("温馨提示", "已是最新版本", std::weak_ptr<ui::AlertViewDelegate>(), "确定")->show();
}

void SettingViewController::clickedButtonAtIndex(ui::AlertView&, int index) {
    // Index 0 is the first listed button, "确定"; any other button just closes the alert.
    if (index != 0) return;
    const std::string address = net::CommUtils::userDefaults().stringForKey(kUpdateAddressKey);
    if (isWebAddress(address)) ui::Application::shared().openURL(address);
}

}  // namespace screens::account
