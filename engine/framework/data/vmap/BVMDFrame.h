// The local city file reader: one ".dat" file of the vector-map directory open at a time,
// entities found by walking its four levels of index tables, the tables kept in a memory
// cache, the data blocks read through a 2 MiB read-ahead window.
#pragma once

#include <cstdint>

#include "framework/data/cache/BVMDCache.h"
#include "framework/data/vmap/BVMDCityFile.h"
#include "framework/data/vmap/VFileBuf.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

class CBVDBEntiy;
class CBVDCConfig;
class IVSysConfigInterface;

// No lock of its own: the loader calls it under its frame mutex, on the data thread. Every
// structure of the file is checked before it is used; a damaged file makes the call return
// 0 or null, and a failed open leaves the reader reset so the next call tries again.
class CBVMDFrame {
public:
    CBVMDFrame();
    ~CBVMDFrame();
    CBVMDFrame(const CBVMDFrame&) = delete;
    CBVMDFrame& operator=(const CBVMDFrame&) = delete;

    // 0 for an empty directory, a negative capacity or a null buffer. Resets, sizes the
    // table cache and loads the byte counter from the setting "flaxsave". 1.
    int Init(const _tavin_vi::CVString& directory, int capacity, _tavin_vi::CVBuffer* buffer, CBVDCConfig* config);
    // The loader enables the reader; Open refuses while it is 0.
    void SetEnabled(int enabled) { enabled_ = enabled; }

    // Opens directory + name + ".dat" unless it is the open file already (then: whether it
    // is open). Names other than [A-Za-z0-9_-]+ are refused: they come from the server.
    int Open(const _tavin_vi::CVString& name, int mode);
    // The layer serving level (clamped into the file's levels): its index, first display
    // level and data level; -1 when no layer serves it.
    int FindLayer(int level, int* firstLevel, int* dataLevel) const;
    // The data blocks of rect at level over the file's own grid.
    int ComputeID(int level, const _tavin_vi::CVRect& rect, _tavin_vi::CVArray<CBVDBID>& out) const;
    // 1 when the parcel table holds data for the identifier's data block.
    int HasBlock(const CBVDBID& id, const CBVMDIdxObj& parcel) const;

    // The entity of the one data block rect names at level: a new entity (VNew) the caller
    // owns, initialised with the file's identifier; without layers and with status 1 for a
    // block the file marks empty. Null when the file lacks the block or anything fails.
    CBVDBEntiy* ReadEntity(const _tavin_vi::CVString& name, int mode, int level, const _tavin_vi::CVRect& rect);
    // The same walk, ending with HasBlock instead of reading the block.
    int ContainsBlock(const _tavin_vi::CVString& name, int mode, int level, const _tavin_vi::CVRect& rect);
    // Closes the file; forgets names, layers, header and cached tables.
    void Reset();

    const _tavin_vi::CVString& GetName() const { return name_; }
    int GetMode() const { return mode_; }
    bool IsOpened() const { return file_.IsOpened(); }
    const CBVMDInfo& GetInfo() const { return info_; }
    // Bytes served from city files (payload bytes, packed where packed), kept as "flaxsave".
    uint32_t GetByteCounter() const { return byteCounter_; }

private:
    // The parcel table of id (from the cache or read from the file through its parents,
    // caching each table read); null when the file lacks a table on the way.
    const CBVMDIdxObj* ParcelTableOf(const CBVDBID& id);
    // The table at the parent's entry (absent: null), cached under key; the caller reads
    // its entries before the next table is put.
    const CBVMDIdxObj* ReadTable(const CBVMDIdxObj& parent, uint32_t entry, uint8_t kind, uint16_t size,
                                 const CBVDBID& key);
    // The one identifier rect names at level, into id.
    bool SingleID(const _tavin_vi::CVString& name, int mode, int level, const _tavin_vi::CVRect& rect, CBVDBID& id);
    CBVDBEntiy* ReadBlock(const CBVDBID& id, uint32_t offset);
    int OpenFile(const _tavin_vi::CVString& name, int mode);
    void CountBytes(uint32_t bytes);
    void ReleaseLayers();

    _tavin_vi::CVString name_;
    int mode_ = 0;
    int enabled_ = 0;
    CBVDCConfig* config_ = nullptr;
    _tavin_vi::CVString directory_;
    _tavin_vi::CVFile file_;
    uint32_t fileLength_ = 0;
    _tavin_vi::CVBuffer* buffer_ = nullptr;
    CBVMDCache cache_;
    CBVMDIdxObj* uncached_[3] = {};  // per kind, when the cache holds nothing
    uint32_t byteCounter_ = 0;
    IVSysConfigInterface* settings_ = nullptr;
    CBVMDInfo info_;
    CBVMDLayer* layers_ = nullptr;  // counted block of info_.layerCount
    CVFileBuf readAhead_;
    _tavin_vi::CVBuffer inflate_;  // this reader's own: several readers may work at once
};

}  // namespace _tavin_framework
