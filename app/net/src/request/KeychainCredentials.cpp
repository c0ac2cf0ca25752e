// Credentials kept across runs in the user's secret store, one default
// credential per protection space (server: protocol, host, port and realm;
// proxy: host, port and realm). Nothing is kept or found until a store is
// installed.
#include <foundation/Log.h>
#include <store/SecretStore.h>

#include "LibraryState.h"
#include "net/request/HTTPRequest.h"

namespace net {

namespace {

// The pointer is copied under the class lock, so a store replaced by setCredentialStore during a
// call stays alive until that call ends.
std::shared_ptr<store::SecretStore> credentialStore() {
    std::lock_guard lock(library().classLock);
    return library().credentialStore;
}

// The realm is appended only when one is given, so the same server with and without a realm maps
// to two separate keys.
std::string withRealm(std::string space, const std::optional<std::string>& realm) {
    if (realm) space += " realm " + *realm;
    return space;
}

std::string serverSpace(const std::string& host, int port, const std::string& protocol,
                        const std::optional<std::string>& realm) {
    return withRealm("HTTPRequest server " + protocol + "://" + host + ":" + std::to_string(port), realm);
}

std::string proxySpace(const std::string& host, int port, const std::optional<std::string>& realm) {
    return withRealm("HTTPRequest proxy " + host + ":" + std::to_string(port), realm);
}

// The one credential of a space replaces whatever the space held.
void saveDefault(const std::string& space, const Credentials& credentials) {
    // Every other account under the space is removed first, and the username's own entry is left
    // for setSecret to overwrite. Failures are only logged, so callers cannot tell that a save
    // failed.
    auto secrets = credentialStore();
    if (!secrets) return;
    for (const auto& account : secrets->accounts(space)) {
        if (account == credentials.username) continue;
        if (auto ec = secrets->removeSecret(space, account)) foundation::log::warning("credential store: ", ec.message());
    }
    if (auto ec = secrets->setSecret(space, credentials.username, credentials.password))
        foundation::log::warning("credential store: the credential was not saved: ", ec.message());
}

// Returns null when no store is installed, when the space has no account, or when its secret
// cannot be read. Otherwise it takes the first account the store lists, with the third member left
// empty.
CredentialsRef savedDefault(const std::string& space) {
    auto secrets = credentialStore();
    if (!secrets) return nullptr;
    const auto accounts = secrets->accounts(space);
    if (accounts.empty()) return nullptr;
    auto password = secrets->secret(space, accounts.front());
    if (!password) return nullptr;
    return std::make_shared<const Credentials>(Credentials{accounts.front(), *password, std::nullopt});
}

// Every account under the space is tried. A failed removal is logged and the rest are still
// removed.
void removeDefault(const std::string& space) {
    auto secrets = credentialStore();
    if (!secrets) return;
    for (const auto& account : secrets->accounts(space))
        if (auto ec = secrets->removeSecret(space, account)) foundation::log::warning("credential store: ", ec.message());
}

}  // namespace

// Passing null uninstalls the store: later saves do nothing and lookups return null.
void HTTPRequest::setCredentialStore(std::shared_ptr<store::SecretStore> secrets) {
    std::lock_guard lock(library().classLock);
    library().credentialStore = std::move(secrets);
}

void HTTPRequest::saveCredentials(const Credentials& credentials, const std::string& host, int port,
                                  const std::string& protocol, const std::optional<std::string>& realm) {
    saveDefault(serverSpace(host, port, protocol, realm), credentials);
}

void HTTPRequest::saveCredentialsForProxy(const Credentials& credentials, const std::string& host, int port,
                                          const std::optional<std::string>& realm) {
    saveDefault(proxySpace(host, port, realm), credentials);
}

CredentialsRef HTTPRequest::savedCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                                    const std::optional<std::string>& realm) {
    return savedDefault(serverSpace(host, port, protocol, realm));
}

CredentialsRef HTTPRequest::savedCredentialsForProxy(const std::string& host, int port,
                                                     const std::optional<std::string>& realm) {
    return savedDefault(proxySpace(host, port, realm));
}

void HTTPRequest::removeCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                           const std::optional<std::string>& realm) {
    removeDefault(serverSpace(host, port, protocol, realm));
}

void HTTPRequest::removeCredentialsForProxy(const std::string& host, int port, const std::optional<std::string>& realm) {
    removeDefault(proxySpace(host, port, realm));
}

// Picks the space from the request's own state. A proxy challenge uses the proxy's host, port and
// realm. Otherwise the URL's host and scheme are used, with port 0 when the URL names no port, so
// such a URL is stored under port 0 rather than the scheme's default port.
void HTTPRequest::saveCredentialsToKeychain(AuthenticationTarget target, const Credentials& credentials) {
    if (target == AuthenticationTarget::Proxy) {
        saveCredentialsForProxy(credentials, proxyHost_, proxyPort_, proxyAuthentication_.realm);
        return;
    }
    saveCredentials(credentials, url_->host(), url_->port().value_or(0), url_->scheme(), serverAuthentication_.realm);
}

}  // namespace net
