// The component side every concrete layer shares: it answers its own interface name and
// counts its references, destroying itself at the last release.
#pragma once

#include <atomic>

#include "vi/vos/VInterface.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// Layer names its interface in Layer::kInterfaceName and is made with VNew.
template <class Layer, class Interface>
class CCountedLayer : public Interface {
public:
    uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) override {
        if (!out || name.Compare(Layer::kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
        AddRef();
        *out = this;
        return _tavin_vi::kVComOk;
    }
    int AddRef() override { return ++references_; }
    int Release() override {
        const int left = --references_;
        if (left == 0) _tavin_vi::VDelete(static_cast<Layer*>(this));
        return left;
    }

private:
    std::atomic<int> references_{0};
};

}  // namespace _tavin_framework
