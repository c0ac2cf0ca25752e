// The class-level services of the request library: the request thread, the
// shared queue, connection expiry, defaults, session cookies, the activity
// indicator and the user agent.
#include <foundation/Log.h>
#include <foundation/RunLoop.h>
#include <sys/utsname.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "LibraryState.h"
#include "net/request/HTTPRequest.h"
#include "net/request/RequestHelpers.h"

#include <http/ReadStream.h>

namespace net {

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

LibraryState& library() {
    static LibraryState* state = new LibraryState;
    return *state;
}

void HTTPRequest::setClock(foundation::Clock& clock) { library().clock = &clock; }
foundation::Clock& HTTPRequest::clock() { return *library().clock.load(); }

bool HTTPRequest::performOnRequestThread(foundation::Task task, foundation::RunLoop::Wait wait) {
    auto& lib = library();
    // Posted under the lock: the thread cannot stop between the check and the post.
    std::unique_lock lock(lib.classLock);
    if (lib.requestThreadStopped) return false;
    if (!lib.requestThread) lib.requestThread = std::make_unique<foundation::LoopThread>("HTTPRequest", *lib.clock.load());
    foundation::RunLoop& loop = lib.requestThread->loop();
    if (wait == foundation::RunLoop::Wait::No) return loop.post(std::move(task));
    if (loop.isCurrent()) {
        lock.unlock();
        task();
        return true;
    }
    // Waited for without the lock, which the tasks before it may take. A task dropped unrun
    // (the thread stopped) breaks its promise, which ends the wait too.
    auto ran = std::make_shared<bool>(false);
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    const bool posted = loop.post([task = std::move(task), ran, done] {
        task();
        *ran = true;
        done->set_value();
    });
    lock.unlock();
    if (!posted) return false;
    finished.wait();
    return *ran;
}

namespace {

// Stops the request thread for good: it runs what was posted before and is joined, and later
// posts are dropped.
struct RequestThreadStop {
    ~RequestThreadStop() {
        std::unique_ptr<foundation::LoopThread> thread;
        {
            std::lock_guard lock(library().classLock);
            library().requestThreadStopped = true;
            thread = std::move(library().requestThread);
        }
        // Joined without the lock, which its last tasks may take.
        thread.reset();
    }
};

// A program that returns from main with requests in flight must not have the request thread run
// on while the program frees its statics (the library's own fixed errors among them). The exiting
// thread's thread_local objects are destroyed before any static, so one on the thread that ends
// the program stops the request thread first. It is made as the library's statics are, on the
// thread that starts the program, whichever thread makes the first request.
void stopRequestThreadAtExit() { thread_local RequestThreadStop stop; }
[[maybe_unused]] const bool requestThreadStopsAtExit = (stopRequestThreadAtExit(), true);

}  // namespace

foundation::OperationQueue& HTTPRequest::sharedQueue() {
    auto& lib = library();
    std::lock_guard lock(lib.classLock);
    if (!lib.queue) lib.queue = std::make_unique<foundation::OperationQueue>(4);
    return *lib.queue;
}

void HTTPRequest::expirePersistentConnections() {
    auto& lib = library();
    const double now = clock().now();
    std::lock_guard lock(lib.connectionLock);
    for (auto it = lib.pool.begin(); it != lib.pool.end();) {
        auto& record = **it;
        if (!record.request && (!record.expires || *record.expires <= now)) {
            if (record.stream) record.stream->close();
            it = lib.pool.erase(it);
        } else {
            ++it;
        }
    }
}

size_t HTTPRequest::persistentConnectionCount() {
    std::lock_guard lock(library().connectionLock);
    return library().pool.size();
}

double HTTPRequest::defaultTimeOutSeconds() { return library().defaultTimeOut.load(); }
void HTTPRequest::setDefaultTimeOutSeconds(double seconds) { library().defaultTimeOut = seconds; }

std::vector<Cookie> HTTPRequest::sessionCookies() {
    auto& lib = library();
    std::lock_guard lock(lib.sessionCookieLock);
    if (!lib.sessionCookies) lib.sessionCookies.emplace();
    return *lib.sessionCookies;
}

void HTTPRequest::setSessionCookies(std::optional<std::vector<Cookie>> cookies) {
    auto& lib = library();
    std::lock_guard lock(lib.sessionCookieLock);
    if (lib.sessionCookies)
        for (const auto& c : *lib.sessionCookies) CookieStorage::shared().deleteCookie(c);
    lib.sessionCookies = std::move(cookies);
}

void HTTPRequest::addSessionCookie(const Cookie& cookie) {
    auto& lib = library();
    std::lock_guard lock(lib.sessionCookieLock);
    if (!lib.sessionCookies) lib.sessionCookies.emplace();
    auto& list = *lib.sessionCookies;
    auto same = std::find_if(list.begin(), list.end(), [&](const Cookie& c) { return c.sameIdentity(cookie); });
    if (same != list.end()) list.erase(same);
    list.push_back(cookie);
}

void HTTPRequest::clearSession() {
    {
        // Proxy credentials stay: the proxy is the same for every session.
        std::lock_guard lock(library().sessionCredentialLock);
        library().sessionCredentials.clear();
    }
    setSessionCookies(std::nullopt);
    if (auto cache = defaultCache()) {
        if (auto failure = cache->clearCachedResponsesForStoragePolicy(0))
            foundation::log::warning("the session's cached answers were not all removed: ", failure->description);
    }
}

std::optional<std::string> HTTPRequest::defaultUserAgentString() {
    auto& lib = library();
    std::lock_guard lock(lib.classLock);
    if (lib.userAgentChosen) return lib.userAgent;
    // The desktop build has no bundle: the name and version come from the
    // environment the application sets at start-up.
    const char* name = std::getenv("MIRAVEL_APP_NAME");
    if (!name || !*name) return std::nullopt;
    const char* shortVersion = std::getenv("MIRAVEL_APP_SHORT_VERSION");
    const char* bundleVersion = std::getenv("MIRAVEL_APP_VERSION");
    std::string version;
    if (shortVersion && bundleVersion && std::string(shortVersion) != bundleVersion)
        version = std::string(shortVersion) + " rv:" + bundleVersion;
    else if (shortVersion)
        version = shortVersion;
    else if (bundleVersion)
        version = bundleVersion;
    utsname un{};
    ::uname(&un);
    const char* locale = std::getenv("LANG");
    std::string localeId = locale && *locale ? locale : "en_US";
    localeId = localeId.substr(0, localeId.find('.'));
    // UTF-8 bytes read back as Latin-1, as the phone library did.
    std::string latin1Name;
    for (unsigned char c : std::string(name)) {
        if (c < 0x80) latin1Name += static_cast<char>(c);
        else {
            latin1Name += static_cast<char>(0xC0 | (c >> 6));
            latin1Name += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    lib.userAgent = latin1Name + " " + version + " (" + un.machine + "; " + un.sysname + " " + un.release + "; " + localeId + ")";
    lib.userAgentChosen = true;
    return lib.userAgent;
}

void HTTPRequest::setDefaultUserAgentString(std::optional<std::string> agent) {
    auto& lib = library();
    std::lock_guard lock(lib.classLock);
    lib.userAgent = std::move(agent);
    lib.userAgentChosen = lib.userAgent.has_value();
}

void HTTPRequest::setDefaultCache(std::shared_ptr<CacheDelegate> cache) {
    std::lock_guard lock(library().classLock);
    library().defaultCache = std::move(cache);
}

std::shared_ptr<CacheDelegate> HTTPRequest::defaultCache() {
    std::lock_guard lock(library().classLock);
    return library().defaultCache;
}

bool HTTPRequest::isNetworkInUse() {
    std::lock_guard lock(library().connectionLock);
    return library().runningRequestCount != 0;
}

void HTTPRequest::setShouldUpdateNetworkActivityIndicator(bool on) {
    std::lock_guard lock(library().connectionLock);
    library().updateIndicator = on;
}

bool HTTPRequest::isNetworkActivityIndicatorVisible() {
    std::lock_guard lock(library().connectionLock);
    return library().indicatorVisible;
}

namespace {

// Main thread only.
std::function<void(bool)>& indicatorObserver() {
    static std::function<void(bool)> observer;
    return observer;
}

void setIndicatorVisible(bool visible) {
    std::lock_guard lock(library().connectionLock);
    if (std::exchange(library().indicatorVisible, visible) == visible) return;
    // Told the flag as it is when the telling runs: changes told out of turn end right.
    foundation::runOnMainThread([] {
        if (indicatorObserver()) indicatorObserver()(HTTPRequest::isNetworkActivityIndicatorVisible());
    });
}

}  // namespace

void HTTPRequest::setNetworkActivityIndicatorObserver(std::function<void(bool visible)> observer) {
    indicatorObserver() = std::move(observer);
}

void showNetworkActivityIndicator() { setIndicatorVisible(true); }

void hideNetworkActivityIndicatorAfterDelay() {
    foundation::runOnMainThread([] {
        // A request that starts within half a second keeps the indicator up.
        foundation::RunLoop::main().postDelayed(0.5, [] {
            std::lock_guard lock(library().connectionLock);
            if (library().runningRequestCount == 0) setIndicatorVisible(false);
        });
    });
}

std::string HTTPRequest::base64forData(ByteView data) { return net::base64forData(data); }

}  // namespace net
