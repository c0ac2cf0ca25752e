// The one process-wide instance of a component, shared by reference count: made by the
// registry's factory on first use and destroyed by the Release that reaches 0, so the next
// creation starts afresh.
#pragma once

#include <cstdint>
#include <mutex>

#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {

// T keeps one of these as a member and forwards its factory, AddRef and Release to it. The
// instance pointer and every count live under one lock per T, so a creation and the last
// Release never race. T's QueryInterface adds the reference of a successful creation.
template <class T>
class CBVDBSharedInstance {
public:
    // The instance's QueryInterface (made first when there is none) for the offered
    // interface name and a given out pointer; else kVComNoInterface.
    static uint32_t Create(const _tavin_vi::CVString& interfaceName, const char* offered, IVInterface** out) {
        if (!out || interfaceName.Compare(offered) != 0) return _tavin_vi::kVComNoInterface;
        std::lock_guard<std::recursive_mutex> hold(Lock());
        if (!instance_) instance_ = _tavin_vi::VNew<T>(V_FILE_LINE);
        if (!instance_) return _tavin_vi::kVComNoInterface;
        return instance_->QueryInterface(interfaceName, out);
    }

    // The instance with a reference added for the caller to release; null when there is none.
    // The lock is held only while the reference is taken: what the caller then does with the
    // instance holds up no creation or release on another thread.
    static T* Acquire() {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        if (instance_) instance_->AddRef();
        return instance_;
    }

    int AddRef() {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        return int(++references_);
    }

    // Drops one reference of owner (whose member this is); the last destroys owner, this
    // with it.
    int Release(T* owner) {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        if (references_ > 0 && --references_ > 0) return int(references_);
        if (instance_ == owner) instance_ = nullptr;
        _tavin_vi::VDelete(owner);
        return 0;
    }

private:
    static std::recursive_mutex& Lock() {
        static std::recursive_mutex lock;
        return lock;
    }

    static inline T* instance_ = nullptr;
    uint32_t references_ = 0;
};

}  // namespace _tavin_framework
