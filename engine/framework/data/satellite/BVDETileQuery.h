// What the satellite and heat-map query objects share: the tiles covering a view, nearest
// to its centre first; the coarser tiles at hand that stand in for missing ones; and the
// entity set of a list of tiles.
#pragma once

#include <cstdint>

#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/data/satellite/BVDDTileGrid.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

class CBVDCConfig;

// Used on the map control's data thread. The entity set and what it lists hold until the
// next entity-set or fallback call.
class CBVDETileQuery {
public:
    static constexpr int kMaxIDs = 500;
    static constexpr int kMaxFallbacks = 20;

    virtual ~CBVDETileQuery();
    CBVDETileQuery(const CBVDETileQuery&) = delete;
    CBVDETileQuery& operator=(const CBVDETileQuery&) = delete;

    // 0 for an empty cfgRoot, vmpRoot or tmpRoot, a null configuration or buffer, or a
    // negative reserved value or cache capacity; otherwise resets, keeps the configuration
    // and buffer and answers the dataset's Init.
    int Init(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot, const _tavin_vi::CVString& tmpRoot,
             const _tavin_vi::CVString& tmpPast, CBVDCConfig* config, _tavin_vi::CVBuffer* buffer, int reserved,
             int cacheCapacity, int storeA, int storeB, int storeC);
    // Forgets the configuration, buffer, the last view and its tiles, empties the entity set
    // and resets the dataset.
    void Reset();

    // The tiles covering the view at level into out (which must be empty), those meeting the
    // view polygon, nearest to its centre first, at most 500. The same level and bound as
    // the last call give the last list again without enumerating. With load, the tiles to
    // fetch are asked for. margin and outRect are not used.
    int QueryIDs(int level, const _tavin_vi::tagQuadrangle* view, _tavin_vi::CVArray<CBVDBID>& out, int load,
                 int margin, _tavin_vi::CVRect* outRect);
    // For the tiles of ids, the coarser tiles (one to three rows up) with data at hand that
    // cover them, coarsest first; at most 20. 1 (out empty for an empty ids).
    int GetFallbackIDs(int level, const _tavin_vi::tagQuadrangle* view, _tavin_vi::CVArray<CBVDBID>& ids,
                       _tavin_vi::CVArray<CBVDBID>& out);
    // The entities of count tiles, the set's level the first's asked level; null when none
    // is at hand.
    CBVDBEntiySet* GetEntitySet(const CBVDBID* ids, int count);

    const CBVDDTileGrid& GetGrid() const { return grid_; }

protected:
    explicit CBVDETileQuery(const CBVDDTileGrid& grid) : grid_(grid) {}

    virtual int InitDataset(const _tavin_vi::CVString& cfgRoot, const _tavin_vi::CVString& vmpRoot,
                            const _tavin_vi::CVString& tmpRoot, const _tavin_vi::CVString& tmpPast, CBVDCConfig* config,
                            _tavin_vi::CVBuffer* buffer, int reserved, int cacheCapacity, int storeA, int storeB,
                            int storeC) = 0;
    virtual void ResetDataset() = 0;
    // Whether the view can have tiles of this kind at all.
    virtual bool Covers(int /*level*/, const _tavin_vi::CVRect& /*bound*/) { return true; }
    // With load on: asks for the tiles of out that are to be fetched (last list: lastIDs_).
    virtual void LoadTiles(_tavin_vi::CVArray<CBVDBID>& out) = 0;
    virtual int HasData(const CBVDBID& id) = 0;
    // The tile's entity through the memory cache (it stays the cache's), or null.
    virtual CBVDBEntiy* Load(const CBVDBID& id) = 0;
    // A new entity the caller owns, read past the memory cache, or null.
    virtual CBVDBEntiy* LoadOwned(const CBVDBID& id) = 0;

    CBVDCConfig* config_ = nullptr;
    _tavin_vi::CVArray<CBVDBID> lastIDs_;

private:
    void DropOwned();

    const CBVDDTileGrid& grid_;
    uint32_t lastLevel_ = 0;
    _tavin_vi::CVRect lastRect_;
    CBVDBEntiySet set_;
    // Entities of a set of several tiles: the one-entry memory cache would free each when
    // it takes the next, so they are read past it and held here.
    _tavin_vi::CVArray<CBVDBEntiy*> owned_;
    _tavin_vi::CVBuffer* buffer_ = nullptr;
};

}  // namespace _tavin_framework
