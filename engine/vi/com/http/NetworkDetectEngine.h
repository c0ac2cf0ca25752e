// The network probe: one request to the map service whose reply tells every registered
// HTTP client whether to fetch in byte ranges.
#pragma once

#include <atomic>
#include <cstdint>

#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpLock.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class IVHttpClientPoolInterface;

class IVNetworkDetectInterface : public IVInterface {
public:
    // The probe request's result; 0 without a client or service address.
    virtual int StartDetect() = 0;
    virtual int AddHttpClient(_tavin_vi::CVHttpClient* client) = 0;
    virtual int RemoveHttpClient(_tavin_vi::CVHttpClient* client) = 0;
    virtual ~IVNetworkDetectInterface() = default;
    virtual int SetDetectResult(int value) = 0;

protected:
    IVNetworkDetectInterface() = default;
};

// Component "tavin_base_networkdetect_0", interface "tavin_base_networkdetect_interface";
// one per process. Its client comes from the client pool through the registry. The
// service address is configuration, empty by default: then no probe is sent. Update
// runs on the socket worker; the other operations on any engine thread.
class CNetworkDetectEngine : public IVNetworkDetectInterface, public _tavin_vi::CVHttpEventObserver {
public:
    static constexpr int kRequestType = 26;

    static uint32_t CreateInstance(const _tavin_vi::CVString& name, IVInterface** out);
    // "http://host[:port]" of the map service; the probe asks base + "/rchksdk.dat?".
    static void SetServiceBase(const _tavin_vi::CVString& base);

    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override;
    int Release() override;
    int AddRef() override;
    int StartDetect() override;
    int AddHttpClient(_tavin_vi::CVHttpClient* client) override;
    int RemoveHttpClient(_tavin_vi::CVHttpClient* client) override;
    int SetDetectResult(int value) override;
    int Update(_tavin_vi::CVHttpClient* client, int event, void* data, int length,
               const _tavin_vi::tagHttpEventInfo& info) override;

    int GetDetectResult() const { return detectResult_; }

    // Made and destroyed through CreateInstance and Release only.
    CNetworkDetectEngine();
    ~CNetworkDetectEngine() override;

private:
    void AppendReply(const void* data, int length);
    void DropReply();
    // Parses the reply: 1 when its "result" is an object (then an "err_no" number in it
    // confirms ranges), 0 otherwise.
    int JudgeReply();

    uint32_t references_ = 0;
    std::atomic<int> requestId_{0};
    _tavin_vi::CVHttpClient* client_ = nullptr;
    IVHttpClientPoolInterface* pool_ = nullptr;
    _tavin_vi::CVHttpLock replyMutex_;
    _tavin_vi::CVBuffer reply_;
    _tavin_vi::CVArray<_tavin_vi::CVHttpClient*> clients_;
    _tavin_vi::CVHttpLock clientsMutex_;
    std::atomic<int> detectResult_{0};  // read from any thread
};

}  // namespace _tavin_framework
