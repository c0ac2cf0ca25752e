// The document viewer's place in the program: its factory for the router and its tour step.
#include "screens/document/DocumentRegistration.h"

#include <shell/AppSettings.h>
#include <shell/PanNavigationController.h>
#include <shell/ScreenRouter.h>
#include <shell/Tour.h>

#include "screens/document/DocumentViewController.h"

namespace screens::document {

void registerScreens(shell::ScreenRouter& router) {
    router.registerScreen(shell::screen_names::kDocument, [](const shell::ScreenSetup& setup) {
        auto viewer = std::make_shared<DocumentViewController>();
        viewer->setDocumentPath(setup["documentPath"].string());
        return viewer;
    });
}

// The reader's contents button opens the viewer; a chapter link goes back to the reader.
void addTourSteps(shell::Tour& tour) {
    tour.addStep("contents", 510, [](shell::TourGuide& guide) {
        auto viewer = shell::ScreenRouter::shared().makeScreen(
            shell::screen_names::kDocument,
            foundation::Value::dictionary(
                {{"documentPath", shell::AppSettings::current().resourceServerUrl + "/res/book/1/b_content.xhtml"}}));
        guide.root().pushViewController(viewer, true);
        guide.expectText("目录");
        auto* web = static_cast<DocumentViewController&>(*viewer).web();
        guide.expect(guide.waitFor([web] { return web->contentHeight() > 0 && !web->isLoading(); }),
                     "the contents page is shown");
    });
}

}  // namespace screens::document
