/*
 * Holds only the root. Load keeps it when both directories are given, GetIdVersionLists hands back
 * two empty lists with 0, and ApplyUpdateInfo returns 0 without matching anything.
 */
#include "framework/data/config/BVDCUserdat.h"

namespace _tavin_framework {

int CBVDCUserdat::Load(const _tavin_vi::CVString& root, const _tavin_vi::CVString& cfgRoot) {
    if (root.IsEmpty() || cfgRoot.IsEmpty()) return 0;
    root_ = root;
    return 1;
}

int CBVDCUserdat::GetIdVersionLists(_tavin_vi::CVString& ids, _tavin_vi::CVString& versions) const {
    ids.Empty();
    versions.Empty();
    return 0;
}

int CBVDCUserdat::ApplyUpdateInfo(const _tavin_vi::CVArray<CBVDCUserdatElement>&) { return 0; }

}  // namespace _tavin_framework
