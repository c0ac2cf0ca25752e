// A screen that makes a content call and writes nothing for failures still shows the common
// failure alert when the call fails, and only then.
#if __has_include(<content_server/ContentServer.h>)
#include <content_server/ContentServer.h>
#include <gtest/gtest.h>

#include <chrono>

#include <net/service/ContentServerSettings.h>
#include <net/service/ResourceServices.h>

#include <testkit/Patience.h>

#include "ShellTestSupport.h"
#include "shell/AnimationView.h"
#include "shell/BaseViewController.h"
#include "shell/PanNavigationController.h"
#include "ui/Label.h"

namespace shell {
namespace {

// Asks for the home menu and keeps the reply; failures are left to the base screen.
class MenuScreen : public BaseViewController {
public:
    void menuFinish(const foundation::Value& reply) { replies.push_back(reply); }
    std::vector<foundation::Value> replies;
};

class ServiceFailureAlertTest : public testsupport::ShellTest {
protected:
    void SetUp() override {
        std::string error;
        server = content_server::ContentServer::start(content_server::ContentServerOptions::forTests(), error);
        ASSERT_TRUE(server) << error;
        net::ContentServerSettings::setBaseUrl(server->baseUrl());
        ui::Window& window = makeWindow();
        screen = std::make_shared<MenuScreen>();
        window.setRootViewController(std::make_shared<PanNavigationController>(screen));
        runPending();
    }

    std::vector<std::string> alertMessages() {
        std::vector<std::string> messages;
        for (const auto& v : screen->view().subviews())
            if (auto* alert = dynamic_cast<AnimationView*>(v.get()))
                messages.push_back(alert->viewWithTagAs<ui::Label>(AnimationView::kMessageLabelTag)->text());
        return messages;
    }

    // Pumps the main loop until the call was answered one way or the other (sockets are real).
    void waitForAnswer() {
        const auto deadline = std::chrono::steady_clock::now() + testkit::duration();
        mainLoop_.loop().runUntil([&] {
            return !screen->replies.empty() || !alertMessages().empty() || std::chrono::steady_clock::now() > deadline;
        });
    }

    std::unique_ptr<content_server::ContentServer> server;
    std::shared_ptr<MenuScreen> screen;
};

TEST_F(ServiceFailureAlertTest, FailedCallShowsTheCommonAlert) {
    struct Case {
        const char* name;
        content_server::Fault fault;
    };
    const Case cases[] = {
        {"server error page", {.httpStatus = 500}},
        {"connection dropped", {.drop = true}},
        {"reply that is not JSON", {.notJson = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->setFault("979", c.fault);
        net::IndexMenuNetWorkService::sharedIndexMenuNetWorkService().requestMenu(&MenuScreen::menuFinish, screen);
        waitForAnswer();
        EXPECT_TRUE(screen->replies.empty());
        EXPECT_EQ(alertMessages(), std::vector<std::string>{"对不起网络读写错误"});
        advance(1.2 + 0.15);   // the alert's time and its shrinking
        EXPECT_TRUE(alertMessages().empty());
    }
}

TEST_F(ServiceFailureAlertTest, AnsweredCallShowsNoAlert) {
    net::IndexMenuNetWorkService::sharedIndexMenuNetWorkService().requestMenu(&MenuScreen::menuFinish, screen);
    waitForAnswer();
    ASSERT_EQ(screen->replies.size(), 1u);
    EXPECT_EQ(screen->replies[0]["status"].intValue(), 0);
    EXPECT_TRUE(alertMessages().empty());
}

}  // namespace
}  // namespace shell
#endif
