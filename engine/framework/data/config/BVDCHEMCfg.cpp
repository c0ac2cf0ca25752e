#include "framework/data/config/BVDCHEMCfg.h"

namespace _tavin_framework {

int CBVDCHEMCfg::Load(const _tavin_vi::CVString& root, const void*, int) {
    root_ = root;
    return 1;
}

int CBVDCHEMCfg::IsHeatMapCity(const _tavin_vi::CVBundle*) const { return 0; }

int CBVDCWifilog::Load(const _tavin_vi::CVString& root) {
    root_ = root;
    return 1;
}

}  // namespace _tavin_framework
