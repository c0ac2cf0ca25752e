// The session credential stores: credentials that worked, kept for the life of
// the process, and the lookups that choose an entry for a request.
#include <algorithm>

#include "LibraryState.h"
#include "net/request/HTTPRequest.h"

namespace net {

namespace {

// Erases only the first entry whose credentials compare equal to the given ones. If none match,
// the vector is left as it was.
template <class Entry>
void removeByIdentity(std::vector<Entry>& entries, const CredentialsRef& credentials) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.credentials == credentials; });
    if (it != entries.end()) entries.erase(it);
}

// Every entry with equal credentials is erased before the new one is appended. Storing the same
// credentials twice therefore leaves a single entry, and it sits at the end.
template <class Entry>
void storeReplacingSameCredentials(std::vector<Entry>& entries, Entry entry) {
    std::erase_if(entries, [&](const Entry& e) { return e.credentials == entry.credentials; });
    entries.push_back(std::move(entry));
}

// Path, query and any other part of the URL are ignored. Two URLs that differ only in their path
// count as the same server.
bool sameServer(const foundation::Url& a, const foundation::Url& b) {
    return a.host() == b.host() && a.port() == b.port() && a.scheme() == b.scheme();
}

}  // namespace

// Returns a copy taken under the lock. Callers can walk it without holding sessionCredentialLock
// while other threads store or remove entries.
std::vector<SessionCredentialEntry> HTTPRequest::sessionCredentialsStore() {
    std::lock_guard lock(library().sessionCredentialLock);
    return library().sessionCredentials;
}

std::vector<SessionProxyCredentialEntry> HTTPRequest::sessionProxyCredentialsStore() {
    std::lock_guard lock(library().sessionCredentialLock);
    return library().sessionProxyCredentials;
}

// The erase and the append run under one lock, so a reader never sees the old entry gone before
// the new one is added.
void HTTPRequest::storeAuthenticationCredentialsInSessionStore(SessionCredentialEntry entry) {
    std::lock_guard lock(library().sessionCredentialLock);
    storeReplacingSameCredentials(library().sessionCredentials, std::move(entry));
}

void HTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(SessionProxyCredentialEntry entry) {
    std::lock_guard lock(library().sessionCredentialLock);
    storeReplacingSameCredentials(library().sessionProxyCredentials, std::move(entry));
}

void HTTPRequest::removeAuthenticationCredentialsFromSessionStore(const CredentialsRef& credentials) {
    std::lock_guard lock(library().sessionCredentialLock);
    removeByIdentity(library().sessionCredentials, credentials);
}

void HTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(const CredentialsRef& credentials) {
    std::lock_guard lock(library().sessionCredentialLock);
    removeByIdentity(library().sessionProxyCredentials, credentials);
}

// Proxy entries match on host and port only, and the first match in store order wins.
std::optional<SessionProxyCredentialEntry> HTTPRequest::findSessionProxyAuthenticationCredentials() const {
    std::lock_guard lock(library().sessionCredentialLock);
    for (const auto& entry : library().sessionProxyCredentials)
        if (entry.host == proxyHost_ && entry.port == proxyPort_) return entry;
    return std::nullopt;
}

// An entry for this very URL wins at once; otherwise the first entry for the
// same server. A realm on both sides must agree, and credentials the caller
// gave must be the entry's.
std::optional<SessionCredentialEntry> HTTPRequest::findSessionAuthenticationCredentials() const {
    // With no URL there is nothing to match against, so it returns without taking the lock.
    if (!url_) return std::nullopt;
    std::lock_guard lock(library().sessionCredentialLock);
    const SessionCredentialEntry* candidate = nullptr;
    for (const auto& entry : library().sessionCredentials) {
        const bool exact = entry.url == *url_;
        // Once a same-server candidate is chosen, only exact-URL entries are still examined. For
        // example, with passing entries [same-server A, same-server B, exact C] the result is C;
        // with [A, B] it is A.
        if (!exact && (candidate || !sameServer(entry.url, *url_))) continue;
        const auto& realm = serverAuthentication_.realm;
        // A realm missing on either side matches any realm.
        if (realm && entry.realm && *realm != *entry.realm) continue;
        // The entry's username and password are checked only when the request has both set.
        if (username_ && password_ &&
            (entry.credentials->username != *username_ || entry.credentials->password != *password_))
            continue;
        candidate = &entry;
        if (exact) break;
    }
    if (!candidate) return std::nullopt;
    return *candidate;
}

// Proxy credentials are keyed by the proxy's host and port. Server credentials are keyed by the
// current URL and the state's realm, and that branch dereferences url_, so a URL must be set.
void HTTPRequest::storeInSessionStore(AuthenticationTarget target, const CredentialsRef& credentials) {
    AuthenticationState& state = authenticationState(target);
    if (target == AuthenticationTarget::Proxy) {
        storeProxyAuthenticationCredentialsInSessionStore(
            {state.authentication, credentials, proxyHost_, proxyPort_, state.scheme});
        return;
    }
    storeAuthenticationCredentialsInSessionStore({state.authentication, credentials, *url_, state.scheme, state.realm});
}

}  // namespace net
