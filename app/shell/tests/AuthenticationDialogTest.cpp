// The login sheet against servers that want Basic credentials: one sheet for
// the requests of one realm, the next sheet for another server after the first
// has gone, and the form's sections and texts.
#include <gtest/gtest.h>

#include <foundation/MainLoop.h>
#include <net/request/HTTPRequest.h>

#include <chrono>

#include <testkit/Patience.h>

#include "AuthTestServers.h"
#include "ShellTestSupport.h"
#include "shell/widgets/AuthenticationDialog.h"
#include "ui/Driver.h"
#include "ui/Keyboard.h"
#include "ui/Window.h"

using shell::AuthenticationDialog;
using testsupport::BasicAuthServer;

namespace {

struct Outcome : net::HTTPRequestDelegate {
    int finished = 0;
    int failed = 0;
    void requestFinished(net::HTTPRequest&) override { ++finished; }
    void requestFailed(net::HTTPRequest&) override { ++failed; }
};

// The requests run on real sockets, so the main loop runs on the real clock.
class AuthenticationDialogTest : public ::testing::Test {
protected:
    AuthenticationDialogTest() {
        root_ = std::make_shared<shell::AutorotatingViewController>();
        window_.setRootViewController(root_);
        window_.makeKeyAndVisible();
        AuthenticationDialog::installAsLoginForm();
    }
    ~AuthenticationDialogTest() override {
        // A case that failed half-way leaves its sheet up and requests waiting for it: they are
        // cancelled here, so that the next case starts from a clean window.
        std::shared_ptr<AuthenticationDialog> cancelled;
        pumpUntil([&] {
            if (auto dialog = AuthenticationDialog::current(); dialog && dialog != cancelled) {
                dialog->cancelAuthenticationFromDialog();
                cancelled = dialog;
            }
            driver_.settle();
            return !AuthenticationDialog::current() && AuthenticationDialog::waitingRequests().empty();
        });
        net::HTTPRequest::setAuthenticationDialogPresenter(nullptr);
        net::HTTPRequest::clearSession();
    }

    std::shared_ptr<net::HTTPRequest> start(const std::string& url, bool plainHTTP = false) {
        auto r = net::HTTPRequest::requestWithURL(foundation::Url::parse(url));
        r->setDelegate(outcome_);
        r->setShouldPresentAuthenticationDialog(true);
        // The exchanges run on the real clock: a busy machine must not time a request out, which
        // would leave the sheet waiting for it for good.
        r->setTimeOutSeconds(testkit::seconds());
        r->setAllowBasicAuthenticationOverPlainHTTP(plainHTTP);
        r->startAsynchronous();
        return r;
    }
    bool pumpUntil(const std::function<bool()>& done) {
        // A bound on a hang only: on a loaded machine a sanitized exchange may take long.
        const auto end = std::chrono::steady_clock::now() + testkit::duration();
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            main_.loop().run(foundation::kDefaultRunLoopMode, 0.01, true);
        }
        return true;
    }
    // Waits until a sheet is up and its slide has ended.
    std::shared_ptr<AuthenticationDialog> sheet() {
        if (!pumpUntil([] { return AuthenticationDialog::current() != nullptr; })) return nullptr;
        driver_.settle();
        return AuthenticationDialog::current();
    }
    void fill(AuthenticationDialog& dialog, const std::string& user, const std::string& password) {
        ASSERT_TRUE(dialog.usernameField()->isFirstResponder());
        driver_.type(user);
        ASSERT_TRUE(driver_.tap(*dialog.passwordField()));
        driver_.type(password);
    }

    foundation::MainLoop main_;
    ui::Window window_{ui::Screen::main().bounds()};
    ui::Driver driver_{window_, nullptr};
    std::shared_ptr<shell::AutorotatingViewController> root_;
    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
};

}  // namespace

TEST_F(AuthenticationDialogTest, OneSheetServesEveryRequestOfTheRealm) {
    testsupport::TrustedTestCertificates tls;
    ASSERT_TRUE(tls.ok());
    BasicAuthServer server("staff", "ann", "right", tls);
    std::vector<std::shared_ptr<net::HTTPRequest>> requests;
    for (const char* path : {"/a", "/b", "/c"}) requests.push_back(start(server.url(path)));
    ASSERT_TRUE(pumpUntil([&] { return AuthenticationDialog::waitingRequests().size() == 2 || outcome_->failed > 0; }));
    ASSERT_EQ(outcome_->failed, 0) << "a request ended without asking";
    auto dialog = sheet();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->view().window(), &window_);
    EXPECT_EQ(dialog->requestsRequiringTheseCredentials().size(), 3u);

    EXPECT_TRUE(driver_.findByText("127.0.0.1"));
    EXPECT_EQ(dialog->prompt(), "Login to this secure server.");
    EXPECT_TRUE(driver_.findByText("staff"));
    EXPECT_TRUE(driver_.findByText("Password will be sent securely."));
    EXPECT_EQ(dialog->tableView().numberOfSections(), 1);
    EXPECT_EQ(dialog->tableView().contentInset().bottom, ui::Keyboard::kHeight);
    fill(*dialog, "ann", "right");
    EXPECT_TRUE(driver_.snapshot(shell::testsupport::snapshotPath("authentication-dialog.png")));

    ASSERT_TRUE(driver_.tapText("Login"));
    ASSERT_TRUE(pumpUntil([&] { return outcome_->finished == 3; }));
    for (const auto& r : requests) EXPECT_EQ(r->responseString(), "hello ann");
    EXPECT_EQ(server.challenges(), 3);   // each asked once, none a second time
    driver_.settle();
    EXPECT_FALSE(AuthenticationDialog::current());
    EXPECT_TRUE(AuthenticationDialog::waitingRequests().empty());
    EXPECT_FALSE(dialog->view().window());
}

TEST_F(AuthenticationDialogTest, AnotherServerGetsItsOwnSheetAfterTheFirstHasGone) {
    BasicAuthServer first("first realm", "ann", "right");
    BasicAuthServer second("second realm", "bob", "right");
    auto a = start(first.url("/a"), true);
    ASSERT_TRUE(sheet());
    auto b = start(second.url("/b"), true);
    ASSERT_TRUE(pumpUntil([] { return AuthenticationDialog::waitingRequests().size() == 1; }));
    auto dialog = AuthenticationDialog::current();
    EXPECT_EQ(dialog->request(), a);
    EXPECT_EQ(dialog->requestsRequiringTheseCredentials().size(), 1u);   // the other server waits

    ASSERT_TRUE(driver_.tapText("Cancel"));
    ASSERT_TRUE(pumpUntil([&] { return outcome_->failed == 1; }));
    EXPECT_EQ(a->error()->code, 3);
    auto next = sheet();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->request(), b);
    EXPECT_TRUE(driver_.findByText("second realm"));
    EXPECT_TRUE(driver_.findByText("Password will be sent in the clear."));

    // Empty fields answer with empty texts; the server refuses them and asks again.
    ASSERT_TRUE(driver_.tapText("Login"));
    EXPECT_EQ(b->username(), std::optional<std::string>(""));
    EXPECT_EQ(b->password(), std::optional<std::string>(""));
    ASSERT_TRUE(pumpUntil([&] {
        auto shown = AuthenticationDialog::current();
        return shown && shown != next;
    }));
    driver_.settle();
    ASSERT_TRUE(driver_.tapText("Cancel"));
    ASSERT_TRUE(pumpUntil([&] { return outcome_->failed == 2; }));
    EXPECT_EQ(b->error()->code, 3);
}

TEST_F(AuthenticationDialogTest, TheDomainRowAndThePromptOnlyInPortrait) {
    auto r = net::HTTPRequest::requestWithURL(foundation::Url::parse("http://127.0.0.1:9/ntlm"));
    r->setAuthenticationScheme(net::kAuthenticationSchemeNTLM);
    AuthenticationDialog::presentAuthenticationDialogForRequest(r);
    auto dialog = sheet();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->tableView().numberOfSections(), 2);
    ASSERT_TRUE(dialog->domainField());
    EXPECT_EQ(dialog->domainField()->placeholder(), "Domain");
    EXPECT_EQ(dialog->usernameField()->placeholder(), "User");
    EXPECT_TRUE(dialog->passwordField()->isSecureTextEntry());

    ASSERT_TRUE(window_.rotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    driver_.settle();
    EXPECT_EQ(dialog->prompt(), "");
    EXPECT_EQ(dialog->view().bounds().width, 568);
    EXPECT_TRUE(driver_.snapshot(shell::testsupport::snapshotPath("authentication-dialog-landscape.png")));

    dialog->domainField()->setText("CORP");
    ASSERT_TRUE(driver_.tapText("Login"));
    EXPECT_EQ(r->domain(), std::optional<std::string>("CORP"));
    EXPECT_EQ(r->username(), std::optional<std::string>(""));
    ASSERT_TRUE(window_.rotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    driver_.settle();
}
