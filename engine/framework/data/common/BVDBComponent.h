// Makes an engine component through the registry and hands back its interface.
#pragma once

#include "vi/com/http/VHttpClientPool.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// The component's interface, or null when the registry cannot make it. The caller releases it.
template <class T>
T* BVDBCreateComponent(const char* component, const char* interfaceName) {
    IVInterface* out = nullptr;
    if (_tavin_vi::CVComServer::CreateInstance(_tavin_vi::CVString(component), _tavin_vi::CVString(interfaceName),
                                               &out) != _tavin_vi::kVComOk)
        return nullptr;
    return static_cast<T*>(out);
}

// The process's HTTP client pool, through which the loaders get their clients.
inline IVHttpClientPoolInterface* BVDBCreateHttpClientPool() {
    return BVDBCreateComponent<IVHttpClientPoolInterface>("tavin_base_httpclientpool_0",
                                                          "tavin_base_httpclientpool_control");
}

}  // namespace _tavin_framework
