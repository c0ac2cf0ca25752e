// The login sheet the request library shows when a server or a proxy asks for
// credentials that are found nowhere else: a bar (Cancel, the host, "Login")
// over a grouped form with the user name and password (and, for NTLM, the
// domain). One sheet at a time; one answer serves every waiting request for
// the same server and realm.
#pragma once

#include <foundation/NotificationCenter.h>
#include <net/request/HTTPRequest.h>

#include <memory>
#include <vector>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace shell {

// The invisible screen the sheet is presented from; turns with the device.
class AutorotatingViewController : public ui::ViewController {
public:
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskAll; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }
};

// Main thread only. The class keeps the sheet on screen and the requests
// waiting for one; each shown sheet keeps itself until it has gone.
class AuthenticationDialog : public AutorotatingViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
public:
    enum class Kind { Server = 0, Proxy = 1 };

    // Makes the request library show this sheet (the application does it at start).
    static void installAsLoginForm();
    // Shows a sheet for the request, or queues it behind the one on screen.
    static void presentAuthenticationDialogForRequest(const std::shared_ptr<net::HTTPRequest>& request);
    // Takes the sheet on screen away (animated).
    static void dismissCurrent();
    // The sheet on screen, or null; the requests waiting for a sheet.
    static std::shared_ptr<AuthenticationDialog> current();
    static std::vector<std::shared_ptr<net::HTTPRequest>> waitingRequests();

    ~AuthenticationDialog() override;

    const std::shared_ptr<net::HTTPRequest>& request() const { return request_; }
    Kind kind() const { return kind_; }

    // The waiting requests this sheet's answer serves (same kind of challenge,
    // server and realm), then its own request.
    std::vector<std::shared_ptr<net::HTTPRequest>> requestsRequiringTheseCredentials() const;
    // The two buttons.
    void loginWithCredentialsFromDialog();
    void cancelAuthenticationFromDialog();
    void dismiss();

    ui::TextField* usernameField() { return textFieldInRow(0, 0); }
    ui::TextField* passwordField() { return textFieldInRow(1, 0); }
    ui::TextField* domainField() { return textFieldInRow(0, 1); }
    // The text above the title: shown in portrait only.
    std::string prompt() const;
    ui::TableView& tableView() { return *tableView_; }

    void viewDidDisappear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView&) override;
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    std::string titleForHeaderInSection(ui::TableView&, int section) override;
    std::string titleForFooterInSection(ui::TableView&, int section) override;
    double heightForHeaderInSection(ui::TableView&, int section) override;
    double heightForFooterInSection(ui::TableView&, int section) override;
    // The footer's title drawn under the last section.
    std::shared_ptr<ui::View> viewForFooterInSection(ui::TableView& table, int section) override;

private:
    AuthenticationDialog(std::shared_ptr<net::HTTPRequest> request, Kind kind);
    static std::shared_ptr<AuthenticationDialog> make(std::shared_ptr<net::HTTPRequest> request);
    static void presentNextDialog();

    void show();
    void showTitle();
    void orientationChanged();
    void keyboardWillShow(const foundation::Notification& notification);
    AutorotatingViewController& presentingController();
    ui::TextField* textFieldInRow(int row, int section);
    bool usesDomain() const;

    std::shared_ptr<net::HTTPRequest> request_;
    Kind kind_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<AutorotatingViewController> presentingController_;
    std::shared_ptr<ui::View> bar_;
    std::shared_ptr<ui::Label> promptLabel_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Button> loginButton_;
    foundation::ObserverToken keyboardObserver_;
    foundation::ObserverToken orientationObserver_;
};

}  // namespace shell
