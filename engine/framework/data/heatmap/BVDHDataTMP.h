// The heat-map temporary store: PNG tiles of the server's heat map kept on disk with the data
// version they belong to and an expiry time ("HMTempdat", key "x_y_level_type"), their
// download in byte ranges, and the download of the heat-map city list that tile requests
// wait for.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/data/satellite/BVDDTileStore.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

class CBVDBEntiy;

// Seconds since 1970; tests hand in their own.
using BVDHSecondsClock = uint64_t (*)();

// A stored value: u32 data version, u32 expiry (arrival + the package's lifetime), u32
// 0x02223344, u32 0 image / 1 no image, then the PNG, or for "no image" the city list's
// placeholder image or the five bytes "tavin". A package of another data version than the
// store's empties the store and the cache first (65289 / 32 / 1); stored tiles post
// 65289 / 32 / 0. Requests carry the heat-map type and the user id.
class CBVDHDataTMP : public CBVDDTileStore {
public:
    static constexpr int kRequestType = 16;
    static constexpr int kReceivingTiles = 26;
    static constexpr int kReceivingCityList = 27;
    static constexpr int kRangeBlockBytes = 204800;
    static constexpr uint32_t kValueMarker = 0x02223344;
    // Tile requests made this soon after the city list's download began wait for it.
    static constexpr uint64_t kCityListWaitSeconds = 10;

    CBVDHDataTMP();
    ~CBVDHDataTMP() override { ReleaseComponents(); }

    // As the shared Init; the client downloads in byte ranges of 204800.
    int Init(const _tavin_vi::CVString& dataDir, const _tavin_vi::CVString& oldDir, CBVDCConfig* config,
             _tavin_vi::CVBuffer* buffer, CBVDDCache* cache, int storeA, int storeB, int storeC);

    // Looks the tile up in the store: found when a value with the marker is there, which
    // fills the identifier's version, expiry (auxA) and data type (0xFFFFFFFF for "no
    // image"); expired when its expiry has passed. With load, a new entity (VNew; the caller
    // owns it) of the image, or without layers for "tavin"; a value that does not decode is
    // removed. Null without load or when nothing is found.
    CBVDBEntiy* LookupStored(CBVDBID& id, int& found, int& expired, int load);

    // A server message about heat maps, as JSON text: {"type":"heatmap","content":{"ver":N,
    // "data":"<list>"}} takes a newer city list at once; with "url" instead the list is
    // downloaded (only from one of the map servers' hosts) and tile requests wait for it.
    // Only the first such download is made. 0 for text without "type"; handled is set for
    // a heat-map message.
    int UpdateConfig(const _tavin_vi::CVString& text, int& handled);

    // 800 the store's size; 801 clears everything; 802 commits; 803 param u32* a heat-map
    // type (another type empties the cache and the store's data version), out CVString**
    // the user id (copied when set): 0. Others 0.
    int Command(int id, void* param, void* out);

    void SetClock(BVDHSecondsClock clock) { clock_.store(clock); }
    uint64_t Now() const { return clock_.load()(); }
    uint32_t GetHeatmapType() const { return heatmapType_.load(); }
    int GetRangeFlag() const { return rangeFlag_.load(); }

protected:
    int StoreKey(const CBVDBID& id, _tavin_vi::CVString& key) const override;
    int TileUrl(int level, const _tavin_vi::CVString& keys, _tavin_vi::CVString& url) override;
    bool StoreTile(CBVDBID& id, const uint8_t* bytes, int32_t length) override;
    bool HoldsRequests() override;
    void BeforeTileRequest() override;
    void OnOtherReply(int event) override;
    void OnRangesRefused() override;

private:
    std::atomic<uint32_t> heatmapType_{0};
    _tavin_vi::CVString userId_;   // under the request lock
    uint64_t cityListStart_ = 0;   // under the request lock; 0 = never
    uint32_t dataVersion_ = 0;     // under the store lock
    std::atomic<int> rangeFlag_{1};
    std::atomic<BVDHSecondsClock> clock_;
};

}  // namespace _tavin_framework
