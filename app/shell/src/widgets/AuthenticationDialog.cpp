// The login sheet's life: one on screen, the others waiting, the answers given
// to every request they serve, and the next sheet after one has gone.
#include "shell/widgets/AuthenticationDialog.h"

#include <foundation/RunLoop.h>
#include <net/request/AuthenticationDialogPresenter.h>

#include <algorithm>

namespace shell {

namespace {

// Shared by every dialog: at most one sheet is current, and the requests it is not serving wait in
// arrival order.
struct DialogState {
    std::shared_ptr<AuthenticationDialog> current;
    std::vector<std::shared_ptr<net::HTTPRequest>> waiting;
};

// A function-local static, made on first use.
DialogState& state() {
    static DialogState dialogs;
    return dialogs;
}

// Sends the network layer's requests to show a sheet into the queueing entry point below.
class SheetPresenter : public net::AuthenticationDialogPresenter {
public:
    void presentAuthenticationDialogForRequest(const std::shared_ptr<net::HTTPRequest>& request) override {
        AuthenticationDialog::presentAuthenticationDialogForRequest(request);
    }
};

// Requests without a URL never match. A match needs the same kind of authentication, host, port,
// scheme and realm, so one set of credentials can answer both requests.
bool sameServerAndRealm(const net::HTTPRequest& a, const net::HTTPRequest& b) {
    const auto ua = a.url();
    const auto ub = b.url();
    if (!ua || !ub) return false;
    return a.authenticationNeeded() == b.authenticationNeeded() && ua->host() == ub->host() && ua->port() == ub->port() &&
           ua->scheme() == ub->scheme() && a.authenticationRealm() == b.authenticationRealm();
}

}  // namespace

// From here on, a request that needs credentials is queued for a sheet through SheetPresenter.
void AuthenticationDialog::installAsLoginForm() {
    net::HTTPRequest::setAuthenticationDialogPresenter(std::make_shared<SheetPresenter>());
}

std::shared_ptr<AuthenticationDialog> AuthenticationDialog::current() { return state().current; }

std::vector<std::shared_ptr<net::HTTPRequest>> AuthenticationDialog::waitingRequests() { return state().waiting; }

AuthenticationDialog::AuthenticationDialog(std::shared_ptr<net::HTTPRequest> request, Kind kind)
    : request_(std::move(request)), kind_(kind) {}

std::shared_ptr<AuthenticationDialog> AuthenticationDialog::make(std::shared_ptr<net::HTTPRequest> request) {
    // An authenticationNeeded value of 2 means a proxy sheet; every other value means a server
    // sheet.
    const Kind kind = request->authenticationNeeded() == 2 ? Kind::Proxy : Kind::Server;
    return std::shared_ptr<AuthenticationDialog>(new AuthenticationDialog(std::move(request), kind));
}

AuthenticationDialog::~AuthenticationDialog() {
    // Takes the presenter's view off screen only if it was loaded, so it is never loaded just to
    // be removed.
    if (presentingController_ && presentingController_->isViewLoaded()) presentingController_->view().removeFromSuperview();
}

// While a sheet is showing, new requests only wait. Otherwise the request gets a sheet of its own
// at once.
void AuthenticationDialog::presentAuthenticationDialogForRequest(const std::shared_ptr<net::HTTPRequest>& request) {
    DialogState& dialogs = state();
    if (dialogs.current) {
        dialogs.waiting.push_back(request);
        return;
    }
    dialogs.current = make(request);
    dialogs.current->show();
}

// Only asks the presenter to dismiss. current stays set until viewDidDisappear clears it.
void AuthenticationDialog::dismissCurrent() {
    auto dialog = state().current;
    if (!dialog) return;
    if (ui::ViewController* presenter = dialog->presentingViewController()) presenter->dismissViewController(true);
}

void AuthenticationDialog::dismiss() {
    // The current sheet goes through dismissCurrent; any other sheet dismisses itself through its
    // own presenter.
    if (state().current.get() == this) {
        dismissCurrent();
        return;
    }
    if (ui::ViewController* presenter = presentingViewController()) presenter->dismissViewController(true);
}

void AuthenticationDialog::viewDidDisappear(bool animated) {
    AutorotatingViewController::viewDidDisappear(animated);
    // Keeps this dialog alive while the reset below may drop the last shared reference to it.
    auto keep = self<AuthenticationDialog>();
    if (state().current == keep) state().current.reset();
    // Posted rather than called, so the next sheet is shown only after this one has finished
    // disappearing.
    foundation::RunLoop::main().post([] { presentNextDialog(); });
}

void AuthenticationDialog::presentNextDialog() {
    DialogState& dialogs = state();
    // Does nothing while a sheet is still current or no request is waiting; otherwise the oldest
    // request is shown.
    if (dialogs.current || dialogs.waiting.empty()) return;
    auto next = dialogs.waiting.front();
    dialogs.waiting.erase(dialogs.waiting.begin());
    presentAuthenticationDialogForRequest(next);
}

// Waiting requests for the same server and realm come first, and this dialog's own request comes
// last.
std::vector<std::shared_ptr<net::HTTPRequest>> AuthenticationDialog::requestsRequiringTheseCredentials() const {
    std::vector<std::shared_ptr<net::HTTPRequest>> served;
    for (const auto& waiting : state().waiting)
        if (sameServerAndRealm(*waiting, *request_)) served.push_back(waiting);
    served.push_back(request_);
    return served;
}

bool AuthenticationDialog::usesDomain() const {
    const std::string& scheme = kind_ == Kind::Proxy ? request_->proxyAuthenticationScheme() : request_->authenticationScheme();
    return scheme == net::kAuthenticationSchemeNTLM;
}

void AuthenticationDialog::loginWithCredentialsFromDialog() {
    // An empty field is an empty text, never "nothing".
    auto textOf = [](ui::TextField* field) { return field ? field->text() : std::string(); };
    const std::string user = textOf(usernameField());
    const std::string password = textOf(passwordField());
    // A domain is only read for NTLM. For other schemes it stays empty, so the domain setters are
    // not called.
    const std::optional<std::string> domain = usesDomain() ? std::optional(textOf(domainField())) : std::nullopt;
    auto& waiting = state().waiting;
    for (const auto& request : requestsRequiringTheseCredentials()) {
        if (kind_ == Kind::Proxy) {
            request->setProxyUsername(user);
            request->setProxyPassword(password);
            if (domain) request->setProxyDomain(domain);
        } else {
            request->setUsername(user);
            request->setPassword(password);
            if (domain) request->setDomain(domain);
        }
        request->retryUsingSuppliedCredentials();
        // Served requests leave the queue, so no later sheet asks for them again.
        waiting.erase(std::remove(waiting.begin(), waiting.end(), request), waiting.end());
    }
    dismiss();
}

void AuthenticationDialog::cancelAuthenticationFromDialog() {
    auto& waiting = state().waiting;
    // Cancelling covers every request these credentials would have served, then drops them from
    // the queue.
    for (const auto& request : requestsRequiringTheseCredentials()) {
        request->cancelAuthentication();
        waiting.erase(std::remove(waiting.begin(), waiting.end(), request), waiting.end());
    }
    dismiss();
}

}  // namespace shell
