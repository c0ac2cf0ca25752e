/*
 * Keeps one process-wide table from component name to create function, guarded by a single mutex.
 * The table is built on first use by any call, but registration and creation answer
 * kVComUnexpected until InitComServer has run once. Each of the three calls takes the lock for its
 * whole body, so a registration can never interleave with a lookup and a create function always
 * runs with the lock held.
 */
#include "vi/vos/VComServer.h"

#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_vi {
namespace {

// The table, its lock and the flag that InitComServer sets; the flag stays false until the first
// InitComServer, so nothing registers before it.
struct Registry {
    CVMutex lock;
    CVMapStringToPtr components{10};
    bool created = false;
};

// The lambda runs once, under the language's rules for static locals, so concurrent first calls
// share one registry; it is never freed.
Registry& TheRegistry() {
    static Registry* registry = [] {
        Registry* r = VNew<Registry>(V_FILE_LINE);
        r->lock.Create();
        return r;
    }();
    return *registry;
}

// Scoped guard: locks in the constructor and unlocks in the destructor, so every return path below
// releases the lock.
class RegistryLock {
public:
    RegistryLock() { TheRegistry().lock.Lock(kVWaitForever); }
    ~RegistryLock() { TheRegistry().lock.Unlock(); }
};

}  // namespace

uint32_t CVComServer::InitComServer() {
    RegistryLock hold;
    // A second InitComServer drops every earlier registration.
    TheRegistry().components.RemoveAll();
    TheRegistry().created = true;
    return kVComOk;
}

uint32_t CVComServer::RegisterComponent(const CVString& componentName, VCreateInstanceFn create) {
    RegistryLock hold;
    Registry& r = TheRegistry();
    void* existing = nullptr;
    // A name that is already present is refused, so the first registration for a name stays.
    if (!r.created || !create || componentName.IsEmpty() || r.components.Lookup(componentName.GetBuffer(), existing)) return kVComUnexpected;
    r.components.SetAt(componentName.GetBuffer(), reinterpret_cast<void*>(create));
    return kVComOk;
}

uint32_t CVComServer::CreateInstance(const CVString& componentName, const CVString& interfaceName,
                                     _tavin_framework::IVInterface** out) {
    RegistryLock hold;
    Registry& r = TheRegistry();
    void* found = nullptr;
    if (!r.created || !r.components.Lookup(componentName.GetBuffer(), found)) return kVComUnexpected;
    // The stored void* is cast back to the function type it was registered as, and is called while
    // the lock is still held.
    return reinterpret_cast<VCreateInstanceFn>(found)(interfaceName, out);
}

}  // namespace _tavin_vi
