// A comment typed while logged out is kept until it is sent: Return asks for the login, and
// whether the user logs in or goes back with the login's back arrow, the comment panel's editor
// comes back with the whole draft of 100,000 characters in it; once sent, the editor closes. On
// each screen that lays the panel over itself. The editor closed unsent (a tap beside it, Escape,
// its close button) keeps the draft too, and shows it when opened again.
#include <gtest/gtest.h>

#include <net/service/CommUtils.h>
#include <screens/account/LoginViewController.h>
#include <shell/BackNavigation.h>
#include <shell/widgets/CommentViewController.h>

#include <foundation/Utf.h>

#include <functional>
#include <string>

#include "ProgramTest.h"
#include "ui/TextView.h"

namespace shell::programtests {
namespace {

using screens::account::LoginViewController;

// A long draft, of several scripts and lines: what took the user a while to write.
std::string longDraft() {
    std::string draft;
    while (draft.size() < 100000) draft += "读后感：注释很详细 notes, page 12.\n";
    return draft;
}

class CommentDraftTest : public ProgramTest {
protected:
    ~CommentDraftTest() override {
        net::CommUtils::setuserInfo(std::nullopt);
        net::CommUtils::setUsertoken(std::nullopt);
    }

    CommentViewController* panel() const {
        return dynamic_cast<CommentViewController*>(driver_->find([](const ui::View& v) {
            return dynamic_cast<const CommentViewController*>(&v) != nullptr;
        }));
    }
    ui::TextView* editor() const {
        CommentViewController* shown = panel();
        return shown ? shown->viewWithTagAs<ui::TextView>(CommentViewController::kTextViewTag) : nullptr;
    }
    // The screen's comment panel through its header icon, its first "请登录" turned down, and its
    // editor opened through the bar under the list.
    void openTheEditor() {
        const ui::View* icon = buttonShowing(*driver_, "评论_图标");
        ASSERT_TRUE(icon);
        const size_t listed = callsOf(953).size();
        ASSERT_TRUE(driver_->tap(*icon));
        ASSERT_TRUE(waitForCalls(953, listed + 1));
        if (framesUntil([&] { return driver_->visibleAlert() != nullptr; })) {
            ASSERT_TRUE(driver_->tapAlertButton("取消"));
        }
        driver_->settle();
        ASSERT_TRUE(panel());
        ASSERT_TRUE(driver_->tap(*panel()->viewWithTag(CommentViewController::kCommentBarTag)));
        driver_->settle();
        ASSERT_TRUE(editor() && editor()->isFirstResponder());
    }
    // The editor opened again by the bar under the list, as a user does.
    void reopenTheEditor() {
        ASSERT_TRUE(panel());
        ASSERT_TRUE(driver_->tap(*panel()->viewWithTag(CommentViewController::kCommentBarTag)));
        driver_->settle();
        ASSERT_TRUE(editor() && editor()->isFirstResponder());
    }
};

TEST_F(CommentDraftTest, TheDraftOutlivesTheLoginItAskedForUntilItIsSent) {
    const std::string draft = longDraft();
    for (const ScreenCase& host : everyScreen()) {
        const std::string name = host.name;
        if (name != screen_names::kNewsDetail && name != screen_names::kVideo && name != screen_names::kKnowledgeMap)
            continue;
        for (const bool logsIn : {false, true}) {
            SCOPED_TRACE(name + (logsIn ? ", logging in" : ", back from the login"));
            auto screen = openAsTheProgramDoes(host.name, host.setup(base()));
            ASSERT_TRUE(screen);
            // What the screen shows comes first (a player, a map laid over its view).
            ASSERT_TRUE(quietNetwork());
            driver_->settle();
            ASSERT_NO_FATAL_FAILURE(openTheEditor());
            ASSERT_TRUE(driver_->type(draft));
            const size_t sent = callsOf(954).size();
            ASSERT_TRUE(driver_->pressReturn());   // nobody logged in: asks for the login
            LoginViewController* form = presentedForm<LoginViewController>(*screen);
            ASSERT_TRUE(form);
            EXPECT_EQ(callsOf(954).size(), sent) << "sent before the login";
            if (logsIn) {
                ASSERT_NO_FATAL_FAILURE(logIn(*form));
            } else {
                const std::optional<ui::Point> back = backTapPoint(*driver_);
                ASSERT_TRUE(back) << "the login has no back arrow";
                driver_->tap(*back);
            }
            ASSERT_TRUE(framesUntil([&] { return screen->presentedViewController() == nullptr; }));
            driver_->settle();
            ASSERT_TRUE(editor()) << "the editor closed with the draft";
            EXPECT_EQ(editor()->text().size(), draft.size());
            EXPECT_TRUE(editor()->text() == draft) << "the draft changed";
            EXPECT_TRUE(editor()->isFirstResponder());
            if (logsIn) {
                ASSERT_TRUE(driver_->pressReturn());
                ASSERT_TRUE(waitForCalls(954, sent + 1));
                EXPECT_TRUE(lastDataOf(954)["content"].string() == draft) << "sent other than the draft";
                EXPECT_TRUE(framesUntil([&] { return !editor(); })) << "the editor stays with what was sent";
            }
            net::CommUtils::setuserInfo(std::nullopt);
            net::CommUtils::setUsertoken(std::nullopt);
            ASSERT_NO_FATAL_FAILURE(goHomeByTheBackArrows());
        }
    }
}

// Closed unsent, the editor keeps what was typed: opened again it shows the draft whole with the
// caret at its end, and what is typed then goes after it. Sent after logging in, the server gets
// exactly the draft, and the editor opened again is empty.
TEST_F(CommentDraftTest, AnEditorClosedUnsentShowsTheDraftAgainUntilItIsSent) {
    foundation::Value setup;
    for (const ScreenCase& host : everyScreen())
        if (std::string(host.name) == screen_names::kNewsDetail) setup = host.setup(base());
    auto screen = openAsTheProgramDoes(screen_names::kNewsDetail, setup);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(quietNetwork());
    driver_->settle();
    ASSERT_NO_FATAL_FAILURE(openTheEditor());

    const auto tapBesideTheEditor = [&] {
        // Over the panel, above the editor's bar.
        const double barTop = panel()->viewWithTag(CommentViewController::kEditorBarTag)->frame().y;
        driver_->tap(panel()->convertPointTo({panel()->bounds().width / 2, barTop / 2}, nullptr));
    };
    const struct {
        const char* way;
        std::function<void()> close;
    } closings[] = {
        {"a tap beside it", tapBesideTheEditor},
        {"Escape", [&] { EXPECT_TRUE(goBack(*window_)); }},
        {"its close button", [&] { EXPECT_TRUE(driver_->tapText("\xEE\x98\x87")); }},
    };
    std::string draft;
    const std::string piece = "读后感：注释很详细 notes, page 12.\n";
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.way);
        ASSERT_TRUE(driver_->type(piece));
        draft += piece;
        closing.close();
        ASSERT_TRUE(framesUntil([&] { return !editor(); })) << "the editor stays open";
        driver_->settle();
        ASSERT_NO_FATAL_FAILURE(reopenTheEditor());
        EXPECT_TRUE(editor()->text() == draft) << "the draft is not whole";
        EXPECT_EQ(editor()->caretLocation(), foundation::utf::utf16Length(editor()->text()));
    }
    // A draft as long as a whole review, closed and opened again once more.
    while (draft.size() < 100000) draft += piece;
    ASSERT_TRUE(driver_->type(draft.substr(3 * piece.size())));
    tapBesideTheEditor();
    ASSERT_TRUE(framesUntil([&] { return !editor(); }));
    ASSERT_NO_FATAL_FAILURE(reopenTheEditor());
    EXPECT_EQ(editor()->text().size(), draft.size());
    ASSERT_TRUE(editor()->text() == draft) << "the long draft is not whole";

    const size_t sent = callsOf(954).size();
    ASSERT_TRUE(driver_->pressReturn());   // nobody logged in: asks for the login
    LoginViewController* form = presentedForm<LoginViewController>(*screen);
    ASSERT_TRUE(form);
    ASSERT_NO_FATAL_FAILURE(logIn(*form));
    ASSERT_TRUE(framesUntil([&] { return screen->presentedViewController() == nullptr; }));
    driver_->settle();
    ASSERT_TRUE(editor());
    ASSERT_TRUE(driver_->pressReturn());
    ASSERT_TRUE(waitForCalls(954, sent + 1));
    EXPECT_TRUE(lastDataOf(954)["content"].string() == draft) << "sent other than the draft";
    ASSERT_TRUE(framesUntil([&] { return !editor(); })) << "the editor stays with what was sent";
    // Opened again before the list comes back with the new comment (which the bar would show).
    ASSERT_NO_FATAL_FAILURE(reopenTheEditor());
    EXPECT_TRUE(shows("发表评论"));
    EXPECT_TRUE(editor()->text().empty()) << "the sent draft is still there";
}

}  // namespace
}  // namespace shell::programtests
