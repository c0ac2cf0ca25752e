// The engine component that lends ready HTTP clients: 30 at first, 10 more each time
// every one is out.
#pragma once

#include <cstdint>

#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpLock.h"
#include "vi/vos/VInterface.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class IVHttpClientPoolInterface : public IVInterface {
public:
    // A client not in use, now marked in use; null when none can be made.
    virtual _tavin_vi::CVHttpClient* GetHttpClient() = 0;
    // 1 when the client is the pool's (it is reset and free again), else 0.
    virtual int ReleaseHttpClient(_tavin_vi::CVHttpClient* client) = 0;

protected:
    ~IVHttpClientPoolInterface() = default;
};

struct tagHttpClientItem {
    _tavin_vi::CVHttpClient* client = nullptr;  // owned
    int inUse = 0;

    // Makes the client when there is none (3 sockets, blocks of 204800 bytes); 1 when ready.
    int Init();
    // Puts the settings a borrower may have changed back and marks the item free.
    void ReleaseHttpClient();
    void UnInit();
};

// Process-wide singleton with a reference count; component "tavin_base_httpclientpool_0",
// interface "tavin_base_httpclientpool_control". Lending and returning run under the
// pool lock from any thread; a borrowed client belongs to its borrower alone.
class CVHttpClientPool final : public IVHttpClientPoolInterface {
public:
    static constexpr int kInitialClients = 30;
    static constexpr int kGrowth = 10;

    // Registry factory.
    static uint32_t CreateInstance(const _tavin_vi::CVString& name, IVInterface** out);
    // The singleton, made on first use; null on exhaustion.
    static CVHttpClientPool* GetInstance();

    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override;
    int Release() override;
    int AddRef() override;
    _tavin_vi::CVHttpClient* GetHttpClient() override;
    int ReleaseHttpClient(_tavin_vi::CVHttpClient* client) override;

    int GetItemCount();

    // Made and destroyed through GetInstance and Release only.
    CVHttpClientPool();
    ~CVHttpClientPool();

private:
    int Grow(int count);

    _tavin_vi::CVHttpLock mutex_;
    _tavin_vi::CVArray<tagHttpClientItem> items_;
    uint32_t references_ = 0;
};

}  // namespace _tavin_framework
