// The reader's place in the program: its factory for the router, the resource types it opens,
// and its step on the headless tour.
#include "screens/reader/ReaderRegistration.h"

#include <foundation/Utf.h>
#include <foundation/Value.h>

#include <net/codec/Hashes.h>
#include <net/service/AccountServices.h>
#include <net/service/CommUtils.h>

#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>
#include <shell/Tour.h>
#include <shell/widgets/CommentViewController.h>
#include <ui/TextView.h>

#include "screens/reader/NewsDetailViewController.h"

namespace screens::reader {
namespace {

// Keeps the login reply in the session store, as the login screen does.
class TourLogin final : public net::ServiceDelegate {
public:
    void loginFinish(const foundation::Value& reply) {
        if (reply["status"].intValue() != 0) return;
        net::CommUtils::setUsertoken(reply["token"].string());
        net::CommUtils::setuserInfo(reply);
    }
};

// The reader shows the page whose address ends with `page`.
std::function<bool()> pageShown(const NewsDetailViewController& reader, const char* page) {
    return [&reader, page] {
        const ui::WebView* web = reader.web();
        return web && !web->isLoading() && web->url() && web->url()->text().ends_with(page);
    };
}

// The page shown laid out with the pictures that came, and the part in sight drawn: what a
// snapshot of it shows.
std::function<bool()> pageDrawn(const NewsDetailViewController& reader) {
    return [&reader] {
        const ui::WebView* web = reader.web();
        return web && !web->isLoadingImages() && !web->isDrawing();
    };
}

// The reader on the first e-book, opened from its row in the home screen's e-book column, with its
// first chapter shown.
NewsDetailViewController* openFirstBook(shell::TourGuide& guide) {
    guide.returnHome();
    guide.tapText("电子书库");
    guide.tapText("《唐诗三百首选读》");
    NewsDetailViewController* reader = nullptr;
    guide.expect(guide.waitFor([&] {
        reader = dynamic_cast<NewsDetailViewController*>(guide.root().topViewController());
        return reader && pageShown(*reader, "p1.xhtml")();
    }), "the first chapter is shown");
    return reader;
}

// A comment of three lines typed with a wrong character in its middle, mended where it stands: a
// tap just after it, Backspace, the right one.
void mendATypo(shell::TourGuide& guide) {
    auto* editor = dynamic_cast<ui::TextView*>(guide.driver().findByTag(shell::CommentViewController::kTextViewTag));
    if (!guide.expect(editor != nullptr, "the comment editor is open")) return;
    const std::string head = "这一章的导读写得很好，把作者的生平和写作背景讲得很清楚，我";
    const std::string tail = "读了一遍原文，理解深了许多，期待下一章。";
    guide.driver().type(head + "在" + tail);
    // Where the character after the typo starts, as the editor lays it out.
    const size_t end = editor->caretLocation();
    editor->setCaretLocation(foundation::utf::utf16Length(head) + 1);
    const ui::Rect after = editor->caretRect();
    editor->setCaretLocation(end);
    guide.driver().tap(editor->convertPointTo({after.center().x + 3, after.center().y}, nullptr));
    guide.driver().deleteBackward();
    guide.driver().type("再");
    guide.expect(editor->text() == head + "再" + tail, "the typo is mended where it stood");
    guide.snapshot("comment-editor-mended");
}

}  // namespace

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kNewsDetail, [](const shell::ScreenSetup& setup) {
        auto reader = std::make_shared<NewsDetailViewController>();
        reader->setTitle(setup["title"].string());
        reader->setDataId(setup["dataId"].intValue());
        reader->setTypeId(setup["typeId"].intValue());
        reader->setPraisecount(setup["praisecount"].intValue());
        reader->setResourseUrl(setup["resourseUrl"].string());
        return reader;
    });
    // Every type without a player or a map of its own opens here.
    router.registerOtherResourceTypes(shell::screen_names::kNewsDetail);
}

// A chapter, the next page, the last one and the edge message.
void addTourSteps(shell::Tour& tour) {
    tour.addStep("reader", 500, [](shell::TourGuide& guide) {
        NewsDetailViewController* opened = openFirstBook(guide);
        if (!opened) return;
        NewsDetailViewController& reader = *opened;
        guide.expectQuietNetwork();   // its picture
        guide.expect(guide.waitFor(pageDrawn(reader)), "the first chapter is drawn");
        guide.snapshot("reader-chapter-1");
        guide.tapTag(NewsDetailViewController::kNextTag);
        guide.expect(guide.waitFor(pageShown(reader, "p2.xhtml")), "the next chapter is shown");
        guide.expectQuietNetwork();
        guide.expect(guide.waitFor(pageDrawn(reader)), "the next chapter is drawn");
        guide.snapshot("reader-chapter-2");
        guide.tapTag(NewsDetailViewController::kNextTag);
        guide.expect(guide.waitFor(pageShown(reader, "p3.xhtml")), "the last chapter is shown");
        guide.expectQuietNetwork();
        guide.expect(guide.waitFor(pageDrawn(reader)), "the last chapter is drawn");
        guide.tapTag(NewsDetailViewController::kNextTag);
        guide.expectText("已是最后一页");
    });

    // The comment panel over the same book, for a reader who logged in, and its editor.
    tour.addStep("comments", 520, [](shell::TourGuide& guide) {
        auto login = std::make_shared<TourLogin>();
        net::LoginNetWorkService::sharedLoginNetWorkService().requestLogin(
            &TourLogin::loginFinish, login,
            foundation::Value::dictionary({{"userName", "zhangsan"},
                                           {"password", net::md5("123456")},
                                           {"sys_type", "16"},
                                           {"version", "1.0.0"},
                                           {"login_flag", "1"}}));
        guide.expect(guide.waitFor([] { return net::CommUtils::getUserInfo().has_value(); }), "zhangsan logged in");
        if (!openFirstBook(guide)) return;
        guide.tapIcon("评论_图标");
        guide.expectText("注释很详细。");
        guide.snapshot("comments-list");
        guide.tapTag(shell::CommentViewController::kCommentBarTag);
        guide.expectText("发表评论");
        mendATypo(guide);
        net::CommUtils::setuserInfo(std::nullopt);   // later steps start logged out
    });
}

}  // namespace screens::reader
