// The object the application makes once at start-up to bring the map engine up: it installs
// the resource pack when needed, starts and stops the engine through the engine manager, and
// tells the engine whether the map server's host is reachable ("net").
#pragma once

#include <foundation/NotificationCenter.h>

#include <memory>

#include "ManagerSrc/QXReachability.h"

namespace sdk {

// Main thread; one per process, made before any map view, with the SDK's host settings
// (QXSDKHost) and the home folder in place. The engine manager's components are released
// when it goes.
class TVQMapManager {
public:
    // The pack's version the SDK installs: the text "%f" of 1.0 goes into the configuration.
    static constexpr float kResPackVersion = 1.0f;

    // Hands the engine its host values, watches the map server's host, installs the bundled
    // resource pack when "Documents/cfg/a/ResPack.rs" is missing or the configuration's
    // "respackversion" is below kResPackVersion (then writes "1.000000" there), and makes the
    // engine manager's components.
    TVQMapManager();
    // Stops watching, stops the engine and releases the engine manager's components.
    ~TVQMapManager();
    TVQMapManager(const TVQMapManager&) = delete;
    TVQMapManager& operator=(const TVQMapManager&) = delete;

    // Starts the engine's HTTP layer; false when it does not start.
    bool start();
    // Stops it. True.
    bool stop();

    // The host's reachability changed: "net" becomes "1" when it is reachable, else "0".
    void reachabilityChanged();

    // Null when the map server's address names no host.
    QXReachability* hostReach() const { return m_hostReach.get(); }

private:
    void installResourcePackWhenNeeded();

    std::unique_ptr<QXReachability> m_hostReach;
    foundation::ObserverToken reachabilityObserver_;
};

}  // namespace sdk
