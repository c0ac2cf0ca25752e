// The version record (DVVersion.cfg): which version of each configuration item the device
// holds, and which versions the server announced in its last version reply.
#pragma once

#include <cstdint>

#include "framework/data/offline/BVDCUserdatRecord.h"
#include "framework/data/mission/BVDBMission.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// One set of versions; the local set names its fields by the file keys, the server set
// holds the reply fields at the same places (v_dat, v_note, v_cdx, v_hot, v_msty, v_isty,
// v_ssty, v_rsc, v_date).
struct tagBVDCVersionSet {
    int32_t d = 0;      // data version ("v_dat"); recorded only
    int32_t note = 0;   // "v_note"; stored, never compared
    int32_t c = 0;      // city directory ("v_cdx")
    int32_t h = 0;      // hot cities ("v_hot")
    int32_t maps = 0;   // map style ("v_msty")
    int32_t itss = 0;   // traffic style ("v_isty")
    int32_t doms = 0;   // satellite style ("v_ssty")
    int32_t v_rsc = 0;  // resource pack
    uint32_t date = 0;  // the reply's "v_date"; not stored in the file
};

// No lock: the loader drives it under its own.
class CBVDCVersion {
public:
    // root empty: 0. A missing file is written with zeros (1); a file of 0 or 1 byte is
    // deleted (0); unreadable text gives 0. Keys are matched ignoring case. Both sets then
    // hold the file's values.
    int Load(const _tavin_vi::CVString& root);
    // Writes the local set as {"d":..,"note":..,"maps":..,"itss":..,"doms":..,"c":..,
    // "v_rsc":..,"h":..} and a zero byte, replacing the file in one step. 0 for an empty
    // root or a failed write.
    int Save() const;
    // Both sets zeroed; the root stays, so the versions can still be saved.
    void Clear();
    // The version query (mission type 1, "DVVersion") with the offline cities' id and
    // version lists: 1.
    int MakeMission(CBVDBMission& out, const _tavin_vi::CVString& cityIds, const _tavin_vi::CVString& versions) const;
    // Reads a version reply (UTF-8 JSON). 0: the server set holds the reply's versions and
    // out its "extend" entries; -1 for anything else, and nothing changes.
    int ParseReply(const void* data, uint32_t length, _tavin_vi::CVArray<CBVDCUserdatElement>& out);

    const _tavin_vi::CVString& GetRoot() const { return root_; }

    tagBVDCVersionSet local;
    tagBVDCVersionSet server;

private:
    _tavin_vi::CVString root_;
};

}  // namespace _tavin_framework
