/*
 * Loads the heat-map city list and the Wi-Fi log from their JSON record files, and answers whether
 * a city is on the heat-map list. The heat-map text, read from disk or handed in as bytes, is
 * checked and then parsed under lock_ into records_. Bytes that parse are also written back to the
 * file. IsHeatMapCity, GetVersion and GetCount read records_ under the same lock. The Wi-Fi log is
 * a list of ids that Load fills and Save writes back as list text. Load must set root_ first, or
 * Save returns 0.
 */
#include "framework/data/config/BVDCHEMCfg.h"

#include <cstdio>

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/config/BVDCRecordFile.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

constexpr const char* kHeatMapFile = "DVHotMap.cfg";
constexpr const char* kWifiLogFile = "DVWifilog.cfg";

// A JSON number as a version: out of range saturates, NaN is 0.
bool JsonVersion(VJson* object, const char* key, uint32_t& out) {
    VJson* item = _tavin_vi::VJson_GetObjectItem(object, key);
    if (!item || item->type != _tavin_vi::VJson_Number) return false;
    const double value = item->valuedouble;
    // Example: 3.7 gives 3, both -2 and NaN give 0 (NaN fails value > 0), and 5e9 gives
    // 0xFFFFFFFF.
    out = !(value > 0) ? 0u : value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(value);
    return true;
}

}  // namespace

void CBVDCHEMCfgRecord::Reset() {
    id = -1;
    name.Empty();
    bounds.SetRectEmpty();
}

int CBVDCHEMCfgRecord::Parse(VJson* object) {
    Reset();
    if (!object || object->type != _tavin_vi::VJson_Object) return 0;
    // All six keys are required. One that is missing or mistyped fails the record, and the list
    // parse skips it.
    return BVDCJsonInt(object, "i", id) && BVDCJsonText(object, "n", name) && BVDCJsonInt(object, "bl", bounds.left) &&
                   BVDCJsonInt(object, "bt", bounds.top) && BVDCJsonInt(object, "br", bounds.right) &&
                   BVDCJsonInt(object, "bb", bounds.bottom)
               ? 1
               : 0;
}

int CBVDCHEMCfg::Parse(const char* text) {
    CBVDCJsonTree tree(text);
    VJson* root = tree.Object();
    uint32_t version = 0;
    VJson* cities = root ? _tavin_vi::VJson_GetObjectItem(root, "cities") : nullptr;
    // The text is checked before the lock is taken, so a bad text leaves version_ and records_ as
    // they were.
    if (!root || !JsonVersion(root, "ver", version) || !cities || cities->type != _tavin_vi::VJson_Array) return 0;
    CBVDBScopedLock hold(&lock_);
    version_ = version;
    // The old records go only after the checks pass. Records that fail are skipped, so the list
    // can be shorter than "cities", or even empty, and 1 is still returned.
    records_.RemoveAll();
    CBVDCHEMCfgRecord record;
    const int count = _tavin_vi::VJson_GetArraySize(cities);
    for (int i = 0; i < count; ++i)
        if (record.Parse(_tavin_vi::VJson_GetArrayItem(cities, i))) records_.Add(record);
    return 1;
}

int CBVDCHEMCfg::Load(const CVString& root, const void* data, int length) {
    // root_ is kept only in this branch, so a later call with bytes writes to the folder of the
    // last disk load.
    if (!data || length < 1) {
        root_ = root;
        _tavin_vi::CVBuffer file;
        switch (BVDCReadRecordFile(root_ + kHeatMapFile, file)) {
            // A missing file is not an error: the list stays as it was and 1 is returned.
            case BVDCFileRead::kMissing: return 1;
            case BVDCFileRead::kTooShort:
            case BVDCFileRead::kFailed: return 0;
            case BVDCFileRead::kRead: break;
        }
        const _tavin_vi::CVAnsiText text(file.GetData(), int(file.GetSize()));
        return text.Get() && Parse(text.Get()) ? 1 : 0;
    }
    const _tavin_vi::CVAnsiText text(data, length);
    // Bytes that do not parse return 0 before anything is written, so a bad download never
    // replaces the file.
    if (!text.Get() || !Parse(text.Get())) return 0;
    // Kept as the server sent it; a list that could not be saved is reported.
    return !root_.IsEmpty() && BVDCWriteFileAtomically(root_ + kHeatMapFile, data, uint32_t(length)) ? 1 : 0;
}

int CBVDCHEMCfg::IsHeatMapCity(const _tavin_vi::CVBundle* bundle) const {
    if (!bundle) return 0;
    // The bundle is read before the lock is taken, so lock_ is held only over the loop.
    const int code = bundle->GetInt(CVString("code"));
    const CVString* name = bundle->GetString(CVString("name"));
    const int left = bundle->GetInt(CVString("left")), right = bundle->GetInt(CVString("right"));
    const int top = bundle->GetInt(CVString("top")), bottom = bundle->GetInt(CVString("bottom"));
    CBVDBScopedLock hold(&lock_);
    for (int i = 0; i < records_.GetSize(); ++i) {
        const CBVDCHEMCfgRecord& r = records_[i];
        if (r.id == code) return 1;
        // An empty or absent name never matches, so such a bundle matches only by code or by area.
        if (name && !name->IsEmpty() && *name == r.name) return 1;
        // Strict overlap, with top above bottom. Record (0, 10, 10, 0) as left, right, top, bottom
        // against view (5, 15, 5, -5) matches. View left 10 only touches the record and does not
        // match.
        if (r.bounds.right > left && r.bounds.left < right && r.bounds.top > bottom && r.bounds.bottom < top) return 1;
    }
    return 0;
}

uint32_t CBVDCHEMCfg::GetVersion() const {
    CBVDBScopedLock hold(&lock_);
    return version_;
}

int CBVDCHEMCfg::GetCount() const {
    CBVDBScopedLock hold(&lock_);
    return records_.GetSize();
}

int CBVDCWifilog::Load(const CVString& root) {
    // The old ids are dropped first, so a failed read leaves the log empty rather than stale.
    records_.RemoveAll();
    root_ = root;
    return BVDCReadRecordList(root_ + kWifiLogFile, [this](VJson* element) {
        CBVDCWifilogRecord record;
        // Elements without a numeric "i" are skipped, and duplicate ids are kept.
        if (BVDCJsonInt(element, "i", record.id)) records_.Add(record);
    });
}

int CBVDCWifilog::Save() const {
    if (root_.IsEmpty()) return 0;
    _tavin_vi::CVArray<CVString> items;
    for (int i = 0; i < records_.GetSize(); ++i) {
        char item[32];
        // Example: id 42 gives {"i":42}. Thirty-two bytes hold any int with the braces.
        std::snprintf(item, sizeof item, "{\"i\":%d}", records_[i].id);
        items.Add(CVString(item));
    }
    // The log is written with a trailing zero byte, in the list form that Load reads back.
    return BVDCWriteRecordText(root_ + kWifiLogFile, BVDCListText(items), true);
}

int CBVDCWifilog::Clear() {
    records_.RemoveAll();
    // The file becomes "[\r\n]" plus a zero byte, which reads back as an empty list.
    return Save();
}

}  // namespace _tavin_framework
