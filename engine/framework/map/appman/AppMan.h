// The engine manager: brings the map engine up and down for the map SDK. It installs the
// packaged style and configuration files into the documents folder, starts the platform
// layer and the component registry, registers the factories the map controls need, fills
// the client parameters, holds the network probe, and starts and stops the engine's HTTP.
#pragma once

#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VMsg.h"

namespace _tavin_framework {

class IVCommonMemCacheInterface;
class IVNetworkDetectInterface;
class IVSysConfigInterface;

// What the SDK knows of the device and the application. Texts are already converted from
// UTF-8; an empty one is sent empty.
struct tagAppManHostInfo {
    _tavin_vi::CVString channel;        // the application's channel text
    _tavin_vi::CVString deviceModel;    // the hardware model identifier
    _tavin_vi::CVString systemVersion;  // the operating system's version
    _tavin_vi::CVString bundleId;       // the application's identifier
    _tavin_vi::CVString deviceId;       // the SDK's persistent device identifier
    float sdkScreenScale = 1.0f;        // the SDK's retina scale: folders and dpi
    float screenScale = 1.0f;           // the main screen's own scale: its pixel size
    float screenWidthPt = 0;            // the main screen's bounds in points
    float screenHeightPt = 0;
    // "http://host[:port]" of the network probe; empty (the default) sends no probe.
    _tavin_vi::CVString networkProbeBase;
};

// One per process, made on first use and never destroyed. Called on the main thread by
// the SDK layer; it takes no lock of its own (the components guard themselves). Results
// are true or false only; file installation never fails visibly. While started it is an
// observer of the engine's network-state message and of message 2000; it takes no action
// on them and lets them pass on to later observers.
class CAppMan : public _tavin_vi::CVMsgObserver {
public:
    static constexpr int kResourceVersion = 250;
    static constexpr uint32_t kNetworkStateMessage = 2010;
    static constexpr uint32_t kEngineStateMessage = 2000;

    static CAppMan* GetInstance();

    // The SDK hands its device values in before the calls below.
    void SetHostInfo(const tagAppManHostInfo& info) { host_ = info; }
    // Whether the SDK runs work on a thread of its own; kept for it, read by nothing here.
    void SetAdditionalThread(bool flag) { additionalThread_ = flag; }
    bool GetAdditionalThread() const { return additionalThread_; }

    // Makes Documents/cfg/a/ and Documents/cfg/h/ (SDK scale above 1) or cfg/l/; below
    // version kResourceVersion installs the bundled pack, styles and configuration files
    // there and raises version to it. Each file replaces its target whole, or (its source
    // missing or unreadable) leaves the target as it was.
    void InitResourcePaths(int& version);
    // Platform layer, registry, factories, client parameters, the settings store (opened
    // under Documents/cfg/, an older client's settings file there taken over), network
    // probe; the owner (the SDK's map manager) is kept until the components are released.
    // False (and nothing held) when the client parameters cannot be had; a settings store
    // that cannot be opened is not held and fails nothing.
    bool InitComponents(void* owner = nullptr);
    // Makes the client-parameter cache when not held and gives it the device parameters.
    bool InitCommonMemCache(const _tavin_vi::CVString& net);
    // Makes the network probe when not held; true when one is held afterwards.
    bool InitNetworkDetect();
    // Starts the engine's HTTP layer and observes messages 2010 and 2000; on failure the
    // components are released.
    bool Start();
    // Stops it (new requests are refused from now on) and stops observing. True.
    bool Stop();
    // Stores one parameter text (the reachability's "net") in the client-parameter cache,
    // made on demand (then without the device parameters). False when it cannot be made.
    bool OnNetworkStateChanged(const _tavin_vi::CVString& key, const _tavin_vi::CVString& value);
    // Releases the components held and forgets the owner. 1.
    int ReleaseComponents();

    int Update(void* param, uint32_t msgId, int64_t wparam, int64_t lparam) override;

    IVCommonMemCacheInterface* GetCommonMemCache() const { return memCache_; }
    IVNetworkDetectInterface* GetNetworkDetect() const { return networkDetect_; }
    IVSysConfigInterface* GetSysConfig() const { return sysConfig_; }
    void* GetOwner() const { return owner_; }

    CAppMan() = default;
    ~CAppMan() override;
    CAppMan(const CAppMan&) = delete;
    CAppMan& operator=(const CAppMan&) = delete;

private:
    bool CreateCommonMemCache();
    // Registers the settings component, makes it and opens its store; held when opened.
    bool OpenSysConfig();

    tagAppManHostInfo host_;
    IVCommonMemCacheInterface* memCache_ = nullptr;
    IVNetworkDetectInterface* networkDetect_ = nullptr;
    IVSysConfigInterface* sysConfig_ = nullptr;
    void* owner_ = nullptr;
    bool additionalThread_ = false;
};

}  // namespace _tavin_framework
