/*
 * Keeps the list of offline city-data records in a JSON record file under the root directory. Load
 * reads that file, drops finished cities whose .dat file has vanished and writes the list back.
 * When the file is missing, too short or holds no entries, Rebuild rebuilds the records from the
 * valid .dat files found and the city directory under cfgRoot. Each method holds lock_ while it
 * works, and Load, Rebuild and the edits that call Save take it again inside. The lookup and
 * record-access methods hand out pointers into records_ that are used after the lock is released.
 */
#include "framework/data/offline/BVDCUserdat.h"

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCDirectory.h"
#include "framework/data/config/BVDCRecordFile.h"
#include "framework/data/offline/BVMDCityFileCheck.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVArray;
using _tavin_vi::CVFile;
using _tavin_vi::CVRect;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr const char* kFileName = "DVUserdat.cfg";
// Levels from 11 up use city files and lower levels the national file.
constexpr int kCityLevel = 11;  // city files from here up, the national file below

bool Contains(const CVArray<CVString>& names, const CVString& name) {
    for (int i = 0; i < names.GetSize(); ++i)
        if (names[i] == name) return true;
    return false;
}

// Strict overlap on both axes (top above bottom).
bool Overlaps(const CVRect& a, const CVRect& b) {
    // Rectangles that only touch at an edge, such as a.right == b.left, do not overlap.
    return a.right > b.left && a.left < b.right && a.top > b.bottom && a.bottom < b.top;
}

}  // namespace

CBVDCUserdat::CBVDCUserdat() { lock_.Create(); }

CVString CBVDCUserdat::FilePath() const { return root_ + kFileName; }

int CBVDCUserdat::Load(const CVString& root, const CVString& cfgRoot) {
    // An empty root or cfgRoot fails before any state changes.
    if (root.IsEmpty() || cfgRoot.IsEmpty()) return 0;
    CBVDBScopedLock hold(&lock_);
    root_ = root;
    // The list is emptied before reading, so a read failure leaves it empty.
    records_.RemoveAll();
    _tavin_vi::CVBuffer text;
    switch (BVDCReadRecordFile(FilePath(), text)) {
        case BVDCFileRead::kMissing:
        case BVDCFileRead::kTooShort: return Rebuild(cfgRoot);
        case BVDCFileRead::kFailed: return 0;
        case BVDCFileRead::kRead: break;
    }
    CBVDCJsonTree tree(reinterpret_cast<const char*>(text.GetData()));
    _tavin_vi::VJson* list = tree.Array();
    const int count = list ? _tavin_vi::VJson_GetArraySize(list) : 0;
    // A missing array counts as no entries and also triggers a rebuild.
    if (count == 0) return Rebuild(cfgRoot);
    CVArray<CVString> files;
    // The .dat file names are listed once and used for the existence check below.
    CVFile::EnumFiles(root_, CVString(".dat"), files);
    for (int i = 0; i < count; ++i) {
        CBVDCUserdatRecord record;
        // Entries that do not parse are skipped and vanish from the file when it is saved.
        if (!record.Parse(_tavin_vi::VJson_GetArrayItem(list, i))) continue;
        // A finished city whose file is gone has nothing left to show.
        if (record.local.d == kBVDCCityFinished && !Contains(files, record.FileName())) continue;
        records_.Add(record);
    }
    // The file is rewritten so that dropped records leave it.
    return Save();
}

int CBVDCUserdat::Rebuild(const CVString& cfgRoot) {
    CBVDBScopedLock hold(&lock_);
    if (cfgRoot.IsEmpty() || root_.IsEmpty()) return 0;
    records_.RemoveAll();
    // The old file is removed before scanning. With no .dat files or no directory, 0 is returned
    // and neither a file nor any records remain.
    CVFile::Remove(FilePath());
    CVArray<CVString> names;
    if (CVFile::EnumFiles(root_, CVString(".dat"), names) == 0) return 0;
    CBVDCDirectory directory;
    if (!directory.Load(cfgRoot)) return 0;
    for (int i = 0; i < names.GetSize(); ++i) {
        CBVMDInfo header;
        uint32_t length = 0;
        // Only files that pass the city-file check and whose city id is in the directory become
        // records.
        if (BVMDCheckCityFile(root_ + names[i], header, length) != BVMDCityFileCheck::kGood) continue;
        CBVDCDirectoryRecord city;
        if (!directory.FindById(int(header.cityId), city)) continue;
        CBVDCUserdatRecord record = CBVDCUserdatRecord::FromDirectory(city);
        // The record names its file by the city's stem: another name would not be found again.
        if (record.FileName() != names[i]) continue;
        record.SetInstalled(header, length);
        // The server state starts equal to the local one, so an installed city shows no update.
        record.server = record.local;
        records_.Add(record);
    }
    return Save();
}

int CBVDCUserdat::Save() const {
    CBVDBScopedLock hold(&lock_);
    if (root_.IsEmpty()) return 0;
    CVArray<CVString> items;
    for (int i = 0; i < records_.GetSize(); ++i) items.Add(records_[i].Serialize());
    // The whole list is written every time.
    return BVDCWriteRecordText(FilePath(), BVDCListText(items), false);
}

void CBVDCUserdat::Clear() {
    CBVDBScopedLock hold(&lock_);
    records_.RemoveAll();
}

int CBVDCUserdat::QueryCityFiles(int level, const CVRect* rect, int flag, CVArray<CVString>& out) const {
    if (!rect || rect->IsRectEmpty()) return 0;
    CBVDBScopedLock hold(&lock_);
    // With flag other than 1, nothing is searched. out is appended to and never cleared, so names
    // it already held make the result 1.
    for (int i = 0; i < records_.GetSize() && flag == 1; ++i) {
        const CBVDCUserdatRecord& record = records_[i];
        const bool national = record.local.i == kNationalCityId;
        // At level 11 and above, only city records qualify; below 11, only the national one does.
        // At level 12, a national record is skipped. Records of another format are always skipped.
        if (national == (level >= kCityLevel) || record.fm != CBVDCUserdatRecord::kFormat) continue;
        if (!Overlaps(record.bounds, *rect)) continue;
        out.Add(record.local.p);
        // The national record is the only one wanted, so the first overlapping one ends the
        // search.
        if (national) break;
    }
    return out.GetSize() > 0 ? 1 : 0;
}

int CBVDCUserdat::PauseAll() {
    CBVDBScopedLock hold(&lock_);
    bool changed = false;
    for (int i = 0; i < records_.GetSize(); ++i) {
        int32_t& state = records_[i].local.d;
        // Only downloading and waiting cities become paused. The list is saved only when one
        // changed, and the save's result is not returned.
        if (state != kBVDCCityDownloading && state != kBVDCCityWaiting) continue;
        state = kBVDCCityPaused;
        changed = true;
    }
    if (changed) Save();
    return changed ? 1 : 0;
}

int CBVDCUserdat::GetIdVersionLists(CVString& ids, CVString& versions) const {
    CBVDBScopedLock hold(&lock_);
    ids.Empty();
    versions.Empty();
    for (int i = 0; i < records_.GetSize(); ++i) {
        // Both lists follow record order. Ids 1, 2 with versions 3, 4 give "1,2" and "3,4".
        if (!ids.IsEmpty()) ids += ",";
        if (!versions.IsEmpty()) versions += ",";
        ids += BVDCDecimal(records_[i].local.i);
        versions += BVDCDecimal(records_[i].local.v);
    }
    return records_.GetSize() > 0 ? 1 : 0;
}

int CBVDCUserdat::ApplyUpdateInfo(const CVArray<CBVDCUserdatElement>& elements) {
    CBVDBScopedLock hold(&lock_);
    bool matched = false;
    for (int k = 0; k < elements.GetSize(); ++k) {
        CBVDCUserdatRecord* record = FindById(elements[k].i);
        if (!record || record->fm != CBVDCUserdatRecord::kFormat) continue;
        matched = true;
        // Only element versions of 1 or more replace the server version and size.
        if (elements[k].v >= 1) {
            record->server.v = elements[k].v;
            record->server.s = elements[k].s;
        }
        // The update flag is set whenever local and server versions differ. It is never cleared
        // here.
        if (record->local.v != record->server.v) record->local.u = 1;
    }
    // 0 when no element matched a record of the current format, -1 when matches were applied but
    // the save failed.
    if (!matched) return 0;
    return Save() ? 1 : -1;
}

// Takes no lock; every caller already holds lock_.
int CBVDCUserdat::IndexOf(int id) const {
    for (int i = 0; i < records_.GetSize(); ++i)
        if (records_[i].local.i == id) return i;
    return -1;
}

CBVDCUserdatRecord* CBVDCUserdat::FindById(int id) {
    CBVDBScopedLock hold(&lock_);
    const int index = IndexOf(id);
    return index < 0 ? nullptr : &records_[index];
}

CBVDCUserdatRecord* CBVDCUserdat::FindByName(const CVString& p) {
    CBVDBScopedLock hold(&lock_);
    for (int i = 0; i < records_.GetSize(); ++i)
        if (records_[i].local.p == p) return &records_[i];
    return nullptr;
}

int CBVDCUserdat::GetCount() const {
    CBVDBScopedLock hold(&lock_);
    return records_.GetSize();
}

CBVDCUserdatRecord* CBVDCUserdat::GetAt(int index) {
    CBVDBScopedLock hold(&lock_);
    return index >= 0 && index < records_.GetSize() ? &records_[index] : nullptr;
}

int CBVDCUserdat::GetRecord(int id, CBVDCUserdatRecord& out) const {
    CBVDBScopedLock hold(&lock_);
    const int index = IndexOf(id);
    if (index < 0) return 0;
    out = records_[index];
    return 1;
}

int CBVDCUserdat::GetRecords(CVArray<CBVDCUserdatRecord>& out) const {
    CBVDBScopedLock hold(&lock_);
    out.RemoveAll();
    for (int i = 0; i < records_.GetSize(); ++i) out.Add(records_[i]);
    return 1;
}

void CBVDCUserdat::Add(const CBVDCUserdatRecord& record) {
    CBVDBScopedLock hold(&lock_);
    records_.Add(record);
}

void CBVDCUserdat::AddFirst(const CBVDCUserdatRecord& record) {
    CBVDBScopedLock hold(&lock_);
    records_.InsertAt(0, record);
}

int CBVDCUserdat::Remove(int id, int deleteFiles) {
    CBVDBScopedLock hold(&lock_);
    const int index = IndexOf(id);
    if (root_.IsEmpty() || index < 0) return 0;
    // Files are removed before the record, while its paths are still at hand.
    if (deleteFiles) records_[index].RemoveFiles(root_);
    records_.RemoveAt(index);
    return Save();
}

int CBVDCUserdat::RemoveAll() {
    CBVDBScopedLock hold(&lock_);
    if (root_.IsEmpty()) return 0;
    for (int i = 0; i < records_.GetSize(); ++i) records_[i].RemoveFiles(root_);
    records_.RemoveAll();
    return Save();
}

uint64_t CBVDCUserdat::GetDownloadedSize() const {
    CBVDBScopedLock hold(&lock_);
    uint64_t total = 0;
    for (int i = 0; i < records_.GetSize(); ++i) {
        const CBVDCUserdatElement& e = records_[i].local;
        // Records with no positive size add nothing. A finished record adds its full size; any
        // other adds its size times r percent, so size 2000 at r 25 adds 500.
        if (e.s <= 0) continue;
        if (e.d == kBVDCCityFinished) {
            total += uint64_t(e.s);
            continue;
        }
        const float held = float(e.s) * (float(e.r) / 100.0f);
        if (held > 0) total += uint64_t(held);
    }
    return total;
}

}  // namespace _tavin_framework
