// Two small records of the configuration store: the heat-map city list (DVHotMap.cfg in
// cfgRoot), which names the cities the server has heat maps for, and the Wi-Fi log
// (DVWifilog.cfg in vmpRoot), a list of ids loaded at start and emptied with the offline data.
#pragma once

#include <cstdint>

#include "framework/data/config/BVDCDataBlock.h"
#include "vi/vos/VGeometry.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {
class CVBundle;
struct VJson;
}

namespace _tavin_framework {

// One city of the heat-map list.
struct CBVDCHEMCfgRecord {
    // Reset first; 1 when the object has every key ("i", "n" text, "bl", "bt", "br", "bb").
    int Parse(_tavin_vi::VJson* object);
    void Reset();

    int32_t id = -1;
    _tavin_vi::CVString name;
    _tavin_vi::CVRect bounds;
};

// DVHotMap.cfg: UTF-8 JSON {"ver": number, "cities": [{"i", "n", "bl", "bt", "br", "bb"}]}.
// The records are read under the list's lock (Load on the download worker, IsHeatMapCity on
// the caller of command 116).
class CBVDCHEMCfg {
public:
    CBVDCHEMCfg() { lock_.Create(); }
    CBVDCHEMCfg(const CBVDCHEMCfg&) = delete;
    CBVDCHEMCfg& operator=(const CBVDCHEMCfg&) = delete;

    // Without data (null or length < 1): keeps root and reads root + "DVHotMap.cfg"; a missing
    // file leaves the list as it is (1), a file of 0 or 1 byte is deleted (0). With data: the
    // bytes (UTF-8) are parsed and, when they parse, written as the file in the root held
    // already. 0 when the text is not such a document (the list unchanged) or the file could
    // not be written (the list is taken all the same).
    int Load(const _tavin_vi::CVString& root, const void* data, int length);
    // 1 when a listed city has the bundle's "code" as id, its non-empty "name", or bounds
    // overlapping the rectangle of "left", "top", "right", "bottom" (absent keys read 0).
    // 0 for a null bundle.
    int IsHeatMapCity(const _tavin_vi::CVBundle* bundle) const;

    uint32_t GetVersion() const;
    int GetCount() const;
    const _tavin_vi::CVString& GetRoot() const { return root_; }

    // The image stored for heat-map tiles without one (command 115).
    CBVDCDataBlock dataBlock;

private:
    // Parses code page 0 text; 0 when it is not a list document.
    int Parse(const char* text);

    _tavin_vi::CVString root_;
    uint32_t version_ = 0;  // under lock_
    _tavin_vi::CVArray<CBVDCHEMCfgRecord> records_;
    mutable _tavin_vi::CVMutex lock_;
};

struct CBVDCWifilogRecord {
    int32_t id = 0;
};

// DVWifilog.cfg: the list text form of {"i":id} records followed by one zero byte. No lock:
// the store's Init and the loader (under its own lock) use it.
class CBVDCWifilog {
public:
    // Empties the list, keeps root and reads root + "DVWifilog.cfg": 1 when the file is
    // missing or read; 0 (the list empty) for a file of 0 or 1 byte (deleted), no memory, or
    // text that does not parse. Elements without an "i" member add nothing.
    int Load(const _tavin_vi::CVString& root);
    // Writes the list; 1 when the file was written.
    int Save() const;
    // Empties the list and saves it.
    int Clear();
    // Empties the list in memory only.
    void Empty() { records_.RemoveAll(); }

    const _tavin_vi::CVString& GetRoot() const { return root_; }
    const _tavin_vi::CVArray<CBVDCWifilogRecord>& GetRecords() const { return records_; }

private:
    _tavin_vi::CVString root_;
    _tavin_vi::CVArray<CBVDCWifilogRecord> records_;
};

}  // namespace _tavin_framework
