// The heat-map city list (DVHotMap.cfg in cfgRoot) and the Wi-Fi log (DVWifilog.cfg in
// vmpRoot): here only what the configuration store holds of them, their directories and the
// heat-map list's data block. Their lists are not read yet: both stay empty.
#pragma once

#include "framework/data/config/BVDCDataBlock.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {
class CVBundle;
}

namespace _tavin_framework {

class CBVDCHEMCfg {
public:
    // Keeps root (data is not read yet): 1.
    int Load(const _tavin_vi::CVString& root, const void* data, int length);
    void Clear() { dataBlock.Drop(); }
    // Whether the bundle's "code", "name" or area names a listed city: 0 for a null bundle
    // and for the empty list.
    int IsHeatMapCity(const _tavin_vi::CVBundle* bundle) const;

    const _tavin_vi::CVString& GetRoot() const { return root_; }

    // The image stored for heat-map tiles without one (command 115).
    CBVDCDataBlock dataBlock;

private:
    _tavin_vi::CVString root_;
};

class CBVDCWifilog {
public:
    // Keeps root: 1.
    int Load(const _tavin_vi::CVString& root);
    void Clear() {}

    const _tavin_vi::CVString& GetRoot() const { return root_; }

private:
    _tavin_vi::CVString root_;
};

}  // namespace _tavin_framework
