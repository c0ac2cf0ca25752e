/*
 * Keeps heat-map PNG tiles in the shared tile store, each value led by a 16-byte header of data
 * version, expiry, marker and no-image flag. StoreTile writes values and LookupStored reads and
 * decodes them, both under the store lock, which also guards the remembered data version. The
 * request lock guards the user id and the city-list start time. UpdateConfig can start a city-list
 * download; while it runs, HoldsRequests delays tile requests for up to ten seconds, and
 * OnOtherReply then loads the list and resumes the tiles.
 */
#include "framework/data/heatmap/BVDHDataTMP.h"

#include <cstring>
#include <vector>

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/satellite/BVDDCache.h"
#include "framework/data/satellite/BVDDTileEntity.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/gdi/VOSPng.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VTime.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr uint32_t kHeatmapData = 32;
constexpr uint32_t kValueHeaderBytes = 16;
constexpr uint32_t kNoImage = 1;
// These are five chars with no terminator, so sizeof is 5 and the stored marker is exactly these
// bytes.
const char kNoImageBytes[] = {'t', 'a', 'v', 'i', 'n'};

// Lowest byte first: 0x02223344 is written as 44 33 22 02.
void PutU32(uint8_t* at, uint32_t value) {
    for (int b = 0; b < 4; ++b) at[b] = uint8_t(value >> (8 * b));
}

// Whether url lies on one of the map servers' hosts ("http://host[:port]" then a path, a
// query or nothing): a server message may name where the city list is, not any address.
bool IsMapServerUrl(const CVString& url) {
    const tagMapServerHosts hosts = CBVDBUrlComposer::GetServerHosts();
    for (const CVString* host : {&hosts.vectorMap, &hosts.traffic, &hosts.satellite, &hosts.heatmap, &hosts.proxy}) {
        const int length = host->GetLength();
        if (length == 0 || url.GetLength() < length || url.Left(length) != *host) continue;
        const unsigned short next = url.GetAt(length);
        // The character after the host must end the URL or start a path or query, so a host that
        // is only the start of a longer host name does not match.
        if (next == 0 || next == '/' || next == '?') return true;
    }
    return false;
}

// The text as UTF-8 bytes, without a terminator.
std::vector<char> Utf8Of(const CVString& text) {
    const int measured = _tavin_vi::CVCMMap::UnicodeToUtf8(text, nullptr, 0);
    if (measured < 1) return {};
    std::vector<char> bytes(size_t(measured), 0);
    const int written = _tavin_vi::CVCMMap::UnicodeToUtf8(text, bytes.data(), measured);
    // The count written includes the terminator, which the resize drops; a failed conversion gives
    // an empty result.
    bytes.resize(written > 0 ? size_t(written - 1) : 0);
    return bytes;
}

}  // namespace

CBVDHDataTMP::CBVDHDataTMP()
    : CBVDDTileStore({"HMTempdat", "HMTempidx", kRequestType, kReceivingTiles, CBVDDTilePackage::kHeatmap,
                      kHeatmapData, true}),
      clock_(&_tavin_vi::V_GetTimeSecs) {}

int CBVDHDataTMP::Init(const CVString& dataDir, const CVString& oldDir, CBVDCConfig* config,
                       _tavin_vi::CVBuffer* buffer, CBVDDCache* cache, int storeA, int storeB, int storeC) {
    if (!CBVDDTileStore::Init(dataDir, oldDir, config, buffer, cache, storeA, storeB, storeC)) return 0;
    client_->SetRangeDownload(rangeFlag_.load(), kRangeBlockBytes);
    return 1;
}

int CBVDHDataTMP::StoreKey(const CBVDBID& id, CVString& key) const {
    return id.GetHeatmapKey(key, int(heatmapType_.load()));
}

int CBVDHDataTMP::TileUrl(int level, const CVString& keys, CVString& url) {
    const CVString tiles = keys + "&uid=" + _tavin_vi::CVCMMap::UrlEncode(userId_);
    return CBVDBUrlComposer().GetHeatmapTileUrl(url, level, tiles, int(heatmapType_.load()));
}

bool CBVDHDataTMP::HoldsRequests() {
    // Example: a download begun at 100 holds requests at 109 and releases them at 110, whether or
    // not the list has arrived.
    return state_ == kReceivingCityList && Now() - cityListStart_ < kCityListWaitSeconds;
}

// Restores the range flag for tile requests, since UpdateConfig turns ranges off for the city-list
// download.
void CBVDHDataTMP::BeforeTileRequest() { client_->SetRangeDownload(rangeFlag_.load(), kRangeBlockBytes); }

bool CBVDHDataTMP::StoreTile(CBVDBID& id, const uint8_t* bytes, int32_t length) {
    const uint32_t version = package_.Version();
    id.version = version;
    // The identifier gets the version and expiry before any check, so a rejected tile still leaves
    // them filled in; the expiry is truncated to 32 bits.
    id.auxA = uint32_t(Now() + package_.Lifetime());
    CVString key;
    if (length < 0 || !StoreKey(id, key) || key.IsEmpty()) return false;
    _tavin_vi::CVBuffer placeholder;
    uint32_t payloadBytes = uint32_t(length);
    const uint8_t* payload = bytes;
    // An empty reply is stored as a no-image value: the city list's placeholder block when it can
    // be copied, or else the five marker bytes, which gives a 21-byte value.
    if (length == 0) {
        if (config_ && config_->heatMapCities.dataBlock.Copy(placeholder)) {
            payload = placeholder.GetData();
            payloadBytes = placeholder.GetSize();
        } else {
            payload = reinterpret_cast<const uint8_t*>(kNoImageBytes);
            payloadBytes = sizeof kNoImageBytes;
        }
    }
    _tavin_vi::CVBuffer value;
    uint8_t* at = value.GetBuffer(kValueHeaderBytes + payloadBytes);
    if (!at) return false;
    PutU32(at, version);
    PutU32(at + 4, id.auxA);
    PutU32(at + 8, kValueMarker);
    PutU32(at + 12, length == 0 ? kNoImage : 0);
    std::memcpy(at + kValueHeaderBytes, payload, payloadBytes);

    CBVDBScopedLock hold(&storeLock_);
    if (!store_) return false;
    // A data version of 0, as after a heat-map type change, differs from any nonzero package
    // version, so the first tile stored after that empties the store.
    if (dataVersion_ != version) {
        // The server's data changed: nothing stored before belongs to it any more.
        store_->Clear();
        if (cache_) cache_->Clear();
        dataVersion_ = version;
        PostData(kHeatmapData, 1);
    }
    if (store_->IsKeyExist(key)) store_->Remove(key);
    return store_->SetData(key, at, int(kValueHeaderBytes + payloadBytes)) != 0;
}

CBVDBEntiy* CBVDHDataTMP::LookupStored(CBVDBID& id, int& found, int& expired, int load) {
    CVString key;
    if (!StoreKey(id, key) || key.IsEmpty()) return nullptr;
    unsigned char* stored = nullptr;
    int length = 0;
    uint32_t version = 0, expiry = 0;
    bool noImage = false;
    {
        CBVDBScopedLock hold(&storeLock_);
        if (!store_ || !store_->GetData(key, &stored, &length) || !stored) return nullptr;
        // A value needs the full header, at least one more byte and the marker at offset 8;
        // anything else is freed and treated as not found, leaving found as the caller set it.
        if (length < int(kValueHeaderBytes) + 1 || BVReadU32(stored + 8) != kValueMarker) {
            _tavin_vi::CVMem::Deallocate(stored);
            return nullptr;
        }
        version = BVReadU32(stored);
        expiry = BVReadU32(stored + 4);
        noImage = BVReadU32(stored + 12) == kNoImage;
        // With no version known yet, the stored one is adopted, so a later package of that same
        // version does not clear the store.
        if (dataVersion_ == 0) dataVersion_ = version;
    }
    // A tile counts as expired only once its expiry is strictly before the current second, with
    // both compared as 32-bit values.
    expired = expiry < uint32_t(Now()) ? 1 : 0;
    id.version = version;
    id.auxA = expiry;
    id.dataType = noImage ? 0xFFFFFFFFu : kBVDataTypeHeatmap;
    found = 1;
    if (!load) {
        _tavin_vi::CVMem::Deallocate(stored);
        return nullptr;
    }
    const uint8_t* image = stored + kValueHeaderBytes;
    const uint32_t imageBytes = uint32_t(length) - kValueHeaderBytes;
    // A payload starting with the marker bytes yields an entity carrying only the identifier; a
    // placeholder image is decoded like any other PNG.
    if (imageBytes >= sizeof kNoImageBytes && std::memcmp(image, kNoImageBytes, sizeof kNoImageBytes) == 0) {
        _tavin_vi::CVMem::Deallocate(stored);
        CBVDBEntiy* entity = _tavin_vi::VNew<CBVDBEntiy>(V_FILE_LINE);
        if (entity) entity->SetID(id);
        return entity;
    }
    unsigned int size = imageBytes, width = 0, height = 0, depth = 0;
    uint8_t* pixels = _tavin_vi::DecodePngFromMemory(image, &size, &width, &height, &depth);
    _tavin_vi::CVMem::Deallocate(stored);
    // An undecodable value is removed, so the next lookup reports it as not found and LoadTiles
    // asks for it again.
    if (!pixels) {
        CBVDBScopedLock hold(&storeLock_);
        if (store_) store_->Remove(key);
        return nullptr;
    }
    return BVDDMakeTileEntity(id, pixels, size, width, height, depth, 0);
}

void CBVDHDataTMP::OnOtherReply(int event) {
    // Only a completed reply while the list is awaited counts; an empty body still returns the
    // state to tiles.
    if (state_ != kReceivingCityList || event != _tavin_vi::kVHttpEventComplete) return;
    if (Received().GetSize() > 0 && config_)
        config_->heatMapCities.Load(CVString(), Received().GetData(), int(Received().GetSize()));
    state_ = kReceivingTiles;
    SendPending(package_.Complete());
}

void CBVDHDataTMP::OnRangesRefused() {
    // Every later tile request downloads whole, because BeforeTileRequest now applies 0.
    rangeFlag_.store(0);
    if (state_ == kReceivingTiles) SendPending(package_.Complete());
}

int CBVDHDataTMP::UpdateConfig(const CVString& text, int& handled) {
    _tavin_vi::CVBundle message;
    if (!message.InitWithString(text) || !message.ContainsKey(CVString("type"))) return 0;
    const CVString* type = message.GetString(CVString("type"));
    if (!type || type->Compare("heatmap") != 0) return 1;
    CVString url;
    int number = 0;
    {
        CBVDBScopedLock hold(&requestLock_);
        // Once a download has been started, later heat-map messages return 1 without setting
        // handled.
        if (cityListStart_ != 0) return 1;
        handled = 1;
        const _tavin_vi::CVBundle* content = message.GetBundle(CVString("content"));
        if (!content || !config_) return 1;
        // The comparison is negated so that a version which does not compare greater, including
        // NaN, stops here.
        if (!(content->GetDouble(CVString("ver")) > double(config_->heatMapCities.GetVersion()))) return 1;
        const CVString* data = content->GetString(CVString("data"));
        if (data && !data->IsEmpty()) {
            const std::vector<char> bytes = Utf8Of(*data);
            if (!bytes.empty()) config_->heatMapCities.Load(CVString(), bytes.data(), int(bytes.size()));
            return 1;
        }
        const CVString* where = content->GetString(CVString("url"));
        if (!where || where->IsEmpty() || !IsMapServerUrl(*where)) return 1;
        url = *where;
        state_ = kReceivingCityList;
        // The state, request number, receive buffer and start time change together under the
        // request lock, before the send.
        number = ++requestNumber_;
        Received().GetBuffer(1024);
        cityListStart_ = Now();
    }
    client_->SetRangeDownload(0, kRangeBlockBytes);
    return SendFromCaller(url, number) ? 1 : 0;
}

int CBVDHDataTMP::Command(int id, void* param, void* out) {
    switch (id) {
        case 800: return StoreSize();
        case 801: return ClearEverything();
        case 802: return CommitStore();
        case 803: {
            if (param) {
                const uint32_t type = *static_cast<const uint32_t*>(param);
                // A new type clears the cache and forgets the data version; stored entries of the
                // old type stay under their own keys.
                if (type != heatmapType_.load()) {
                    if (cache_) cache_->Clear();
                    heatmapType_.store(type);
                    CBVDBScopedLock hold(&storeLock_);
                    dataVersion_ = 0;
                }
            }
            // out is read as a pointer to a CVString pointer; a null at either level leaves the
            // user id unchanged.
            const auto* userId = static_cast<const CVString* const*>(out);
            if (userId && *userId) {
                CBVDBScopedLock hold(&requestLock_);
                userId_ = **userId;
            }
            return 0;
        }
        default: return 0;
    }
}

}  // namespace _tavin_framework
