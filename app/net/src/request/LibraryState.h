// Process-wide state shared by every request: locks, the persistent-connection
// records, counters, session cookies, defaults, the request thread and queue.
#pragma once

#include <foundation/Clock.h>
#include <foundation/LoopThread.h>
#include <foundation/OperationQueue.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/request/Cookie.h"
#include "net/request/HTTPRequestDelegate.h"
#include "net/request/SessionCredentials.h"

namespace store {
class SecretStore;
}

namespace http {
class ReadStream;
}

namespace net {

class AuthenticationDialogPresenter;

// One kept-alive connection as the library tracks it (guarded by the
// connection lock). `request` is the id of the request using it now.
struct ConnectionRecord {
    uint32_t id = 0;
    std::string host;
    int port = 0;
    std::string scheme;
    std::optional<uint32_t> request;
    std::shared_ptr<http::ReadStream> stream;
    std::optional<double> expires;   // on the library clock
};

struct LibraryState {
    std::recursive_mutex connectionLock;
    std::recursive_mutex progressLock;   // taken before the connection lock when both are needed
    std::recursive_mutex sessionCookieLock;
    // The decision between session store, own credentials, delegate and dialog;
    // the session-credential lock is taken inside it, never the other way round.
    std::recursive_mutex delegateAuthenticationLock;
    std::recursive_mutex sessionCredentialLock;

    std::vector<std::shared_ptr<ConnectionRecord>> pool;
    int runningRequestCount = 0;
    bool updateIndicator = true;
    bool indicatorVisible = false;
    uint32_t nextConnectionId = 0;
    uint32_t nextRequestId = 0;

    std::atomic<double> defaultTimeOut{10.0};
    std::optional<std::vector<Cookie>> sessionCookies;
    std::vector<SessionCredentialEntry> sessionCredentials;              // session-credential lock
    std::vector<SessionProxyCredentialEntry> sessionProxyCredentials;    // session-credential lock

    std::mutex classLock;   // the request thread, user agent, default cache
    bool userAgentChosen = false;
    std::optional<std::string> userAgent;
    std::shared_ptr<CacheDelegate> defaultCache;
    std::shared_ptr<store::SecretStore> credentialStore;
    std::shared_ptr<AuthenticationDialogPresenter> dialogPresenter;
    std::atomic<foundation::Clock*> clock{&foundation::RealClock::shared()};
    std::unique_ptr<foundation::LoopThread> requestThread;   // class lock
    bool requestThreadStopped = false;                       // class lock: for good, as the program ends
    std::unique_ptr<foundation::OperationQueue> queue;
};

// Made on first use and never destroyed: the request thread is stopped as the program's first
// thread ends, but a request may still use this after (one of a program that ends from another
// thread).
LibraryState& library();

// Shows or hides the network activity indicator (connection lock held by callers that count).
void showNetworkActivityIndicator();
void hideNetworkActivityIndicatorAfterDelay();

}  // namespace net
