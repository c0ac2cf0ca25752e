/*
 * Keeps two JSON city lists, the city directory and the hot cities, each behind its own lock, and
 * searches the directory tree. CBVDCCityList loads name.cfg from a root, and TakeOver replaces it
 * with a downloaded name.cfg_svc once that file checks out. MakeMission builds the download
 * request from the current data version. CBVDCDirectory adds a cached text search, a lookup by id,
 * and queries by map type, level and rectangle, which walk the record tree for class 0 or class 2
 * records.
 */
#include "framework/data/config/BVDCDirectory.h"

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCRecordFile.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVFile;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

// The level above which a type's fine records (class 2) are used; -1 for a type the
// directory does not know.
int ClassThreshold(int type) {
    switch (type) {
        case CBVDCDirectory::kVectorMap:
        case CBVDCDirectory::kHeatmapClass: return 10;
        case CBVDCDirectory::kTraffic: return 9;
        case CBVDCDirectory::kSatellite: return 13;
        default: return -1;
    }
}

bool Overlaps(const CVRect& bounds, const CVRect& rect) {
    // Edges that only touch do not count: bounds ending at right 10 and a rect starting at left 10
    // do not overlap. Top is the larger y value.
    return bounds.right > rect.left && bounds.left < rect.right && bounds.top > rect.bottom && bounds.bottom < rect.top;
}

// A record of the wanted class is taken when it overlaps, and ends the walk of its branch
// either way; other records pass the walk on to their children.
void Collect(const CBVDCDirectoryRecord& record, int wantedClass, const CVRect& rect,
             CVArray<const CBVDCDirectoryRecord*>& out) {
    if (record.cl == wantedClass) {
        if (Overlaps(record.bounds, rect)) out.Add(&record);
        return;
    }
    for (int k = 0; k < record.children.GetSize(); ++k) Collect(*record.children[k], wantedClass, rect, out);
}

// Matching records are copied with their children, which are not searched further.
void Match(const CBVDCDirectoryRecord& record, const CVString& key, CVArray<CBVDCDirectoryRecord>& out) {
    if (record.Matches(key)) {
        out.Add(record);
        return;
    }
    for (int k = 0; k < record.children.GetSize(); ++k) Match(*record.children[k], key, out);
}

}  // namespace

CBVDCCityList::CBVDCCityList(const char* name, uint32_t missionType) : name_(name), missionType_(missionType) {
    lock_.Create();
}

CVString CBVDCCityList::FilePath() const { return root_ + name_ + ".cfg"; }

CVString CBVDCCityList::DownloadPath() const { return FilePath() + "_svc"; }

void CBVDCCityList::EmptyLocked() {
    fver_ = dver_ = 0;
    records_.RemoveAll();
    OnEmptied();
}

int CBVDCCityList::Load(const CVString& root) {
    CBVDBScopedLock hold(&lock_);
    root_ = root;
    // The list is emptied first, so any failure below leaves it empty with both versions 0.
    EmptyLocked();
    _tavin_vi::CVBuffer bytes;
    switch (BVDCReadRecordFile(FilePath(), bytes)) {
        // A missing file is not an error: the list stays empty and the result is 1.
        case BVDCFileRead::kMissing: return 1;
        case BVDCFileRead::kTooShort:
        case BVDCFileRead::kFailed: return 0;
        case BVDCFileRead::kRead: break;
    }
    CBVDCJsonTree tree(reinterpret_cast<const char*>(bytes.GetData()));
    VJson* object = tree.Object();
    int32_t number = 0;
    if (!object || !BVDCJsonInt(object, "fver", number)) return 0;
    fver_ = uint32_t(number);
    // Only file version 1 is accepted; any other value returns 0.
    if (fver_ != 1 || !BVDCJsonInt(object, "dver", number)) return 0;
    dver_ = uint32_t(number);
    VJson* cities = _tavin_vi::VJson_GetObjectItem(object, "cities");
    if (!cities || cities->type != _tavin_vi::VJson_Array) return 0;
    CBVDCDirectoryRecord scratch;
    for (VJson* element = cities->child; element; element = element->next)
        if (scratch.Parse(element)) records_.Add(scratch);
    return 1;
}

int CBVDCCityList::TakeOver() {
    // Held throughout (the hot-city list too): readers on other threads never see the list
    // between the move and the reload.
    CBVDBScopedLock hold(&lock_);
    const CVString download = DownloadPath();
    _tavin_vi::CVBuffer bytes;
    switch (BVDCReadRecordFile(download, bytes)) {
        case BVDCFileRead::kMissing: return 1;
        case BVDCFileRead::kTooShort:
        case BVDCFileRead::kFailed: return 0;
        case BVDCFileRead::kRead: break;
    }
    CBVDCJsonTree tree(reinterpret_cast<const char*>(bytes.GetData()));
    int32_t fver = 0;
    // The download is checked before it replaces the current file, so a bad download leaves the
    // current list in place.
    if (!tree.Object() || !BVDCJsonInt(tree.Object(), "fver", fver) || fver != 1) return 0;
    if (!BVDCReplaceFile(download, FilePath())) return 0;
    // Load takes lock_ again inside this hold. Its result is not passed on: once the file has been
    // replaced, the take-over counts as done.
    Load(root_);
    return 1;
}

void CBVDCCityList::Clear() {
    CBVDBScopedLock hold(&lock_);
    EmptyLocked();
}

uint32_t CBVDCCityList::GetFileVersion() const {
    CBVDBScopedLock hold(&lock_);
    return fver_;
}

uint32_t CBVDCCityList::GetDataVersion() const {
    CBVDBScopedLock hold(&lock_);
    return dver_;
}

CVString CBVDCCityList::GetRoot() const {
    CBVDBScopedLock hold(&lock_);
    return root_;
}

int CBVDCCityList::MakeMission(CBVDBMission& out) const {
    const CVString version = BVDCDecimal(GetDataVersion());
    CBVDBUrlComposer composer;
    CVString url;
    // Mission type 2 asks for the city directory; any other type asks for the hot cities, each at
    // the current data version.
    if (missionType_ == 2) composer.GetCityDirectoryUrl(url, version);
    else composer.GetHotCitiesUrl(url, version);
    out.Reset();
    out.type = missionType_;
    out.fileName = name_;
    out.url = url;
    return 1;
}

int CBVDCCityList::GetRecords(CVArray<CBVDCDirectoryRecord>& out) const {
    CBVDBScopedLock hold(&lock_);
    out.Copy(records_);
    return out.GetSize();
}

void CBVDCDirectory::OnEmptied() {
    searchKey_.Empty();
    // Dropping the cached search means a reload never serves results from the old records.
    results_.RemoveAll();
}

int CBVDCDirectory::FindById(int id, CBVDCDirectoryRecord& out) const {
    CBVDBScopedLock hold(&lock_);
    for (int k = 0; k < records_.GetSize(); ++k) {
        if (const CBVDCDirectoryRecord* found = records_[k].Find(id)) {
            out = *found;
            return 1;
        }
    }
    return 0;
}

int CBVDCDirectory::Search(const CVString& key, CVArray<CBVDCDirectoryRecord>& out) {
    CBVDBScopedLock hold(&lock_);
    if (key.IsEmpty()) {
        searchKey_.Empty();
        // An empty key returns every top-level record and resets the cache, so the next non-empty
        // key is always searched.
        results_.Copy(records_);
    } else {
        CVString lowered(key);
        lowered.MakeLower();
        // Repeating the same key in any letter case reuses the cached results without walking the
        // tree again.
        if (lowered != searchKey_) {
            results_.RemoveAll();
            for (int k = 0; k < records_.GetSize(); ++k) Match(records_[k], lowered, results_);
            searchKey_ = lowered;
        }
    }
    out.Copy(results_);
    return out.GetSize();
}

int CBVDCDirectory::CollectLocked(int type, int level, const CVRect* rect,
                                  CVArray<const CBVDCDirectoryRecord*>& out) const {
    const int threshold = ClassThreshold(type);
    if (!rect || threshold < 0) return 0;
    // Traffic accepts levels 6 to 20 and the other types 3 to 20.
    const int lowest = type == kTraffic ? 6 : 3;
    if (level < lowest || level > 20) return 0;
    // Example: a vector map at level 11 is above its threshold of 10 and looks for class 2; at
    // level 10 it looks for class 0.
    const int wantedClass = level > threshold ? 2 : 0;
    for (int k = 0; k < records_.GetSize(); ++k) Collect(records_[k], wantedClass, *rect, out);
    return out.GetSize() > 0 ? 1 : 0;
}

int CBVDCDirectory::QueryRecords(int type, int level, const CVRect* rect, CVArray<CBVDCDirectoryRecord>& out) const {
    CBVDBScopedLock hold(&lock_);
    CVArray<const CBVDCDirectoryRecord*> found;
    CollectLocked(type, level, rect, found);
    // Matches are appended, so records already in out stay there.
    for (int k = 0; k < found.GetSize(); ++k) out.Add(*found[k]);
    return out.GetSize() > 0 ? 1 : 0;
}

int CBVDCDirectory::HasTraffic(int level, const CVRect* rect) const {
    CBVDBScopedLock hold(&lock_);
    CVArray<const CBVDCDirectoryRecord*> found;
    CollectLocked(kTraffic, level, rect, found);
    for (int k = 0; k < found.GetSize(); ++k)
        if (found[k]->its & 1) return 1;
    return 0;
}

int CBVDCDirectory::HasSatellite(int level, const CVRect* rect) const {
    CBVDBScopedLock hold(&lock_);
    CVArray<const CBVDCDirectoryRecord*> found;
    CollectLocked(kSatellite, level, rect, found);
    for (int k = 0; k < found.GetSize(); ++k)
        if (found[k]->dom != 0) return 1;
    return 0;
}

}  // namespace _tavin_framework
