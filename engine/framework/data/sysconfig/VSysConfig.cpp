#include "framework/data/sysconfig/VSysConfig.h"

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/sysconfig/LegacySettings.h"
#include "vi/com/datastorage/VDataStorage.h"
#include "vi/com/datastorage/VDataStorageFactory.h"
#include "vi/vos/VComServer.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VTime.h"

using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr const char* kStoreInterface = "tavin_base_datastorage_sqlite_engine";

int CurrentMonth() {
    _tavin_vi::tagVTime now{};
    _tavin_vi::V_GetLocalTime(&now);
    return int(now.month);
}

}  // namespace

CVSysConfig::CVSysConfig() {
    lock_.Create();
    IVInterface* store = nullptr;
    if (_tavin_vi::CVComServer::CreateInstance(CVString(_tavin_vi::kVDataStorageComponent), CVString(kStoreInterface),
                                               &store) == _tavin_vi::kVComOk)
        store_ = static_cast<IVDataStorageInterface*>(store);
}

CVSysConfig::~CVSysConfig() {
    Commit();
    CBVDBScopedLock hold(&lock_);
    if (store_) store_->Release();
    store_ = nullptr;
}

uint32_t CVSysConfig::CreateInstance(const CVString& interfaceName, IVInterface** out) {
    return CBVDBSharedInstance<CVSysConfig>::Create(interfaceName, kInterfaceName, out);
}

uint32_t CVSysConfig::QueryInterface(const CVString& name, IVInterface** out) {
    if (!out || name.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    AddRef();
    *out = this;
    return _tavin_vi::kVComOk;
}

int CVSysConfig::AddRef() { return shared_.AddRef(); }

int CVSysConfig::Release() { return shared_.Release(this); }

int CVSysConfig::Init(const CVString& dir, const CVString& name, const CVString& mode, int memoryCount,
                      int fileCount, int sizeLimit, const CVString& legacyFile) {
    CBVDBScopedLock hold(&lock_);
    if (dir.IsEmpty() || !store_) return 0;
    if (!store_->Open(dir, name, mode, memoryCount, fileCount, sizeLimit)) return 0;
    if (!legacyFile.IsEmpty()) TakeOverLegacySettings(*this, legacyFile);
    return 1;
}

template <class Store>
int CVSysConfig::Replace(const CVString& key, Store store) {
    CBVDBScopedLock hold(&lock_);
    if (!store_) return 0;
    if (store_->IsKeyExist(key)) store_->Remove(key);
    return store(*store_) ? 1 : 0;
}

int CVSysConfig::SetInt(const CVString& key, int value) {
    return Replace(key, [&](IVDataStorageInterface& s) { return s.SetInt(key, value); });
}
int CVSysConfig::SetUInt(const CVString& key, unsigned int value) {
    return Replace(key, [&](IVDataStorageInterface& s) { return s.SetUInt(key, value); });
}
int CVSysConfig::SetString(const CVString& key, const CVString& value) {
    return Replace(key, [&](IVDataStorageInterface& s) { return s.SetString(key, value); });
}
int CVSysConfig::SetShort(const CVString& key, short value) {
    return Replace(key, [&](IVDataStorageInterface& s) { return s.SetShort(key, value); });
}
int CVSysConfig::SetFloat(const CVString& key, float value) {
    return Replace(key, [&](IVDataStorageInterface& s) { return s.SetFloat(key, value); });
}
int CVSysConfig::SetDouble(const CVString& key, double value) {
    return Replace(key, [&](IVDataStorageInterface& s) { return s.SetDouble(key, value); });
}
int CVSysConfig::SetData(const CVString& key, const unsigned char* data, int length) {
    return Replace(key, [&](IVDataStorageInterface& s) { return s.SetData(key, data, length); });
}

template <class Read>
int CVSysConfig::Forward(Read read) {
    CBVDBScopedLock hold(&lock_);
    return store_ && read(*store_) ? 1 : 0;
}

int CVSysConfig::GetInt(const CVString& key, int& value) {
    return Forward([&](IVDataStorageInterface& s) { return s.GetInt(key, value); });
}
int CVSysConfig::GetUInt(const CVString& key, unsigned int& value) {
    return Forward([&](IVDataStorageInterface& s) { return s.GetUInt(key, value); });
}
int CVSysConfig::GetString(const CVString& key, CVString& value) {
    return Forward([&](IVDataStorageInterface& s) { return s.GetString(key, value); });
}
int CVSysConfig::GetShort(const CVString& key, short& value) {
    return Forward([&](IVDataStorageInterface& s) { return s.GetShort(key, value); });
}
int CVSysConfig::GetFloat(const CVString& key, float& value) {
    return Forward([&](IVDataStorageInterface& s) { return s.GetFloat(key, value); });
}
int CVSysConfig::GetDouble(const CVString& key, double& value) {
    return Forward([&](IVDataStorageInterface& s) { return s.GetDouble(key, value); });
}
int CVSysConfig::GetData(const CVString& key, unsigned char** data, int* length) {
    return Forward([&](IVDataStorageInterface& s) { return s.GetData(key, data, length); });
}

int CVSysConfig::SetDefaults() {
    if (!store_) return 0;
    struct Default {
        const char* key;
        int value;
    };
    static const Default kDefaults[] = {
        {"locationType", 2}, {"comNum", 1},      {"bund", 4800},      {"cityid", 131},      {"flaxsend", 0},
        {"flaxrecv", 0},     {"flaxsave", 0},    {"flaxnowifi", 0},   {"month", 0},         {"firststart", 1},
        {"appupdate", 0},    {"drivestytle", 3}, {"trafficopen", 0},  {"flsopen", 1},       {"favopen", 1},
        {"hotkeyopen", 0},   {"hotkeypos", 0},   {"hotkeyclspos", 0}, {"olmapsdcard", 1},   {"albright", 0},
        {"netiapid", -1},
    };
    const CVString month("month");
    for (const Default& d : kDefaults) {
        const CVString key(d.key);
        SetInt(key, key == month ? CurrentMonth() : d.value);
    }
    SetString(CVString("cityname"), CVString("\xB1\xB1\xBE\xA9"));  // Beijing in code page 0
    return 1;
}

int CVSysConfig::Commit() {
    return Forward([](IVDataStorageInterface& s) { return s.Commit(); });
}

void CVSysConfig::CommitSharedIfDue() {
    CBVDBSharedInstance<CVSysConfig>::VisitInstance(
        [](CVSysConfig& config) { config.Forward([](IVDataStorageInterface& s) { return s.CommitIfDue(); }); });
}

}  // namespace _tavin_framework
