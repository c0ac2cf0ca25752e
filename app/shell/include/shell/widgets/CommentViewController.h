// The comment panel: a full-screen overlay a content screen lays over itself to show the
// comments on one resource, page by page, with praise for other users' comments, an editor that
// follows the keyboard for writing or changing one's own, and deleting it.
#pragma once

#include <foundation/NotificationCenter.h>
#include <foundation/Value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <net/service/ServiceDelegate.h>

#include "shell/widgets/PullRefreshTableHeaderView.h"
#include "shell/widgets/RefreshTableHeaderView.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TextView.h"
#include "ui/View.h"

namespace ui {
class Button;
}

namespace shell {

class ProgressHUD;

// A view, not a screen. The host makes it with the frame (0, 0, screen width, its view's height),
// sets the resource, calls viewDidLoad() and adds it to its view. It never shows the login screen:
// it posts "commentLogin" for the host, and listens for "commentkeyBoard" to bring the keyboard back.
// Both carry the host's view as their sender, so with several hosts stacked on one navigation
// stack only the panel's own host presents a login form, and only its own panel hears the host
// come back. Main thread only; replies of the comment services reach it weakly, so a panel
// closed with calls in flight hears nothing more.
class CommentViewController : public ui::View,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public RefreshTableHeaderDelegate,
                              public PullRefreshTableHeaderDelegate,
                              public ui::AlertViewDelegate,
                              public ui::TextViewDelegate,
                              public net::ServiceDelegate {
public:
    static constexpr int kEditorContainerTag = 20986;
    static constexpr int kEditorBarTag = 10986;
    static constexpr int kTextViewTag = 101;
    static constexpr int kSendGlyphTag = 9809;
    static constexpr int kSendAreaTag = 19809;
    static constexpr int kCommentBarTag = 10923422;
    static constexpr int kNoDataTag = 10295334;
    static constexpr int kRowPieceTag = 10;
    static constexpr int kRowButtonTagBase = 1000;
    static constexpr const char* kNoDataText = "抱歉，暂时没有数据！";
    static constexpr const char* kLoginNotification = "commentLogin";
    static constexpr const char* kKeyboardNotification = "commentkeyBoard";

    explicit CommentViewController(const ui::Rect& frame);
    ~CommentViewController() override;

    // Lays a panel for the resource over the whole of `hostView`, as every host does.
    static std::shared_ptr<CommentViewController> openOver(ui::View& hostView, int32_t dataId);
    // For the host: `presentLogin` runs when a panel laid over `hostView` asks for the login form.
    [[nodiscard]] static foundation::ObserverToken observeLoginRequests(const ui::View& hostView,
                                                                        std::function<void()> presentLogin);
    // For the host, each time it comes on screen: its panel's open editor takes the keyboard again.
    static void hostWillAppear(const ui::View& hostView);

    void setDataId(int32_t dataId) { dataId_ = dataId; }
    int32_t dataId() const { return dataId_; }
    int32_t page() const { return page_; }
    const foundation::Value& datas() const { return datas_; }
    bool hasNextPage() const { return hasNextPage_; }
    ui::TableView* table() const { return table_.get(); }
    bool isEditorOpen() const;

    // Builds the panel and asks for the first page.
    void viewDidLoad();

    // Replies.
    void commentListFinish(const foundation::Value& reply);
    void addcommentFinish(const foundation::Value& reply);
    void updateCommentFinish(const foundation::Value& reply);
    void deleteFinish(const foundation::Value& reply);
    void praiseCommentFinish(const foundation::Value& reply);
    void requestFail() override;

    // Actions.
    void loadPageData();
    void replayBtnClick();
    void replayBtnClick2(const ui::Button& sender);
    void deleteCommentBtn(const ui::Button& sender);
    void commentPraise(const ui::Button& sender);
    void send();
    // Closes the editor unsent: what the user typed in it stays as the draft of what it was for,
    // and the editor opened again for that shows it.
    void closeReplay();
    void checkText();
    void showKeyBoard();
    void keyboardShowNotify(const foundation::Notification& notification);

    // A touch on the panel itself (not on the table, the bar or the editor) closes the editor,
    // or else the panel.
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    // Table.
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    double heightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    bool shouldHighlightRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }

    // Scrolling and the pull strips.
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView&) override;
    bool refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView&) override { return reloading_; }
    std::optional<foundation::Date> refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView&) override;
    void pullrefreshTableHeaderDidTriggerRefresh(PullRefreshTableHeaderView&) override;
    bool pullrefreshTableHeaderDataSourceIsLoading(PullRefreshTableHeaderView&) override { return upreloading_; }
    std::optional<foundation::Date> pullrefreshTableHeaderDataSourceLastUpdated(PullRefreshTableHeaderView&) override;
    void doneLoadingTableViewData();
    void pulldoneLoadingTableViewData();

    // The login prompt's buttons.
    void clickedButtonAtIndex(ui::AlertView&, int index) override;
    // Typing: a line break sends instead of being inserted; other edits re-check the send controls.
    bool shouldChangeTextInRange(ui::TextView& textView, ui::TextRange range, const std::string& replacement) override;

    // The height a comment text takes at a width, as the rows lay it out.
    static double getJSHeight(const std::string& text, double width);

private:
    std::shared_ptr<CommentViewController> self();
    void renderCommentBtn();
    void addPullDownHeader();
    void showNoDataLabelIfEmpty();
    void showLoginAlert();
    void postLoginRequest();
    // A new "加载中" HUD over the table; the one shown before is hidden first, so none is left behind.
    void showLoadingHUD();
    void hideHUD();
    void showMessage(const std::string& text);
    // Opens the editor for a new comment (isEdit_ false) or for comment replayid_, with that
    // target's draft if one is kept, else with `text`.
    void openEditor(const std::string& title, const std::string& text);
    void keepDraft(const std::string& text);
    // A send succeeded: its draft is gone, and the editor closes as after any send.
    void closeAfterSending();
    void closeEditor();
    const foundation::Value* rowOfButton(const ui::Button& sender) const;
    bool isOwnRow(const foundation::Value& row) const;
    void addRowPieces(ui::View& content, const foundation::Value& row, int index, double width, double height);
    void addPraisePieces(ui::View& content, int index, int upnum, double width, double height);

    std::shared_ptr<ui::TableView> table_;
    int32_t dataId_ = 0;
    int32_t page_ = 1;
    foundation::Value datas_ = foundation::Value::array();
    foundation::Value mycommentdata_;
    bool hasNextPage_ = false;
    std::shared_ptr<RefreshTableHeaderView> refreshHeaderView_;
    bool reloading_ = false;
    std::shared_ptr<PullRefreshTableHeaderView> upHeaderView_;
    bool upreloading_ = false;
    std::shared_ptr<ui::Label> mycomment_;
    std::shared_ptr<ProgressHUD> hud_;
    bool isEdit_ = false;
    int32_t replayid_ = 0;

    // What the user typed in editors closed unsent, by target: the cmid of the comment changed, or
    // kNewCommentTarget for a new comment on the resource. They live as long as the panel does.
    static constexpr int32_t kNewCommentTarget = 0;
    // The target of an editor closed or closing: what it shows while it fades is no draft.
    static constexpr int32_t kNoTarget = -1;
    std::map<int32_t, std::string> drafts_;
    int32_t editorTarget_ = kNoTarget;
    std::string editorOpenedWith_;   // the text the open editor started from, when no draft was kept
    int32_t sentTarget_ = kNewCommentTarget;

    foundation::ObserverToken keyboardCommandObserver_;
    foundation::ObserverToken keyboardShowObserver_;
    foundation::ObserverToken keyboardFrameObserver_;
    foundation::ObserverToken keyboardHideObserver_;
};

}  // namespace shell
