// The reader's place in the program: its factory for the router, the resource types it opens,
// and its step on the headless tour.
#include "screens/reader/ReaderRegistration.h"

#include <foundation/Value.h>

#include <shell/AppSettings.h>
#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>
#include <shell/Tour.h>

#include "screens/reader/NewsDetailViewController.h"

namespace screens::reader {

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

// An illustrated chapter of the first e-book, then the next page, the last one and the edge message.
void addTourSteps(shell::Tour& tour) {
    tour.addStep("reader", 500, [](shell::TourGuide& guide) {
        guide.returnHome();
        auto screen = shell::ScreenRouter::shared().makeScreen(
            shell::screen_names::kNewsDetail,
            foundation::Value::dictionary(
                {{"title", "《唐诗三百首选读》"},
                 {"dataId", 301},
                 {"typeId", 6},
                 {"praisecount", 14},
                 {"resourseUrl", shell::AppSettings::current().resourceServerUrl + "/res/book/1/index.xml"}}));
        auto& reader = static_cast<NewsDetailViewController&>(*screen);
        guide.root().pushViewController(screen, true);
        auto pageShown = [&reader](const char* page) {
            return [&reader, page] {
                ui::WebView* web = reader.web();
                return web && !web->isLoading() && web->url() && web->url()->text().ends_with(page);
            };
        };
        guide.expect(guide.waitFor(pageShown("p1.xhtml")), "the first chapter is shown");
        guide.advance(0.5);   // its picture
        guide.snapshot("reader-chapter-1");
        guide.tapTag(NewsDetailViewController::kNextTag);
        guide.expect(guide.waitFor(pageShown("p2.xhtml")), "the next chapter is shown");
        guide.advance(0.5);
        guide.snapshot("reader-chapter-2");
        guide.tapTag(NewsDetailViewController::kNextTag);
        guide.expect(guide.waitFor(pageShown("p3.xhtml")), "the last chapter is shown");
        guide.tapTag(NewsDetailViewController::kNextTag);
        guide.expectText("已是最后一页");
    });
}

}  // namespace screens::reader
