// The satellite temporary store: downloaded JPEG tiles kept on disk between runs
// ("DMTempdat", key "level_x_y"), and their download.
#pragma once

#include "framework/data/satellite/BVDDTileStore.h"

namespace _tavin_framework {

class CBVDBEntiy;

// A tile arrives as JPEG bytes; one the server has no image for is stored as the satellite
// style's placeholder image when the configuration holds one. Stored tiles post 65289 / 31.
class CBVDDDataTMP : public CBVDDTileStore {
public:
    static constexpr int kRequestType = 15;
    static constexpr int kReceiving = 11;

    CBVDDDataTMP();
    ~CBVDDDataTMP() override { ReleaseComponents(); }

    // A new entity (VNew; the caller owns it) of the tile: its stored JPEG where the city
    // directory says there is satellite data at the tile's asked level and bound, else the
    // placeholder image. Null when there is nothing to show; a stored value that does not
    // decode is removed, so it is asked for again.
    CBVDBEntiy* LoadEntity(const CBVDBID& id);
    // 500 the store's size; 501 clears everything; 502 commits. Others 0.
    int Command(int id, void* param, void* out);

protected:
    int StoreKey(const CBVDBID& id, _tavin_vi::CVString& key) const override;
    int TileUrl(int level, const _tavin_vi::CVString& keys, _tavin_vi::CVString& url) override;
    bool StoreTile(CBVDBID& id, const uint8_t* bytes, int32_t length) override;
};

}  // namespace _tavin_framework
