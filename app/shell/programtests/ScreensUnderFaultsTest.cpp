// Every screen of the program opened while the server fails in each of the ways it can: down, an
// error for everything, content-call replies that are not JSON, resource files missing. None may
// crash, show a server's error page as its content or leave a spinner turning; each that needed
// what failed shows the failure notice, and only those.
#include <gtest/gtest.h>

#include <foundation/OperationQueue.h>
#include <shell/widgets/ProgressHUD.h>

#include <functional>

#include "ProgramTest.h"
#include "ui/WebView.h"

namespace shell::programtests {
namespace {

struct FaultCase {
    const char* what;
    int hits;   // which of the screens' needs it fails
    std::function<void(content_server::ContentServer&)> apply;
};

std::vector<FaultCase> everyFault() {
    return {
        {"server down", kCalls | kFiles, [](content_server::ContentServer& server) { server.stop(); }},
        {"500 everywhere", kCalls | kFiles,
         [](content_server::ContentServer& server) { server.setFault("*", {.httpStatus = 500}); }},
        {"replies not JSON", kCalls,
         [](content_server::ContentServer& server) { server.setFault("/mobile.json", {.notJson = true}); }},
        {"resource files 404", kFiles, [](content_server::ContentServer& server) {
             server.setFault("/res/", {.httpStatus = 404});
             server.setFault("/phone/", {.httpStatus = 404});
         }},
    };
}

class ScreensUnderFaultsTest : public ProgramTest {
protected:
    // A visible view whose text looks like an HTTP error page.
    const ui::View* errorPageText() const {
        return driver_->find([](const ui::View& view) {
            const std::string text = view.displayedText();
            return text.find("Internal Server Error") != std::string::npos || text.find("Not Found") != std::string::npos;
        });
    }
    // A web view that shows a page.
    const ui::View* shownPage() const {
        return driver_->find([](const ui::View& view) {
            const auto* web = dynamic_cast<const ui::WebView*>(&view);
            return web && (web->url() || web->contentHeight() > 0);
        });
    }
    const ui::View* spinner() const {
        return driver_->find([](const ui::View& view) { return dynamic_cast<const ProgressHUD*>(&view) != nullptr; });
    }
    // Every request started so far has ended and its report has been posted to the main loop,
    // which runInRealTime drains: no reply or failure of the screen is still to come.
    static bool everyRequestReported() { return net::HTTPRequest::sharedQueue().operationCount() == 0; }
};

TEST_F(ScreensUnderFaultsTest, EveryScreenFailsPlainlyUnderEveryFault) {
    for (const FaultCase& fault : everyFault()) {
        SCOPED_TRACE(fault.what);
        startServer();
        pointResourcesAtTheServer();
        net::CommUtils::userDefaults().remove("indexStartUPMenu");   // no menu kept from before
        fault.apply(*server_);
        for (const ScreenCase& screen : everyScreen()) {
            SCOPED_TRACE(screen.name);
            if (!ScreenRouter::shared().hasScreen(screen.name)) continue;   // not in this build
            auto opened = push(screen.name, screen.setup(base()));
            ASSERT_TRUE(opened);
            const bool failed = (screen.needs & fault.hits) != 0;
            if (failed) {
                EXPECT_TRUE(waitFor([&] { return shows(kFailureNotice); })) << "no failure notice";
            }
            // What the screen still loads comes in or fails, and its busy overlay goes.
            EXPECT_TRUE(waitFor([&] {
                driver_->settle();
                return !spinner();
            })) << "a spinner still turns";
            // Every answer first: one that came in while the clock moves below would show its
            // notice too late to go. The clock stands still meanwhile, so each notice the screen
            // shows is on screen now, and the advance has to take it away.
            EXPECT_TRUE(waitFor(everyRequestReported)) << "a request never ended";
            EXPECT_EQ(shows(kFailureNotice), failed) << "the failure notice, and only where something failed";
            EXPECT_FALSE(errorPageText());
            if (failed) {
                EXPECT_FALSE(shownPage()) << "a page shown where none could be had";
            }
            advance(3);
            EXPECT_FALSE(shows(kFailureNotice));
            navigation_->popToRootViewControllerAnimated(false);
            for (ui::ViewController* c = home_->presentedViewController(); c; c = home_->presentedViewController())
                c->dismissViewController(false);
            driver_->settle();
        }
    }
}

}  // namespace
}  // namespace shell::programtests
