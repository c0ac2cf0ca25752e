// Answers to 401 and 407 challenges: where credentials are found, how they are
// put on the message and remembered, and the procedure that restarts the
// request with them or ends it.
#include <foundation/Log.h>
#include <http/ReadStream.h>

#include "LibraryState.h"
#include "RequestStep.h"
#include "net/request/HTTPRequest.h"

namespace net {

namespace {

// Only checks that both are present: empty strings still count as a pair, unlike the URL branch of
// findCredentials, which needs both non-empty.
bool isPair(const std::optional<std::string>& user, const std::optional<std::string>& password) {
    return user && password;
}

// "DOMAIN\user" gives the domain and the user; anything else gives nothing.
std::optional<std::pair<std::string, std::string>> splitAccount(const std::string& user) {
    // Exactly one backslash is needed: "CORP\ann" gives ("CORP", "ann"), while "ann" or "A\B\C"
    // give nothing; "\ann" gives an empty domain and "ann".
    const size_t slash = user.find('\\');
    if (slash == std::string::npos || user.find('\\', slash + 1) != std::string::npos) return std::nullopt;
    return std::pair(user.substr(0, slash), user.substr(slash + 1));
}

// For schemes that want an account domain: the one given, else the one written
// before a backslash in the user name ("DOMAIN\user"), else the fallback.
CredentialsRef withAccountDomain(Credentials found, const std::string& scheme, const std::optional<std::string>& given,
                                 const std::string& fallback) {
    // For other schemes the domain stays as the caller passed it, which is always nullopt here. A
    // non-empty given domain wins, and then the user name is kept whole, backslash included.
    if (HTTPAuthentication::schemeRequiresAccountDomain(scheme)) {
        if (given && !given->empty()) {
            found.domain = given;
        } else if (auto split = splitAccount(found.username)) {
            found.domain = split->first;
            found.username = split->second;
        } else {
            found.domain = fallback;
        }
    }
    return std::make_shared<const Credentials>(std::move(found));
}

// Only these two problems let the procedure ask for new credentials; any other problem ends the
// request.
bool isBadCredentials(AuthenticationProblem problem) {
    return problem == AuthenticationProblem::BadUserName || problem == AuthenticationProblem::BadPassword;
}

}  // namespace

// Returns a reference to the member, so every change made through it stays on the request and is
// seen by the next challenge on the same side.
HTTPRequest::AuthenticationState& HTTPRequest::authenticationState(AuthenticationTarget target) {
    return target == AuthenticationTarget::Server ? serverAuthentication_ : proxyAuthentication_;
}

// Basic credentials are only base64-encoded, so they go to a server only over https unless the
// request explicitly allows plain http; a request with no URL counts as not https.
bool HTTPRequest::mayCarryBasicServerCredentials() const {
    return allowBasicAuthenticationOverPlainHTTP_ || (url_ && url_->scheme() == "https");
}

// Records Basic as the server scheme, so a later findCredentials applies Basic's domain rules.
void HTTPRequest::addBasicAuthenticationHeader(const std::string& username, const std::string& password) {
    addRequestHeader("Authorization", HTTPAuthentication::basicHeaderValue(username, password));
    serverAuthentication_.scheme = kAuthenticationSchemeBasic;
}

// Sources are tried in order, and the first one found wins: the URL's user and password, the main
// request's pair, this request's pair, then the keychain entry for host, port (0 when absent),
// scheme and realm. Each branch that sets user also sets password, which the dereference below
// relies on.
CredentialsRef HTTPRequest::findCredentials() const {
    std::optional<std::string> user, password;
    if (url_ && !url_->user().empty() && !url_->password().empty()) {
        user = url_->user();
        password = url_->password();
    } else if (mainRequest_ && isPair(mainRequest_->username_, mainRequest_->password_)) {
        user = mainRequest_->username_;
        password = mainRequest_->password_;
    } else if (isPair(username_, password_)) {
        user = username_;
        password = password_;
    } else if (useKeychainPersistence_ && url_) {
        if (auto saved = savedCredentialsForHost(url_->host(), url_->port().value_or(0), url_->scheme(),
                                                 serverAuthentication_.realm)) {
            user = saved->username;
            password = saved->password;
        }
    }
    if (!user) return nullptr;
    return withAccountDomain({*user, *password, std::nullopt}, serverAuthentication_.scheme, domain_, "");
}

// The order is the main request's proxy pair, this request's proxy pair, then the server pair
// (only for an NTLM proxy), then the saved proxy entry for host, port and realm. The server domain
// is the fallback domain.
CredentialsRef HTTPRequest::findProxyCredentials() const {
    std::optional<std::string> user, password;
    const bool ntlm = proxyAuthentication_.scheme == kAuthenticationSchemeNTLM;
    if (mainRequest_ && isPair(mainRequest_->proxyUsername_, mainRequest_->proxyPassword_)) {
        user = mainRequest_->proxyUsername_;
        password = mainRequest_->proxyPassword_;
    } else if (isPair(proxyUsername_, proxyPassword_)) {
        user = proxyUsername_;
        password = proxyPassword_;
    } else if (ntlm && isPair(username_, password_)) {
        user = username_;
        password = password_;
    } else if (auto saved = savedCredentialsForProxy(proxyHost_, proxyPort_, proxyAuthentication_.realm)) {
        user = saved->username;
        password = saved->password;
    }
    if (!user) return nullptr;
    return withAccountDomain({*user, *password, std::nullopt}, proxyAuthentication_.scheme, proxyDomain_,
                             domain_.value_or(""));
}

// retryCount goes up on every call, including calls that return false before trying.
bool HTTPRequest::applyCredentials(AuthenticationTarget target, const CredentialsRef& credentials) {
    AuthenticationState& state = authenticationState(target);
    ++state.retryCount;
    if (!credentials || !state.authentication || !request_) return false;
    if (!state.authentication->apply(*credentials, *request_)) {
        // Credentials the scheme could not put on the message are dropped from the session store
        // so that other requests do not pick them up.
        if (target == AuthenticationTarget::Server) removeAuthenticationCredentialsFromSessionStore(credentials);
        else removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    // applied makes a repeat challenge through the same authentication object count as
    // BadPassword. state.credentials keeps them for reuse when the request restarts, for example
    // after a redirect.
    state.applied = true;
    if (useKeychainPersistence_) saveCredentialsToKeychain(target, *credentials);
    if (useSessionPersistence_) storeInSessionStore(target, credentials);
    state.credentials = credentials;
    return true;
}

// Looks for credentials another request left in the session store. This only happens when session
// persistence is on.
bool HTTPRequest::restartWithSessionCredentials(AuthenticationTarget target) {
    if (!useSessionPersistence_) return false;
    CredentialsRef stored;
    if (target == AuthenticationTarget::Server) {
        if (auto entry = findSessionAuthenticationCredentials()) stored = entry->credentials;
    } else if (auto entry = findSessionProxyAuthenticationCredentials()) {
        stored = entry->credentials;
    }
    return stored && applyCredentials(target, stored);
}

void HTTPRequest::attemptToApplyCredentialsAndResume() {
    // The Step guard is made first. The value 2 in authenticationNeeded_ picks the proxy side, and
    // any other value picks the server side.
    const Step step(*this);
    if (error_ || cancelled_) return;
    attemptToApplyCredentialsAndResume(authenticationNeeded_ == 2 ? AuthenticationTarget::Proxy
                                                                  : AuthenticationTarget::Server);
}

// One procedure for both sides; the caller holds the request's lock.
void HTTPRequest::attemptToApplyCredentialsAndResume(AuthenticationTarget target) {
    const bool proxy = target == AuthenticationTarget::Proxy;
    AuthenticationState& state = authenticationState(target);
    const char* applyFailure = proxy ? "Failed to apply proxy credentials to request" : "Failed to apply credentials to request";

    // On the first challenge for this side, the authentication object is built from the response
    // head. A missing head or headers that give no object end the request with an internal error.
    if (!state.authentication) {
        const http::ResponseHead* head = readStream_ ? readStream_->responseHead() : nullptr;
        auto made = head ? HTTPAuthentication::fromResponse(head->headers, target) : nullptr;
        if (!made) {
            cancelLoad();
            failWithError(requestError(HTTPRequestErrorKind::InternalErrorWhileApplyingCredentials,
                                       "Failed to get authentication object from response headers"));
            return;
        }
        // A Basic server challenge over plain http, not allowed above, is replaced by a refused
        // object that carries the reason text.
        if (!proxy && made->scheme() == kAuthenticationSchemeBasic && !mayCarryBasicServerCredentials())
            made = HTTPAuthentication::refused(*made, "a password is sent as Basic only over https");
        state.setAuthentication(std::move(made));
        state.scheme = state.authentication->scheme();
    }
    // The realm is cleared every time and kept only for schemes without an account domain. It keys
    // the keychain lookups.
    state.realm.reset();
    if (!state.authentication->requiresAccountDomain()) state.realm = state.authentication->realm();

    // Credentials already sent through this challenge and challenged again were refused.
    const AuthenticationProblem problem = state.authentication->problem() != AuthenticationProblem::None
                                              ? state.authentication->problem()
                                              : (state.applied ? AuthenticationProblem::BadPassword : AuthenticationProblem::None);
    // The object is dropped so that the next challenge builds a new one. Bad user name or password
    // clears the remembered credentials and may ask the delegate or a dialog. Every other case
    // fails with an authentication error that wraps the problem description.
    if (problem != AuthenticationProblem::None) {
        const std::string why = state.authentication->problemDescription();
        state.setAuthentication(nullptr);
        if (isBadCredentials(problem)) {
            // Taken so that only one request at a time purges credentials and decides whether to
            // ask.
            std::unique_lock decision(library().delegateAuthenticationLock);
            if (proxy) removeProxyAuthenticationCredentialsFromSessionStore(state.credentials);
            else removeAuthenticationCredentialsFromSessionStore(state.credentials);
            state.credentials.reset();
            // Checked again after waiting for the lock, since the request may have failed or been
            // cancelled meanwhile.
            if (error_ || cancelled_) return;
            lastActivityTime_.reset();
            // The answer comes back through retryUsingSuppliedCredentials or cancelAuthentication.
            if (willAskDelegateForCredentials(target) || showAuthenticationDialog(target)) return;
        }
        cancelLoad();
        Error failure = authenticationError();
        if (!why.empty()) failure.underlying = std::make_shared<const Error>(requestError(HTTPRequestErrorKind::Authentication, why));
        failWithError(failure);
        return;
    }

    // The current load is stopped before any restart or failure below.
    cancelLoad();
    if (state.credentials) {
        // Credentials that worked before (at an address this request was redirected from).
        if (applyCredentials(target, state.credentials)) {
            startRequest();
            return;
        }
        failWithError(requestError(HTTPRequestErrorKind::InternalErrorWhileApplyingCredentials, applyFailure));
        return;
    }
    // Of several requests challenged at once only one asks; the others find its
    // answer in the session store when their turn comes.
    std::unique_lock decision(library().delegateAuthenticationLock);
    // The same recheck is needed after this lock.
    if (error_ || cancelled_) return;
    // An answer another request stored while this one waited is tried first. The lock is released
    // before startRequest.
    if (restartWithSessionCredentials(target)) {
        decision.unlock();
        startRequest();
        return;
    }
    const CredentialsRef found = proxy ? findProxyCredentials() : findCredentials();
    if (!found) {
        // When asking, the lock is released by the return. Otherwise it is unlocked before
        // failing, so failure handling runs outside it.
        if (willAskDelegateForCredentials(target) || showAuthenticationDialog(target)) return;
        decision.unlock();
        failWithError(authenticationError());
        return;
    }
    // Applied under the lock, so the credentials are in the session store before the next waiting
    // request looks there.
    const bool applied = applyCredentials(target, found);
    decision.unlock();
    if (applied) {
        startRequest();
        return;
    }
    failWithError(requestError(HTTPRequestErrorKind::InternalErrorWhileApplyingCredentials, applyFailure));
}

}  // namespace net
