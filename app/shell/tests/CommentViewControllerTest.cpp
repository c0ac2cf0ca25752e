#include <gtest/gtest.h>

#include <cstdlib>

#include <foundation/NotificationCenter.h>

#include <net/codec/Hashes.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>

#include <shell/BaseViewController.h>
#include <shell/ImageResources.h>
#include <shell/testsupport/ScreenTest.h>
#include <shell/widgets/CommentViewController.h>

#include "ui/AlertPanel.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/Keyboard.h"
#include "ui/TableViewCell.h"
#include "ui/TextMeasurer.h"
#include "ui/TextView.h"

namespace shell {
namespace {

std::string snapshotPath(const char* name) {
    const char* dir = std::getenv("UI_SNAPSHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir().c_str()) + "/" + name;
}

// Takes the login reply into the session store, as the login screen does.
class LoginCaller final : public net::ServiceDelegate {
public:
    void loginFinish(const foundation::Value& reply) {
        if (reply["status"].intValue() != 0) return;
        net::CommUtils::setUsertoken(reply["token"].string());
        net::CommUtils::setuserInfo(reply);
    }
};

class CommentPanelTest : public testsupport::ScreenTest {
protected:
    CommentPanelTest() {
        addImageResources();
        host_ = std::make_shared<BaseViewController>();
        show(host_);
        logins_ = CommentViewController::observeLoginRequests(host_->view(), [this] { ++loginRequests_; });
    }

    void login(const char* user, const char* password) {
        auto caller = std::make_shared<LoginCaller>();
        net::LoginNetWorkService::sharedLoginNetWorkService().requestLogin(
            &LoginCaller::loginFinish, caller,
            foundation::Value::dictionary({{"userName", user},
                                           {"password", net::md5(password)},
                                           {"sys_type", "16"},
                                           {"version", "1.0.0"},
                                           {"login_flag", "1"}}));
        ASSERT_TRUE(waitFor([] { return net::CommUtils::getUserInfo().has_value(); }));
    }

    // Opens the panel as the hosts do and waits for its first page.
    std::shared_ptr<CommentViewController> open(int dataId, size_t listCalls = 1) { return open(*host_, dataId, listCalls); }
    std::shared_ptr<CommentViewController> open(BaseViewController& host, int dataId, size_t listCalls) {
        auto panel = std::make_shared<CommentViewController>(ui::Rect{0, 0, 320, host.view().bounds().height});
        panel->setDataId(dataId);
        panel->viewDidLoad();
        host.view().addSubview(panel);
        EXPECT_TRUE(waitForCalls(953, listCalls));
        driver_->settle();
        return panel;
    }

    bool shows(const std::string& text) const { return driver_->findByText(text) != nullptr; }
    // The visible row button of `row` titled `title`, or the praise area (no title).
    ui::Button* rowButton(CommentViewController& panel, int row, const std::string& title) {
        auto* cell = panel.table()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        if (!cell) return nullptr;
        for (const auto& piece : cell->contentView().subviews())
            if (auto* button = dynamic_cast<ui::Button*>(piece.get());
                button && button->tag() == CommentViewController::kRowButtonTagBase + row &&
                button->titleLabel().text() == title)
                return button;
        return nullptr;
    }
    static std::string textIn(const ui::TextView* editor) { return editor ? editor->text() : "(no editor)"; }
    ui::TextView* editorText(CommentViewController& panel) {
        return panel.viewWithTagAs<ui::TextView>(CommentViewController::kTextViewTag);
    }
    // Opens the editor by the comment bar, as a user does; its text view.
    ui::TextView* openEditor(CommentViewController& panel) {
        driver_->tap(*panel.viewWithTag(CommentViewController::kCommentBarTag));
        driver_->settle();
        return editorText(panel);
    }

    std::shared_ptr<BaseViewController> host_;
    foundation::ObserverToken logins_;
    int loginRequests_ = 0;
};

TEST_F(CommentPanelTest, ListsPagesOfTwentyAndStopsAtTheLast) {
    login("zhangsan", "123456");
    auto panel = open(201);
    EXPECT_EQ(lastDataOf(953), foundation::Value::dictionary({{"id", 201}, {"pageno", 1}, {"pagesize", "20"}}));
    EXPECT_EQ(panel->datas().size(), 20u);
    EXPECT_TRUE(panel->hasNextPage());
    EXPECT_TRUE(shows("讲得很清楚，受益匪浅。"));
    EXPECT_FALSE(shows(CommentViewController::kNoDataText));
    ASSERT_TRUE(driver_->snapshot(snapshotPath("comment-panel.png")));

    PullRefreshTableHeaderView footer({0, 0, 320, 650});
    panel->pullrefreshTableHeaderDidTriggerRefresh(footer);
    ASSERT_TRUE(waitForCalls(953, 2));
    EXPECT_EQ(lastDataOf(953)["pageno"], foundation::Value(2));
    EXPECT_EQ(panel->datas().size(), 21u);
    EXPECT_FALSE(panel->hasNextPage());

    // Without a next page a pull-up sends nothing.
    panel->pullrefreshTableHeaderDidTriggerRefresh(footer);
    settle();
    EXPECT_EQ(callsOf(953).size(), 2u);

    // A pull-down starts again from page 1, a moment later.
    RefreshTableHeaderView header({0, 0, 320, 100});
    panel->refreshTableHeaderDidTriggerRefresh(header);
    EXPECT_TRUE(panel->refreshTableHeaderDataSourceIsLoading(header));
    advance(0.1);
    ASSERT_TRUE(waitForCalls(953, 3));
    EXPECT_EQ(lastDataOf(953)["pageno"], foundation::Value(1));
    EXPECT_EQ(panel->datas().size(), 20u);
    EXPECT_FALSE(panel->refreshTableHeaderDataSourceIsLoading(header));
}

TEST_F(CommentPanelTest, WithoutALoginTheListAsksForOneAndSendingPostsCommentLogin) {
    auto panel = open(201);
    // The server has the call; its answer comes on the main loop after it.
    ASSERT_TRUE(waitFor([&] { return driver_->visibleAlert() != nullptr; }));
    ui::AlertPanel* alert = driver_->visibleAlert();
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "请登录");
    ASSERT_TRUE(driver_->tapAlertButton("确定"));
    EXPECT_EQ(loginRequests_, 1);

    // The bar still opens the editor; sending asks for a login and keeps the editor.
    ASSERT_TRUE(driver_->tap(*panel->viewWithTag(CommentViewController::kCommentBarTag)));
    driver_->settle();
    ASSERT_TRUE(panel->isEditorOpen());
    EXPECT_TRUE(shows("发表评论"));
    driver_->type("写点什么");
    driver_->pressReturn();
    EXPECT_EQ(loginRequests_, 2);
    EXPECT_TRUE(panel->isEditorOpen());
    settle();
    EXPECT_TRUE(callsOf(954).empty());
}

// Two hosts on one navigation stack, each with its panel and its editor open: a panel's login
// request reaches its own host only, and a host coming back wakes only its own panel's editor.
TEST_F(CommentPanelTest, RequestsAndWakeUpsStayBetweenAPanelAndItsHost) {
    auto lower = open(201);
    driver_->tapAlertButton("取消");
    auto upperHost = std::make_shared<BaseViewController>();
    navigation_->pushViewController(upperHost, false);
    int upperRequests = 0;
    auto upperLogins = CommentViewController::observeLoginRequests(upperHost->view(), [&] { ++upperRequests; });
    auto upper = open(*upperHost, 202, 2);
    driver_->tapAlertButton("取消");
    for (auto* panel : {lower.get(), upper.get()}) {
        panel->replayBtnClick();
        driver_->settle();
        ASSERT_TRUE(panel->isEditorOpen());
    }

    editorText(*upper)->setText("写点什么");
    upper->send();
    EXPECT_EQ(upperRequests, 1);
    EXPECT_EQ(loginRequests_, 0);
    lower->send();
    EXPECT_EQ(loginRequests_, 1);
    EXPECT_EQ(upperRequests, 1);

    editorText(*upper)->resignFirstResponder();
    CommentViewController::hostWillAppear(upperHost->view());
    EXPECT_EQ(ui::Responder::firstResponder(), editorText(*upper));
    editorText(*upper)->resignFirstResponder();
    CommentViewController::hostWillAppear(host_->view());
    EXPECT_NE(ui::Responder::firstResponder(), editorText(*upper));
}

TEST_F(CommentPanelTest, AnAddedCommentWaitsForReviewUnderItsAuthorsName) {
    login("zhangsan", "123456");
    auto panel = open(301);
    ASSERT_EQ(panel->datas().size(), 1u);
    driver_->tap(*panel->viewWithTag(CommentViewController::kCommentBarTag));
    driver_->settle();
    ui::TextView* text = editorText(*panel);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ui::Responder::firstResponder(), text);

    // Empty, the return key sends nothing and the send controls are inert.
    driver_->pressReturn();
    auto* area = panel->viewWithTagAs<ui::Button>(CommentViewController::kSendAreaTag);
    EXPECT_FALSE(area->isUserInteractionEnabled());
    driver_->type("注释很有帮助");
    advance(0.1);
    EXPECT_TRUE(area->isUserInteractionEnabled());
    EXPECT_EQ(text->text(), "注释很有帮助");
    ASSERT_TRUE(driver_->snapshot(snapshotPath("comment-editor.png")));

    driver_->pressReturn();   // sends instead of breaking the line
    EXPECT_EQ(text->text(), "注释很有帮助");
    ASSERT_TRUE(waitForCalls(954, 1));
    EXPECT_EQ(lastDataOf(954), foundation::Value::dictionary({{"id", 301}, {"content", "注释很有帮助"}}));
    EXPECT_TRUE(shows("评论成功"));
    driver_->settle();
    EXPECT_FALSE(panel->isEditorOpen());
    advance(1.0);
    ASSERT_TRUE(waitForCalls(953, 2));
    driver_->settle();
    ASSERT_EQ(panel->datas().size(), 2u);
    EXPECT_TRUE(shows("我自己"));
    EXPECT_TRUE(shows("待审核"));
    EXPECT_TRUE(shows("注释很有帮助"));   // the bar shows the user's own comment
}

// A typo in the middle of a three-line comment, mended as a user mends it: a tap just after the
// wrong character, Backspace, the right one; the comment goes out as mended.
TEST_F(CommentPanelTest, ATypoInTheMiddleOfALongCommentIsMendedWhereItStands) {
    // Fixed metrics: the editor's 16-point characters are 16 wide and its lines 19.2 high; its
    // text is 290 wide (300 less the insets), eighteen characters a line.
    ui::ScopedTextMeasurer metrics(ui::TextMeasurer::fixed());
    constexpr int kPerLine = 18;
    constexpr double kAdvance = 16, kLineHeight = 19.2;
    login("zhangsan", "123456");
    auto panel = open(301);
    ui::TextView* text = openEditor(*panel);
    ASSERT_NE(text, nullptr);
    const std::string head = "这一讲的例题选得很好，步骤清楚，我跟着做了一遍，";   // 24 characters
    const std::string tail = "看第二遍时终于明白了推导的每一步，谢谢老师的讲解。";   // 25
    driver_->type(head + "在" + tail);
    const ui::EdgeInsets inset = text->textContainerInset();
    ASSERT_EQ(text->contentSize().height, 3 * kLineHeight + inset.top + inset.bottom);

    // The character after the typo: the second line's eighth. A finger on its left half.
    const int after = 24 + 1;
    const ui::Point onIt{inset.left + (after % kPerLine) * kAdvance + 3, inset.top + (after / kPerLine + 0.5) * kLineHeight};
    driver_->tap(text->convertPointTo(onIt, nullptr));
    driver_->deleteBackward();
    driver_->type("再");
    EXPECT_EQ(text->text(), head + "再" + tail);
    ASSERT_TRUE(driver_->snapshot(snapshotPath("comment-editor-mended.png")));

    driver_->pressReturn();
    ASSERT_TRUE(waitForCalls(954, 1));
    EXPECT_EQ(lastDataOf(954), foundation::Value::dictionary({{"id", 301}, {"content", head + "再" + tail}}));
}

TEST_F(CommentPanelTest, ARefusedAddKeepsTheEditorAndSaysWhy) {
    login("zhangsan", "123456");
    auto panel = open(999999);   // a resource the server does not know
    EXPECT_TRUE(shows(CommentViewController::kNoDataText));
    driver_->tap(*panel->viewWithTag(CommentViewController::kCommentBarTag));
    driver_->settle();
    driver_->type("第一条");
    driver_->pressReturn();
    ASSERT_TRUE(waitForCalls(954, 1));
    EXPECT_TRUE(shows("资源不存在"));
    EXPECT_FALSE(shows("评论成功"));
    EXPECT_TRUE(panel->isEditorOpen());
    EXPECT_EQ(editorText(*panel)->text(), "第一条");
}

TEST_F(CommentPanelTest, TheUsersOwnCommentCanBeChangedAndDeleted) {
    login("zhangsan", "123456");
    auto panel = open(202);
    ASSERT_EQ(panel->datas().size(), 3u);
    EXPECT_TRUE(shows("我自己"));
    EXPECT_TRUE(shows("待审核"));
    int own = 0;
    while (size_t(own) < panel->datas().size() && panel->datas()[size_t(own)]["userName"].string() != "zhangsan") ++own;
    const int cmid = panel->datas()[size_t(own)]["cmid"].intValue();

    ASSERT_NE(rowButton(*panel, own, "编辑"), nullptr);
    driver_->tap(*rowButton(*panel, own, "编辑"));
    driver_->settle();
    EXPECT_TRUE(shows("我的评论"));
    EXPECT_EQ(editorText(*panel)->text(), "我也想要讲义。");
    driver_->type("谢谢");
    driver_->pressReturn();
    ASSERT_TRUE(waitForCalls(955, 1));
    EXPECT_EQ(lastDataOf(955), foundation::Value::dictionary({{"cmid", cmid}, {"content", "我也想要讲义。谢谢"}}));
    ASSERT_TRUE(waitForCalls(953, 2));
    driver_->settle();
    EXPECT_FALSE(panel->isEditorOpen());
    EXPECT_TRUE(shows("我也想要讲义。谢谢"));

    driver_->tap(*rowButton(*panel, own, "删除"));
    ASSERT_TRUE(waitForCalls(956, 1));
    EXPECT_EQ(lastDataOf(956), foundation::Value::dictionary({{"cmid", cmid}}));
    ASSERT_TRUE(waitForCalls(953, 3));
    driver_->settle();
    EXPECT_EQ(panel->datas().size(), 2u);
    EXPECT_FALSE(shows("我自己"));
}

// Each editor keeps its own draft when closed unsent: a new comment's and a change of one's own
// comment's are not shown in each other's editor; untouched, a change starts again from the
// comment's text.
TEST_F(CommentPanelTest, DraftsClosedUnsentStayWithWhatTheyWereFor) {
    login("zhangsan", "123456");
    auto panel = open(202);
    const std::string ownText = "我也想要讲义。";
    const auto rowOfOwn = [&] {   // where the user's comment stands now (a reload may move it)
        int row = 0;
        while (size_t(row) < panel->datas().size() && panel->datas()[size_t(row)]["content"].string() != ownText) ++row;
        return row;
    };
    const auto closeByATapAbove = [&] {
        driver_->tap({160, 80});
        driver_->settle();
        ASSERT_FALSE(panel->isEditorOpen());
    };
    const auto openTheChange = [&] {
        ui::Button* change = rowButton(*panel, rowOfOwn(), "编辑");
        EXPECT_NE(change, nullptr);
        if (change) driver_->tap(*change);
        driver_->settle();
        return textIn(editorText(*panel));
    };
    const auto openTheNewComment = [&] { return textIn(openEditor(*panel)); };

    ASSERT_EQ(openTheChange(), ownText);
    closeByATapAbove();   // untouched: no draft
    ASSERT_EQ(openTheChange(), ownText);
    driver_->type("改了");
    closeByATapAbove();

    // The bar's editor starts from the user's comment, as before, and sends it as a new one.
    ASSERT_EQ(openTheNewComment(), ownText);
    driver_->type("新的");
    closeByATapAbove();

    EXPECT_EQ(openTheChange(), ownText + "改了");
    closeByATapAbove();
    EXPECT_EQ(openTheNewComment(), ownText + "新的");
    driver_->pressReturn();
    ASSERT_TRUE(waitForCalls(954, 1));
    EXPECT_EQ(lastDataOf(954)["content"].string(), ownText + "新的");
    // The list comes again a second after the success.
    ASSERT_TRUE(framesUntil([&] { return callsOf(953).size() >= 2 && !callInFlight(953); }));
    driver_->settle();
    ASSERT_FALSE(panel->isEditorOpen());
    EXPECT_EQ(openTheChange(), ownText + "改了") << "a send dropped another editor's draft";
}

TEST_F(CommentPanelTest, ARefusedOwnCommentShowsTheReviewNotice) {
    login("zhangsan", "123456");
    auto panel = open(204);
    EXPECT_TRUE(shows("我自己"));
    EXPECT_TRUE(shows("含有广告内容，未通过审核"));
    EXPECT_FALSE(shows("待审核"));
}

TEST_F(CommentPanelTest, PraiseIsConfirmedOnceAndRefusedTheSecondTime) {
    login("zhangsan", "123456");
    auto panel = open(301);
    const int cmid = panel->datas()[size_t(0)]["cmid"].intValue();
    ASSERT_NE(rowButton(*panel, 0, ""), nullptr);
    driver_->tap(*rowButton(*panel, 0, ""));
    ASSERT_TRUE(waitForCalls(957, 1));
    EXPECT_EQ(lastDataOf(957), foundation::Value::dictionary({{"cmid", cmid}, {"up", "1"}}));
    ASSERT_NE(driver_->visibleAlert(), nullptr);
    EXPECT_EQ(driver_->visibleAlert()->title(), "温馨提示");
    EXPECT_EQ(driver_->visibleAlert()->message(), "点赞成功");
    ASSERT_TRUE(driver_->tapAlertButton("确定 "));   // with its trailing blank
    ASSERT_TRUE(waitForCalls(953, 2));                // the count comes again
    driver_->settle();
    EXPECT_TRUE(shows("(6)"));

    driver_->tap(*rowButton(*panel, 0, ""));
    ASSERT_TRUE(waitForCalls(957, 2));
    ASSERT_NE(driver_->visibleAlert(), nullptr);
    EXPECT_EQ(driver_->visibleAlert()->message(), "不能重复点赞");
}

TEST_F(CommentPanelTest, NoLoggedInUserOwnsARowWithoutAnAuthor) {
    auto panel = open(201);   // anonymous: the server asks for a login
    driver_->tapAlertButton("取消");
    panel->commentListFinish(foundation::Value::dictionary(
        {{"status", 0},
         {"nextpage", 0},
         {"cmts", foundation::Value::array({foundation::Value::dictionary(
                      {{"cmid", 7}, {"content", "无名氏的评论"}, {"userName", ""}, {"time", "2014-04-01"}, {"state", 1}, {"upnum", 2}})})}}));
    driver_->settle();
    EXPECT_TRUE(shows("无名氏的评论"));
    EXPECT_FALSE(shows("我自己"));
    EXPECT_EQ(rowButton(*panel, 0, "编辑"), nullptr);
    EXPECT_NE(rowButton(*panel, 0, ""), nullptr);   // praised like anyone else's
}

TEST_F(CommentPanelTest, TheEditorFollowsTheKeyboardAndTouchesOutsideClose) {
    login("zhangsan", "123456");
    auto panel = open(301);
    driver_->tap(*panel->viewWithTag(CommentViewController::kCommentBarTag));
    driver_->settle();
    const double H = panel->bounds().height;
    auto* bar = panel->viewWithTag(CommentViewController::kEditorBarTag);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->frame(), (ui::Rect{0, H - ui::Keyboard::kHeight - 155, 320, 155}));
    EXPECT_EQ(editorText(*panel)->frame(), (ui::Rect{10, H - ui::Keyboard::kHeight - 105, 300, 90}));

    // Back from the login screen, the host's "commentkeyBoard" brings the keyboard back.
    editorText(*panel)->resignFirstResponder();
    CommentViewController::hostWillAppear(host_->view());
    EXPECT_EQ(ui::Responder::firstResponder(), editorText(*panel));

    driver_->tap({160, 80});   // above the editor: closes it
    driver_->settle();
    EXPECT_FALSE(panel->isEditorOpen());
    EXPECT_EQ(panel->viewWithTag(CommentViewController::kTextViewTag), nullptr);
    EXPECT_NE(panel->superview(), nullptr);

    driver_->tap({320 - 15 - 17, 64 + 40 + 18});   // the title bar's close icon: closes the panel
    EXPECT_EQ(panel->superview(), nullptr);
}

// Typing on past the editor's fourth line keeps the caret's line (the text's last) in view, as a
// phone's text view does; deleting back brings the start of the text back into view.
TEST_F(CommentPanelTest, TheEditorKeepsTheCaretInViewWhileTyping) {
    login("zhangsan", "123456");
    auto panel = open(301);
    ui::TextView* text = openEditor(*panel);
    ASSERT_NE(text, nullptr);
    const auto caretLineShows = [&] {
        return text->contentSize().height <= text->contentOffset().y + text->bounds().height + 0.5;
    };
    for (int sentence = 0; sentence < 12; ++sentence) {
        SCOPED_TRACE(sentence);
        driver_->type("注释很有帮助，值得一读。");
        EXPECT_TRUE(caretLineShows());
    }
    EXPECT_GT(text->contentSize().height, 2 * text->bounds().height);   // well past the fourth line
    EXPECT_GT(text->contentOffset().y, 0);
    ASSERT_TRUE(driver_->snapshot(snapshotPath("comment-editor-long.png")));

    while (!text->text().empty()) {
        driver_->deleteBackward();
        ASSERT_TRUE(caretLineShows());
    }
    EXPECT_EQ(text->contentOffset().y, 0);
}

TEST_F(CommentPanelTest, APanelClosedWithCallsInFlightHearsNothing) {
    login("zhangsan", "123456");
    for (const char* call : {"953", "957"}) {
        SCOPED_TRACE(call);
        server_->clearFaults();
        std::weak_ptr<CommentViewController> closed;
        {
            auto panel = open(301, callsOf(953).size() + 1);
            server_->setFault(call, {.delayMs = 300});
            if (std::string(call) == "953")
                panel->loadPageData();
            else
                driver_->tap(*rowButton(*panel, 0, ""));
            panel->removeFromSuperview();
            closed = panel;
        }
        ui::finishAllAnimations();
        driver_->settle();
        EXPECT_TRUE(closed.expired());
        waitFor([] { return false; }, 0.5);   // the delayed reply comes for nobody
        EXPECT_EQ(driver_->visibleAlert(), nullptr);
    }
}

}  // namespace
}  // namespace shell
