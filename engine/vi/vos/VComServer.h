// Process-wide component registry: component name -> create-instance function.
#pragma once

#include <cstdint>

#include "vi/vos/VInterface.h"

namespace _tavin_vi {

using VCreateInstanceFn = uint32_t (*)(const CVString& interfaceName, _tavin_framework::IVInterface** out);

// All static. Every operation holds the registry lock, including the create-instance
// call, so a component's constructor may create others on the same thread but must not
// wait for another thread that does.
class CVComServer {
public:
    // Creates the registry on first use and empties it; 0.
    static uint32_t InitComServer();
    // kVComOk, or kVComUnexpected when there is no registry or the name is taken (the
    // first registration stays).
    static uint32_t RegisterComponent(const CVString& componentName, VCreateInstanceFn create);
    // The create function's result, or kVComUnexpected (out untouched) when the
    // component is unknown or there is no registry. Names are case-sensitive.
    static uint32_t CreateInstance(const CVString& componentName, const CVString& interfaceName,
                                   _tavin_framework::IVInterface** out);
};

}  // namespace _tavin_vi
