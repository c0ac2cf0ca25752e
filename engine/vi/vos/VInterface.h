// The component interface every engine component implements, and the registry's
// result codes.
#pragma once

#include <cstdint>

#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {

constexpr uint32_t kVComOk = 0;
// The component does not offer the asked interface, or the out pointer is null.
constexpr uint32_t kVComNoInterface = 0x80004001;
// No component of that name (create); name taken or registry missing (register).
constexpr uint32_t kVComUnexpected = 0x8000FFFF;

}  // namespace _tavin_vi

namespace _tavin_framework {

// Reference-counted component. An object lives in a counted allocation of one and is
// destroyed and freed by the Release that brings its count to 0.
class IVInterface {
public:
    // kVComOk and *out = this (with a reference added) when name is the one interface
    // the object offers and out is not null; else kVComNoInterface, out untouched.
    virtual uint32_t QueryInterface(const _tavin_vi::CVString& name, IVInterface** out) = 0;
    virtual int Release() = 0;
    virtual int AddRef() = 0;

protected:
    ~IVInterface() = default;
};

}  // namespace _tavin_framework
