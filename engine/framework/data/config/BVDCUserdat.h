// The offline city records (DVUserdat.cfg in vmpRoot). Here only what the configuration
// store and the version check hold of them: the record side value and the calls they make.
// The records themselves (reading, rebuilding from city files, saving, missions) are not
// built yet: the list stays empty.
#pragma once

#include <cstdint>

#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// One side (device or server) of an offline city record; also one "extend" entry of a
// version reply (id, version, size).
struct CBVDCUserdatElement {
    void Reset() { *this = CBVDCUserdatElement(); }

    int32_t i = 0;  // city id
    _tavin_vi::CVString n;
    _tavin_vi::CVString p;
    _tavin_vi::CVString h;
    int32_t l = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    int32_t v = 0;   // data version
    int32_t s = -1;  // size in bytes
    int32_t r = 0;   // downloaded percent
    int32_t u = 0;   // 1: a newer version is offered
    int32_t d = -1;  // download state
};

class CBVDCUserdat {
public:
    // Keeps the directories; the list is empty. 0 when either is empty.
    int Load(const _tavin_vi::CVString& root, const _tavin_vi::CVString& cfgRoot);
    void Clear() {}
    // The offline cities' ids and versions, comma-separated, for the version query: 1 when
    // there are records.
    int GetIdVersionLists(_tavin_vi::CVString& ids, _tavin_vi::CVString& versions) const;
    // The server's new versions and sizes taken over by the records with those ids: 1 when
    // at least one record matched and the records were saved, 0 when none matched, -1 when
    // saving failed.
    int ApplyUpdateInfo(const _tavin_vi::CVArray<CBVDCUserdatElement>& elements);

    const _tavin_vi::CVString& GetRoot() const { return root_; }

private:
    _tavin_vi::CVString root_;
};

}  // namespace _tavin_framework
