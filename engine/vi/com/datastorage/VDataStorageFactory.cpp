/*
 * Creates a data store for the component server: the interface name picks the engine, and a new
 * CVDataStorage set to it is asked for that interface, which gives the caller its single
 * reference. V_RegisterDataStorage registers this function.
 */
#include "vi/com/datastorage/VDataStorageFactory.h"

#include "vi/com/datastorage/VDataStorage.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"

namespace _tavin_vi {

uint32_t V_CreateDataStorage(const CVString& interfaceName, _tavin_framework::IVInterface** out) {
    if (!out) return kVComNoInterface;
    const char* engine = nullptr;
    if (interfaceName.Compare("tavin_base_datastorage_file_engine") == 0) engine = "file";
    if (interfaceName.Compare("tavin_base_datastorage_sqlite_engine") == 0) engine = "sqlite";
    if (!engine) return kVComNoInterface;
    auto* store = VNew<_tavin_framework::CVDataStorage>(V_FILE_LINE);
    if (!store) return kVComUnexpected;
    uint32_t result = store->SetEngine(engine) ? store->QueryInterface(interfaceName, out) : kVComNoInterface;
    if (result != kVComOk) {
        // The store never got a reference, so it is deleted directly, not Released.
        VDelete(store);
        *out = nullptr;
    }
    return result;
}

uint32_t V_RegisterDataStorage() { return CVComServer::RegisterComponent(kVDataStorageComponent, V_CreateDataStorage); }

}  // namespace _tavin_vi
