// Command 210: finished city files (".dat_svc") of the import folder or of the vector-map
// folder taken over after their digest. A file whose data do not match its digest is never
// installed: a download is marked as failing its check, and the file goes when asked.
#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCConfig.h"
#include "framework/data/config/BVDCRecordFile.h"
#include "framework/data/offline/BVMDCityFileCheck.h"
#include "framework/data/offline/BVMDDataVMP.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVFile;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr uint32_t kCityMission = 8;
enum SubCode : int { kListChanged = 0, kImportFinished = 6, kImportStarted = 101, kImported = 102 };

// In one step where the file system allows it; across file systems the copy lands under
// the final name.
bool MoveOver(const CVString& from, const CVString& to) {
    if (BVDCReplaceFile(from, to)) return true;
    CVFile::Remove(to);
    return CVFile::Rename(from, to);
}

}  // namespace

int CBVMDDataVMP::TakeOverCityFiles(int fromImport, int deleteFailures) {
    CBVDBScopedLock importHold(&importLock_);
    CVString folder;
    {
        CBVDBScopedLock hold(&missionLock_);
        if (!Config()) return 0;
        folder = fromImport ? importRoot_ : vmpRoot_;
    }
    CVArray<CVString> names;
    CVFile::EnumFiles(folder, CVString(".dat_svc"), names);
    if (names.GetSize() == 0) {
        if (fromImport) Post(kImportFinished, 0);
        return 0;
    }
    if (fromImport) Post(kImportStarted, names.GetSize());
    int taken = 0;
    int64_t lastId = -1;
    for (int i = 0; i < names.GetSize(); ++i) {
        const CVString path = folder + names[i];
        CBVMDInfo header;
        uint32_t length = 0;
        // The digest is read without the loader's locks: downloads go on meanwhile.
        const BVMDCityFileCheck check = BVMDCheckCityFile(path, header, length);
        bool installed = false;
        if (check != BVMDCityFileCheck::kUnreadable) lastId = header.cityId;
        if (check == BVMDCityFileCheck::kGood) installed = InstallCityFile(path, header, length, fromImport);
        else if (check == BVMDCityFileCheck::kDigestMismatch && !fromImport) MarkCheckFailed(header.cityId);
        if (installed) {
            ++taken;
            if (fromImport) Post(kImported, taken);
        } else if (deleteFailures) {
            CVFile::Remove(path);
        }
    }
    if (!fromImport) {
        Post(kListChanged, lastId);
        return taken;
    }
    Post(kImportFinished, taken);
    return taken + TakeOverCityFiles(0, deleteFailures);
}

bool CBVMDDataVMP::InstallCityFile(const CVString& path, const CBVMDInfo& header, uint32_t length, int fromImport) {
    CBVDBScopedLock hold(&missionLock_);
    CBVDCConfig* config = Config();
    if (!config) return false;
    CBVDBScopedLock cities(&config->userdat.GetLock());
    CBVDCDirectoryRecord entry;
    if (!config->directory.FindById(int(header.cityId), entry)) return false;
    CBVDCUserdatRecord* city = config->userdat.FindById(int(header.cityId));
    const CVString p = city ? city->local.p : entry.p;
    if (!BVMDIsPlainCityName(p)) return false;

    // Nothing downloads into the city's file while it is replaced.
    queue_.Remove(p, kCityMission);
    const bool cancelled = city && IsCurrent(*city);
    if (cancelled) CancelCurrent();
    const CVString target = vmpRoot_ + p + ".dat";
    bool moved;
    {
        CBVDBScopedLock frameHold(&frameLock_);
        if (frame_.GetName() == p) frame_.Reset();
        CVFile::Remove(target + "_seg");
        moved = MoveOver(path, target);
    }
    if (cancelled) StartNextMission();
    // The record claims the file only once it is in place.
    if (!moved) return false;
    if (city) {
        city->SetInstalled(header, length);
    } else {
        CBVDCUserdatRecord added = CBVDCUserdatRecord::FromDirectory(entry);
        added.SetInstalled(header, length);
        added.server = added.local;
        config->userdat.AddFirst(added);
    }
    SaveCities();
    if (!fromImport) Post(kListChanged, header.cityId);
    return true;
}

void CBVMDDataVMP::MarkCheckFailed(uint32_t cityId) {
    CBVDBScopedLock hold(&missionLock_);
    CBVDCConfig* config = Config();
    if (!config) return;
    CBVDBScopedLock cities(&config->userdat.GetLock());
    CBVDCUserdatRecord* city = config->userdat.FindById(int(cityId));
    if (!city) return;
    city->local.d = kBVDCCityCheckFailed;
    SaveCities();
    Post(kListChanged, cityId);
}

}  // namespace _tavin_framework
