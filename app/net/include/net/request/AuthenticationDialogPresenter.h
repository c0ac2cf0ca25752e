// Where the login form plugs into the request library: the library asks, the
// view layer (which the library does not know) shows the form.
#pragma once

#include <memory>

namespace net {

class HTTPRequest;

// Installed once with HTTPRequest::setAuthenticationDialogPresenter; without
// one no request shows a dialog. Called on the main thread.
class AuthenticationDialogPresenter {
public:
    virtual ~AuthenticationDialogPresenter() = default;
    // Shows the form for the request (or keeps it waiting for the form on
    // screen). The request waits until someone calls its
    // retryUsingSuppliedCredentials or cancelAuthentication.
    virtual void presentAuthenticationDialogForRequest(const std::shared_ptr<HTTPRequest>& request) = 0;
};

}  // namespace net
