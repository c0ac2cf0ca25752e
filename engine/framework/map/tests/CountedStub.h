// Reference counting as the engine's registry components do it, for the stand-ins of tests
// and benchmarks.
#pragma once

#include <atomic>
#include <cstdint>

#include "vi/vos/VInterface.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VString.h"

namespace maptest {

// A component counted as the registry's components are: the first QueryInterface adds the
// first reference, the last Release destroys it. Every interface name is answered.
template <class Derived, class Base>
class Counted : public Base {
public:
    uint32_t QueryInterface(const _tavin_vi::CVString&, _tavin_framework::IVInterface** out) override {
        if (!out) return _tavin_vi::kVComNoInterface;
        AddRef();
        *out = this;
        return _tavin_vi::kVComOk;
    }
    int AddRef() override { return ++references; }
    int Release() override {
        const int left = --references;
        if (left == 0) _tavin_vi::VDelete(static_cast<Derived*>(this));
        return left;
    }
    std::atomic<int> references{0};
};

}  // namespace maptest
