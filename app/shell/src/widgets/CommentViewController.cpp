// The comment panel's life: building it, the five comment calls and their replies, paging with
// the pull strips, and closing. Rows are laid out in CommentRows.cpp, the editor in CommentEditor.cpp.
#include "shell/widgets/CommentViewController.h"

#include <foundation/RunLoop.h>

#include <net/service/CommUtils.h>
#include <net/service/CommentServices.h>

#include "shell/BaseViewController.h"
#include "shell/RefreshTimes.h"
#include "shell/widgets/ProgressHUD.h"
#include "shell/widgets/PagedTable.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/Touch.h"

namespace shell {
namespace {

// Reply status values the handlers branch on: 0 is success, 1 means login is needed, and 16 is a
// repeated praise.
constexpr int kStatusOk = 0;
constexpr int kStatusLogin = 1;
constexpr int kStatusPraisedAlready = 16;

double screenWidth() { return ui::Screen::main().bounds().width; }
double navHeight() { return net::CommUtils::navHeight(); }
// The content column: the screen less 15 points a side, whole points.
double contentWidth() { return double(int(screenWidth() - 30)); }
double contentLeft() { return (screenWidth() - contentWidth()) / 2; }

// These image views take no touches, so a touch passes to whatever lies behind them.
std::shared_ptr<ui::ImageView> imageView(const ui::Rect& frame, const char* name) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setImage(ui::Image::named(name));
    view->setUserInteractionEnabled(false);
    return view;
}

}  // namespace

CommentViewController::CommentViewController(const ui::Rect& frame) : ui::View(frame) {}

CommentViewController::~CommentViewController() {
    // Only this panel's own calls are dropped; another screen's call on a shared service runs on.
    net::CommentNetWorkService::sharedCommentNetWorkService().cancelRequest(this);
    net::AddCommentNetWorkService::sharedAddCommentNetWorkService().cancelRequest(this);
    net::ModifyCommentNetworkService::sharedModifyCommentNetworkService().cancelRequest(this);
    net::DeleteCommentNetWorkService::sharedDeleteCommentNetWorkService().cancelRequest(this);
    net::PraiseCommentNetWorkService::sharedPraiseCommentNetWorkService().cancelRequest(this);
}

// Sizes the panel to the screen width and the host's height, then runs viewDidLoad before adding
// it to the host. viewDidLoad calls self(), so the panel must already be held by a shared_ptr,
// which make_shared provides. Callbacks hold the panel only weakly.
std::shared_ptr<CommentViewController> CommentViewController::openOver(ui::View& hostView, int32_t dataId) {
    auto panel = std::make_shared<CommentViewController>(ui::Rect{0, 0, screenWidth(), hostView.bounds().height});
    panel->setDataId(dataId);
    panel->viewDidLoad();
    hostView.addSubview(panel);
    return panel;
}

// Runs presentLogin whenever a login request is posted with hostView as sender, which
// postLoginRequest does. The caller holds the returned token.
foundation::ObserverToken CommentViewController::observeLoginRequests(const ui::View& hostView,
                                                                     std::function<void()> presentLogin) {
    return foundation::NotificationCenter::defaultCenter().addObserver(
        kLoginNotification, &hostView, [presentLogin = std::move(presentLogin)](const foundation::Notification&) {
            presentLogin();
        });
}

// Posts the keyboard notification with the host as sender. The observer set up in viewDidLoad then
// refocuses the editor of a panel lying on that host.
void CommentViewController::hostWillAppear(const ui::View& hostView) {
    foundation::NotificationCenter::defaultCenter().post(kKeyboardNotification, &hostView);
}

void CommentViewController::postLoginRequest() {
    // Addressed to the host this panel lies on; a panel on no host asks nobody.
    if (const ui::View* host = superview()) foundation::NotificationCenter::defaultCenter().post(kLoginNotification, host);
}

// Valid only while the panel is owned by a shared_ptr.
std::shared_ptr<CommentViewController> CommentViewController::self() {
    return std::static_pointer_cast<CommentViewController>(shared_from_this());
}

// ---- building -----------------------------------------------------------------------------------

void CommentViewController::viewDidLoad() {
    std::weak_ptr<CommentViewController> weak = self();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The host is the view the panel lies on by the time its host comes back on screen.
    keyboardCommandObserver_ = center.addObserver(kKeyboardNotification, nullptr, [weak](const foundation::Notification& n) {
        auto s = weak.lock();
        if (s && s->superview() && n.sender == s->superview()) s->showKeyBoard();
    });

    // S is the screen width, H the panel height, N the navigation height, and W and X the content
    // column's width and left edge.
    const double S = screenWidth(), H = bounds().height, N = navHeight(), W = contentWidth(), X = contentLeft();
    auto dim = ui::View::make({0, 0, S, H});
    dim->setBackgroundColor(ui::Color::blackColor());
    dim->setAlpha(0.8);
    addSubview(dim);

    auto follow = [weak](const foundation::Notification& n) {
        if (auto s = weak.lock()) s->keyboardShowNotify(n);
    };
    keyboardShowObserver_ = center.addObserver(ui::kKeyboardDidShowNotification, nullptr, follow);
    keyboardFrameObserver_ = center.addObserver(ui::kKeyboardDidChangeFrameNotification, nullptr, follow);
    // Keyboard hiding is observed, but the handler does nothing.
    keyboardHideObserver_ = center.addObserver(ui::kKeyboardDidHideNotification, nullptr, [](const foundation::Notification&) {});

    addSubview(imageView({X, N + 40, W, H - 40 - N - 80}, "内容_背景"));

    // The table starts 5 points below the background's top. renderCommentBtn later resizes it.
    table_ = std::make_shared<ui::TableView>(ui::Rect{X, N + 45, W, H - 80 - 45 - N});
    table_->setBackgroundColor(ui::Color::clearColor());
    table_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table_->setSeparatorInset({});
    BaseViewController::setExtraCellLineHidden(*table_);
    table_->setDataSource(self());
    table_->setDelegate(self());
    addSubview(table_);
    // Created here only once. renderCommentBtn then replaces the header on every call.
    if (!refreshHeaderView_) addPullDownHeader();
    refreshHeaderView_->refreshLastUpdatedDate();

    // Requests page 1 of 20 comments. commentListFinish handles the reply and hides the HUD.
    showLoadingHUD();
    page_ = 1;
    net::CommentNetWorkService::sharedCommentNetWorkService().requestList(
        &CommentViewController::commentListFinish, self(),
        foundation::Value::dictionary({{"id", dataId_}, {"pageno", page_}, {"pagesize", "20"}}));

    // The title bar takes no touches: its buttons are pictures, and a touch on it closes the panel.
    auto titleBar = imageView({X, N + 40, W, 40}, "标题背景");
    titleBar->setBackgroundColor(ui::Color::clearColor());
    auto title = std::make_shared<ui::Label>(ui::Rect{35, 0, 60, 40});
    title->setText("评论");
    title->setTextAlignment(ui::TextAlignment::Left);
    title->setFont(ui::Font::systemFont(14));
    title->setTextColor(ui::Color::whiteColor());
    titleBar->addSubview(title);
    const struct {
        ui::Rect frame;
        const char* image;
    } icons[] = {{{10, 10, 19, 19}, "评论_图标"}, {{W - 36, 0, 36, 40}, "关闭_选中背景"}, {{W - 25, 10.5, 16, 15}, "关闭_图标"},
                 {{W - 44, 0, 44, 44}, nullptr}};
    for (const auto& icon : icons) {
        auto button = std::make_shared<ui::Button>(icon.frame);
        if (icon.image) button->setImage(ui::Image::named(icon.image), ui::ControlStateNormal);
        button->setBackgroundColor(ui::Color::clearColor());
        titleBar->addSubview(button);
    }
    addSubview(titleBar);

    renderCommentBtn();
}

// Places the header one table-height above the table's top, so it shows only when the list is
// pulled down.
void CommentViewController::addPullDownHeader() {
    const double height = table_->bounds().height;
    refreshHeaderView_ = std::make_shared<RefreshTableHeaderView>(ui::Rect{0, -height, table_->bounds().width, height});
    refreshHeaderView_->setDelegate(self());
    table_->addSubview(refreshHeaderView_);
}

// Replaces any earlier comment bar, found by tag, and shrinks the table to leave room for it. The
// pull-down header is rebuilt because addPullDownHeader sizes it from the table's new height. Each
// call makes a new mycomment_ label, so its text has to be set after the call.
void CommentViewController::renderCommentBtn() {
    if (auto* old = viewWithTag(kCommentBarTag)) old->removeFromSuperview();
    const double H = bounds().height, N = navHeight();
    // Example: with H = 568 and N = 64, the table runs from y = 149 for 289 points, and the
    // 50-point bar sits just below it at 439.
    table_->setFrame({contentLeft(), N + 85, contentWidth(), H - 215 - N});
    refreshHeaderView_->removeFromSuperview();
    addPullDownHeader();

    const ui::Rect tableFrame = table_->frame();
    auto bar = std::make_shared<ui::Button>(ui::Rect{tableFrame.x, H - 65 - N, tableFrame.width, 50});
    bar->setBackgroundColor(ui::Color::whiteColor());
    bar->setTag(kCommentBarTag);
    auto line = ui::View::make({0, 0, tableFrame.width, 1});
    line->setBackgroundColor(ui::Color::withRGB255(224, 224, 224));
    line->setUserInteractionEnabled(false);
    bar->addSubview(line);

    auto input = imageView({15, 10, tableFrame.width - 100, 30}, "内容输入框_03新闻评论");
    mycomment_ = std::make_shared<ui::Label>(ui::Rect{5, 0, input->bounds().width - 10, 30});
    mycomment_->setTextColor(ui::Color::withRGB255(51, 51, 51));
    mycomment_->setBackgroundColor(ui::Color::clearColor());
    mycomment_->setFont(ui::Font::systemFont(14));
    input->addSubview(mycomment_);
    bar->addSubview(input);

    // The publish button has no action: a tap on it does nothing.
    auto publish = std::make_shared<ui::Button>(ui::Rect{tableFrame.width - 70, 8, 61, 34});
    publish->setBackgroundImage(ui::Image::named("1发表按钮"), ui::ControlStateNormal);
    publish->setBackgroundImage(ui::Image::named("1发表按钮_选中"), ui::ControlStateHighlighted);
    bar->addSubview(publish);

    std::weak_ptr<CommentViewController> weak = self();
    // The whole bar is a button, and a tap anywhere on it opens the editor.
    bar->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->replayBtnClick(); }, ui::ControlEventTouchUpInside);
    addSubview(bar);
}

// ---- the list -----------------------------------------------------------------------------------

void CommentViewController::commentListFinish(const foundation::Value& reply) {
    hideHUD();
    // The user's own comment is taken from every reply, whatever its status.
    mycommentdata_ = reply["mycmt"];
    const int status = reply["status"].intValue();
    // A login status shows the alert and returns before the bar and the pull strips are refreshed.
    if (status == kStatusLogin) {
        showLoginAlert();
        return;
    }
    if (status == kStatusOk) {
        hasNextPage_ = reply["nextpage"].intValue() == 1;
        const foundation::Value& rows = reply["cmts"];
        // Page 1 starts the list afresh, and later pages are appended, so page_ must be set before
        // each request.
        if (page_ == 1) datas_ = foundation::Value::array();
        if (rows.isArray())
            for (const foundation::Value& row : rows.items()) datas_.append(row);
        table_->reloadData();
        // The row count and hasNextPage_ are passed along to place the pull-up strip under the
        // rows.
        placePullUpFooter(*table_, upHeaderView_, datas_.size(), 3, hasNextPage_, self());
    }
    renderCommentBtn();
    // Fills the label only after renderCommentBtn has rebuilt it above.
    if (status == kStatusOk && mycommentdata_["cmid"].intValue() >= 1)
        mycomment_->setText(mycommentdata_["content"].description());
    doneLoadingTableViewData();
    pulldoneLoadingTableViewData();
    showNoDataLabelIfEmpty();
}

// Removes any earlier no-data label first, so at most one shows. The new label is centred
// vertically on the panel.
void CommentViewController::showNoDataLabelIfEmpty() {
    if (auto* old = viewWithTag(kNoDataTag)) old->removeFromSuperview();
    if (datas_.size() > 0) return;
    auto label = std::make_shared<ui::Label>(ui::Rect{0, (bounds().height - 25) / 2, screenWidth(), 25});
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(kNoDataText);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(ui::Color::grayColor());
    label->setFont(ui::Font::systemFont(14));
    label->setTag(kNoDataTag);
    addSubview(label);
}

// Resets to page 1 and reloads the list. It runs after an add, an edit, a successful praise and a
// pull-down.
void CommentViewController::loadPageData() {
    showLoadingHUD();
    page_ = 1;
    net::CommentNetWorkService::sharedCommentNetWorkService().requestList(
        &CommentViewController::commentListFinish, self(),
        foundation::Value::dictionary({{"id", dataId_}, {"pageno", page_}, {"pagesize", "20"}}));
}

// Stops the HUD and both pull strips and keeps the rows already shown.
void CommentViewController::requestFail() {
    hideHUD();
    doneLoadingTableViewData();
    pulldoneLoadingTableViewData();
}

// ---- adding, changing, deleting, praising -------------------------------------------------------

void CommentViewController::send() {
    auto* textView = viewWithTagAs<ui::TextView>(kTextViewTag);
    if (!textView) return;
    // Without a logged-in user, this asks the host to present login and leaves the editor open
    // with its text.
    if (!net::CommUtils::getUserInfo()) {
        postLoginRequest();
        return;
    }
    // Remembers which draft this send belongs to, so the reply can close the right one even if the
    // editor has moved on by then.
    sentTarget_ = editorTarget_;
    // isEdit_ chooses between modifying comment replayid_ and adding a comment to dataId_.
    if (isEdit_) {
        net::ModifyCommentNetworkService::sharedModifyCommentNetworkService().requestModifyComment(
            &CommentViewController::updateCommentFinish, self(),
            foundation::Value::dictionary({{"cmid", replayid_}, {"content", textView->text()}}));
        return;
    }
    net::AddCommentNetWorkService::sharedAddCommentNetWorkService().requestComment(
        &CommentViewController::addcommentFinish, self(),
        foundation::Value::dictionary({{"id", dataId_}, {"content", textView->text()}}));
}

// Only status 0 is a success; another status keeps the editor and its text, and says why.
void CommentViewController::addcommentFinish(const foundation::Value& reply) {
    const int status = reply["status"].intValue();
    if (status == kStatusLogin) {
        showLoginAlert();
        return;
    }
    if (status != kStatusOk) {
        showMessage(reply["message"].description());
        return;
    }
    // On success the editor closes now, and the list reloads one second later.
    showMessage("评论成功");
    std::weak_ptr<CommentViewController> weak = self();
    foundation::RunLoop::current().postDelayed(1.0, [weak] {
        if (auto s = weak.lock()) s->loadPageData();
    });
    closeAfterSending();
}

// Any non-zero status shows the reply's message and keeps the editor open.
void CommentViewController::updateCommentFinish(const foundation::Value& reply) {
    if (reply["status"].intValue() != kStatusOk) {
        showMessage(reply["message"].description());
        return;
    }
    closeAfterSending();
    loadPageData();
}

// Deletes right away, with no confirmation. The HUD shown here is hidden by deleteFinish on
// failure, or by the list reply on success.
void CommentViewController::deleteCommentBtn(const ui::Button& sender) {
    const foundation::Value* row = rowOfButton(sender);
    if (!row) return;
    showLoadingHUD();
    net::DeleteCommentNetWorkService::sharedDeleteCommentNetWorkService().requestDeleteComment(
        &CommentViewController::deleteFinish, self(), foundation::Value::dictionary({{"cmid", (*row)["cmid"].intValue()}}));
}

void CommentViewController::deleteFinish(const foundation::Value& reply) {
    if (reply["status"].intValue() != kStatusOk) {
        hideHUD();
        return;
    }
    page_ = 1;
    // Cleared so that the list reply refills it.
    mycommentdata_ = foundation::Value();
    // The list reply hides the HUD.
    net::CommentNetWorkService::sharedCommentNetWorkService().requestList(
        &CommentViewController::commentListFinish, self(),
        foundation::Value::dictionary({{"id", dataId_}, {"pageno", page_}, {"pagesize", "20"}}));
}

void CommentViewController::commentPraise(const ui::Button& sender) {
    const foundation::Value* row = rowOfButton(sender);
    if (!row) return;
    net::PraiseCommentNetWorkService::sharedPraiseCommentNetWorkService().requestPraiseComment(
        &CommentViewController::praiseCommentFinish, self(),
        foundation::Value::dictionary({{"cmid", (*row)["cmid"].intValue()}, {"up", "1"}}));
}

// Shows an alert in every case; only a success reloads the list. Any status other than 0 and 16
// reads as a failure.
void CommentViewController::praiseCommentFinish(const foundation::Value& reply) {
    const int status = reply["status"].intValue();
    std::string message = "点赞失败";
    if (status == kStatusOk) {
        loadPageData();
        message = "点赞成功";
    } else if (status == kStatusPraisedAlready) {
        message = "不能重复点赞";
    }
    std::make_shared<ui::AlertView>("温馨提示", message, std::weak_ptr<ui::AlertViewDelegate>(), "确定 ")->show();
}

const foundation::Value* CommentViewController::rowOfButton(const ui::Button& sender) const {
    // The row may be gone since the button was made (a reload brought fewer rows).
    const int index = sender.tag() - kRowButtonTagBase;
    if (index < 0 || size_t(index) >= datas_.size()) return nullptr;
    return &datas_[size_t(index)];
}

// ---- alerts and overlays ------------------------------------------------------------------------

void CommentViewController::showLoginAlert() {
    // The panel is this alert's delegate, so its answer goes to clickedButtonAtIndex below.
    std::make_shared<ui::AlertView>("提示", "请登录", self(), "确定", std::vector<std::string>{"取消"})->show();
}

void CommentViewController::clickedButtonAtIndex(ui::AlertView&, int index) {
    // Only the first button, at index 0, asks the host to present login.
    if (index == 0) postLoginRequest();
}

void CommentViewController::showLoadingHUD() {
    // Hides the previous HUD first, so at most one loading HUD shows. It removes itself from the
    // table when hidden.
    hideHUD();
    hud_ = ProgressHUD::withView(*table_);
    table_->addSubview(hud_);
    hud_->setLabelText("加载中");
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);
}

void CommentViewController::hideHUD() {
    if (hud_) hud_->hide(true);
}

void CommentViewController::showMessage(const std::string& text) {
    // Replaces hud_ with a text HUD, so the next hideHUD acts on this one.
    hud_ = ProgressHUD::showText(*table_, text);
}

// ---- paging -------------------------------------------------------------------------------------

void CommentViewController::refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) {
    // Sets page 1 and reloads after 0.1 seconds. doneLoadingTableViewData clears reloading_ once
    // the reply arrives.
    page_ = 1;
    reloading_ = true;
    std::weak_ptr<CommentViewController> weak = self();
    foundation::RunLoop::current().postDelayed(0.1, [weak] {
        if (auto s = weak.lock()) s->loadPageData();
    });
}

void CommentViewController::pullrefreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView&) {
    // With no next page, the pull-up strip is hidden and told loading has finished, and no request
    // is sent.
    if (!hasNextPage_) {
        upHeaderView_->setHidden(true);
        upHeaderView_->pullrefreshScrollViewDataSourceDidFinishedLoading(*table_);
        return;
    }
    // Asks for the next page, which commentListFinish appends to the rows already shown.
    ++page_;
    showLoadingHUD();
    net::CommentNetWorkService::sharedCommentNetWorkService().requestList(
        &CommentViewController::commentListFinish, self(),
        foundation::Value::dictionary({{"id", dataId_}, {"pageno", page_}, {"pagesize", "20"}}));
    upreloading_ = true;
}

void CommentViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (refreshHeaderView_) refreshHeaderView_->refreshLastUpdatedDate();
}

void CommentViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Both strips get the scroll, along with hasNextPage_ for the pull-up strip.
    forwardScrollToPullStrips(scrollView, refreshHeaderView_.get(), upHeaderView_.get(), hasNextPage_);
}

void CommentViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
    forwardEndDraggingToPullStrips(scrollView, refreshHeaderView_.get(), upHeaderView_.get(), hasNextPage_);
}

void CommentViewController::doneLoadingTableViewData() {
    reloading_ = false;
    if (refreshHeaderView_) refreshHeaderView_->refreshScrollViewDataSourceDidFinishedLoading(*table_);
}

void CommentViewController::pulldoneLoadingTableViewData() {
    upreloading_ = false;
    if (upHeaderView_) upHeaderView_->pullrefreshScrollViewDataSourceDidFinishedLoading(*table_);
}

std::optional<foundation::Date> CommentViewController::refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView&) {
    // Each strip keeps its last refresh time under its own key and format.
    return takeLastRefreshTime("commentlistViewController", "yyyy-MM-dd HH:mm");
}

std::optional<foundation::Date> CommentViewController::pullrefreshTableHeaderDataSourceLastUpdated(
    PullRefreshTableHeaderView&) {
    return takeLastRefreshTime("commentlistViewControllerMore", "yyyy-MM-dd HH:mm:ss");
}

// ---- closing ------------------------------------------------------------------------------------

void CommentViewController::touchesBegan(const ui::TouchSet& touches, const ui::Event&) {
    // The editor's text takes its own touches (they come here only because a text view passes
    // what it does not use up the chain).
    const ui::View* touched = touches.empty() ? nullptr : touches.front()->view();
    if (const ui::View* text = viewWithTag(kTextViewTag); touched && text && touched->isDescendantOfView(text)) return;
    // A touch elsewhere while the editor is open closes the editor and keeps its draft. Only a
    // touch with no editor open removes the panel.
    if (isEditorOpen()) {
        closeReplay();
        return;
    }
    removeFromSuperview();
}

}  // namespace shell
