// Create-instance function of the data-storage component and its registration under
// kVDataStorageComponent, which engine start-up runs right after InitComServer.
#pragma once

#include <cstdint>

#include "vi/vos/VInterface.h"

namespace _tavin_vi {

inline constexpr const char* kVDataStorageComponent = "tavin_base_datastorage_sqlite_0";

// "tavin_base_datastorage_file_engine" makes a store with the file engine,
// "tavin_base_datastorage_sqlite_engine" one with the sqlite engine; *out gets it with
// a count of 1. A null out or any other name gives kVComNoInterface.
uint32_t V_CreateDataStorage(const CVString& interfaceName, _tavin_framework::IVInterface** out);

// Registers V_CreateDataStorage as kVDataStorageComponent with the component registry:
// CVComServer::RegisterComponent's result (kVComUnexpected before InitComServer or when
// the name is already taken).
uint32_t V_RegisterDataStorage();

}  // namespace _tavin_vi
