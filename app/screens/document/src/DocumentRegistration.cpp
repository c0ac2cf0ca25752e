// The document viewer's place in the program: its factory for the router and its tour step.
#include "screens/document/DocumentRegistration.h"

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

// The reader's contents icon opens the viewer (the reader step before leaves the book open); a
// chapter link goes back to the reader.
void addTourSteps(shell::Tour& tour) {
    tour.addStep("contents", 510, [](shell::TourGuide& guide) {
        guide.tapIcon("目录_图标");
        guide.expectText("目录");
        auto* viewer = dynamic_cast<DocumentViewController*>(guide.root().topViewController());
        if (!guide.expect(viewer != nullptr, "the contents icon opened the contents")) return;
        auto* web = viewer->web();
        guide.expect(guide.waitFor([web] { return web->contentHeight() > 0 && !web->isLoading() && !web->isDrawing(); }),
                     "the contents page is shown");
    });
}

}  // namespace screens::document
