/*
 * Lends ready HTTP clients from one process-wide pool. Grow appends items and gives each a client;
 * GetHttpClient marks the first free item in use and grows the pool when none is free;
 * ReleaseHttpClient resets the client's settings and frees its item. The pool is made lazily under
 * a static lock and deletes itself when Release drops its reference count to zero.
 */
#include "vi/com/http/VHttpClientPool.h"

#include <mutex>

#include "vi/vos/VMem.h"

namespace _tavin_framework {
namespace {

using _tavin_vi::CVHttpClient;
using _tavin_vi::CVHttpHold;
using _tavin_vi::CVString;

const char kInterfaceName[] = "tavin_base_httpclientpool_control";
constexpr int kPooledSockets = 3;
constexpr int kPooledBlockSize = 204800;

std::mutex& SingletonLock() {
    static std::mutex lock;
    return lock;
}
CVHttpClientPool* g_pool = nullptr;

}  // namespace

int tagHttpClientItem::Init() {
    if (!client) client = _tavin_vi::VNew<CVHttpClient>(V_FILE_LINE);
    inUse = 0;
    // Keeps an existing client; 1 only when it exists and its Init with the pooled socket count
    // and block size succeeds.
    return client && client->Init(kPooledSockets, kPooledBlockSize) ? 1 : 0;
}

void tagHttpClientItem::ReleaseHttpClient() {
    // Range download is put back on with the pooled block size, so the next borrower starts from
    // the same state.
    client->SetRangeDownload(1, kPooledBlockSize);
    client->SetRangeInQuery(0);
    client->SetUseProxy(0);
    client->SetProxyAvailable(0);
    client->SetUseGzip(0);
    client->SetKeepAlive(0);
    client->SetTimeOut(10000);
    client->DetachHttpEventObserver(nullptr);
    client->SetDetailedErrorCodes(0);
    inUse = 0;
}

void tagHttpClientItem::UnInit() {
    inUse = 0;
    if (!client) return;
    client->UnInit();
    _tavin_vi::VDelete(client);
    client = nullptr;
}

CVHttpClientPool::CVHttpClientPool() {
    Grow(kInitialClients);
}

CVHttpClientPool::~CVHttpClientPool() {
    for (int i = 0; i < items_.GetSize(); ++i) items_[i].UnInit();
}

uint32_t CVHttpClientPool::CreateInstance(const CVString& name, IVInterface** out) {
    if (!out || name.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    CVHttpClientPool* pool = GetInstance();
    return pool ? pool->QueryInterface(name, out) : _tavin_vi::kVComNoInterface;
}

CVHttpClientPool* CVHttpClientPool::GetInstance() {
    // Creation runs under the lock so concurrent first calls make only one pool.
    std::lock_guard<std::mutex> hold(SingletonLock());
    if (!g_pool) g_pool = _tavin_vi::VNew<CVHttpClientPool>(V_FILE_LINE);
    return g_pool;
}

uint32_t CVHttpClientPool::QueryInterface(const CVString& name, IVInterface** out) {
    if (!out || name.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    // The caller gets a counted reference and must Release it.
    AddRef();
    *out = this;
    return _tavin_vi::kVComOk;
}

int CVHttpClientPool::AddRef() {
    CVHttpHold hold(mutex_);
    return int(++references_);
}

int CVHttpClientPool::Release() {
    int left;
    {
        CVHttpHold hold(mutex_);
        left = int(--references_);
    }
    // At zero the global is cleared before deletion, so a later GetInstance builds a fresh pool.
    if (left > 0) return left;
    {
        std::lock_guard<std::mutex> hold(SingletonLock());
        if (g_pool == this) g_pool = nullptr;
    }
    _tavin_vi::VDelete(this);
    return 0;
}

int CVHttpClientPool::Grow(int count) {
    const int first = items_.GetSize();
    // Returns the index of the first new item, or -1 when the array cannot grow; each new item is
    // initialised.
    if (!items_.SetSize(first + count)) return -1;
    for (int i = first; i < first + count; ++i) items_[i].Init();
    return first;
}

CVHttpClient* CVHttpClientPool::GetHttpClient() {
    CVHttpHold hold(mutex_);
    for (int i = 0; i < items_.GetSize(); ++i) {
        tagHttpClientItem& item = items_[i];
        if (item.inUse || !item.client) continue;
        item.inUse = 1;
        return item.client;
    }
    // Example: with all 30 items in use, Grow(10) adds items 30 to 39 and item 30 is lent.
    const int first = Grow(kGrowth);
    if (first < 0 || !items_[first].client) return nullptr;
    items_[first].inUse = 1;
    return items_[first].client;
}

int CVHttpClientPool::ReleaseHttpClient(CVHttpClient* client) {
    if (!client) return 0;
    CVHttpHold hold(mutex_);
    for (int i = 0; i < items_.GetSize(); ++i) {
        // Clients are matched by pointer; one the pool does not hold changes nothing and gives 0.
        if (items_[i].client != client) continue;
        items_[i].ReleaseHttpClient();
        return 1;
    }
    return 0;
}

int CVHttpClientPool::GetItemCount() {
    CVHttpHold hold(mutex_);
    return items_.GetSize();
}

}  // namespace _tavin_framework
