// The related-people screen's place in the program: its factory for the router and its tour step.
#include "screens/people/PeopleRegistration.h"

#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>
#include <shell/Tour.h>
#include <ui/WebView.h>

#include "screens/people/XiangGuanPeopleViewController.h"

namespace screens::people {

// Registers the factory that the router calls to make the screen. It copies typeId and dataId from
// the setup before the screen is pushed, so the first call carries them.
void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kXiangGuanPeople, [](const shell::ScreenSetup& setup) {
        auto people = std::make_shared<XiangGuanPeopleViewController>();
        people->setTypeId(setup["typeId"].intValue());
        people->setDataId(setup["dataId"].intValue());
        return people;
    });
}

// The twelve people of the first lecture, then the first of them in the reader.
void addTourSteps(shell::Tour& tour) {
    tour.addStep("related-people", 550, [](shell::TourGuide& guide) {
        guide.returnHome();
        // Type 3, id 201, the same resource the tests use for the twelve-person list.
        auto people = shell::ScreenRouter::shared().makeScreen(
            shell::screen_names::kXiangGuanPeople, foundation::Value::dictionary({{"typeId", 3}, {"dataId", 201}}));
        guide.root().pushViewController(people, true);
        // The title's count comes from the reply's "count".
        guide.expectText("相关人物(12)");
        guide.expectText("李白");
        guide.expectQuietNetwork();   // the portraits
        guide.snapshot("related-people-list");
        guide.tapText("李白");
        guide.expectText("下一页");   // the reader opened
        // Finds whichever web view is in the view tree at the moment of each check; it is null
        // before the reader's view is there.
        const auto shownWeb = [&guide] {
            return dynamic_cast<const ui::WebView*>(
                guide.driver().find([](const ui::View& v) { return dynamic_cast<const ui::WebView*>(&v); }));
        };
        // Loaded means the web view has an address and has stopped loading.
        guide.expect(guide.waitFor([&] {
                         const auto* web = shownWeb();
                         return web && web->url() && !web->isLoading();
                     }),
                     "the person's page is shown");
        guide.expectQuietNetwork();
        // Drawn means images are done and no drawing is pending, so the snapshot-free check ends
        // on a complete page.
        guide.expect(guide.waitFor([&] {
                         const auto* web = shownWeb();
                         return web && !web->isLoadingImages() && !web->isDrawing();
                     }),
                     "the person's page is drawn with its pictures");
    });
}

}  // namespace screens::people
