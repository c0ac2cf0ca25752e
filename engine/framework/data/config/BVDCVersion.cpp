/*
 * Loads, saves and updates the version record. Load reads DVVersion.cfg into the local set through
 * kFileKeys and copies it to the server set. Save writes the local set back with the same keys in
 * the same order. ParseReply fills the server set from a version reply through kReplyKeys, so
 * callers can compare the two sets field by field through the shared member pointers. MakeMission
 * builds the query whose reply ParseReply reads.
 */
#include "framework/data/config/BVDCVersion.h"

#include <cmath>
#include <cstdio>

#include "framework/data/config/BVDCRecordFile.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

// The file's keys in the order they are written, and their fields.
struct FileKey {
    const char* key;
    int32_t tagBVDCVersionSet::*field;
};
// Save writes these in this order and Load reads the same keys, so a field added to the set must
// be listed here to be kept in the file.
constexpr FileKey kFileKeys[] = {
    {"d", &tagBVDCVersionSet::d},       {"note", &tagBVDCVersionSet::note},   {"maps", &tagBVDCVersionSet::maps},
    {"itss", &tagBVDCVersionSet::itss}, {"doms", &tagBVDCVersionSet::doms},   {"c", &tagBVDCVersionSet::c},
    {"v_rsc", &tagBVDCVersionSet::v_rsc}, {"h", &tagBVDCVersionSet::h},
};

// The reply's versions: whether each must be there, and where it goes.
struct ReplyKey {
    const char* key;
    bool required;
    int32_t tagBVDCVersionSet::*field;
};
// A missing required key fails the whole reply; a missing optional key keeps scratch's zero.
constexpr ReplyKey kReplyKeys[] = {
    {"v_dat", false, &tagBVDCVersionSet::d},     {"v_note", false, &tagBVDCVersionSet::note},
    {"v_msty", true, &tagBVDCVersionSet::maps},  {"v_isty", true, &tagBVDCVersionSet::itss},
    {"v_ssty", true, &tagBVDCVersionSet::doms},  {"v_cdx", true, &tagBVDCVersionSet::c},
    {"v_hot", true, &tagBVDCVersionSet::h},      {"v_rsc", false, &tagBVDCVersionSet::v_rsc},
};

// A date number in the unsigned 32-bit range: NaN and negatives 0, larger values the top.
uint32_t DateOf(double value) {
    // Written as !(value > 0) so that NaN falls here too. Example: 2.5e9 gives 2500000000, and 5e9
    // gives 4294967295.
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return UINT32_MAX;
    return uint32_t(value);
}

VJson* ObjectMember(VJson* object, const char* key) {
    VJson* item = _tavin_vi::VJson_GetObjectItem(object, key);
    return item && item->type == _tavin_vi::VJson_Object ? item : nullptr;
}

}  // namespace

int CBVDCVersion::Load(const CVString& root) {
    if (root.IsEmpty()) return 0;
    // Both sets are zeroed first, so a failed read leaves zeros rather than older values.
    local = tagBVDCVersionSet();
    server = tagBVDCVersionSet();
    root_ = root;
    _tavin_vi::CVBuffer bytes;
    switch (BVDCReadRecordFile(root_ + "DVVersion.cfg", bytes)) {
        // A missing file is created from the zeroed local set.
        case BVDCFileRead::kMissing: Save(); return 1;
        case BVDCFileRead::kTooShort:
        case BVDCFileRead::kFailed: return 0;
        case BVDCFileRead::kRead: break;
    }
    CBVDCJsonTree tree(reinterpret_cast<const char*>(bytes.GetData()));
    VJson* object = tree.Object();
    if (!object) return 0;
    for (const FileKey& k : kFileKeys) BVDCJsonInt(object, k.key, local.*k.field);
    // With equal sets, no item counts as changed until a reply arrives.
    server = local;
    return 1;
}

int CBVDCVersion::Save() const {
    if (root_.IsEmpty()) return 0;
    CVString text("{");
    for (const FileKey& k : kFileKeys) {
        char member[48];
        // The comma goes before every member but the first; the first is recognised because text
        // is still just "{".
        std::snprintf(member, sizeof member, "%s\"%s\":%d", text.GetLength() > 1 ? "," : "", k.key, local.*k.field);
        text += member;
    }
    text += "}";
    return BVDCWriteRecordText(root_ + "DVVersion.cfg", text, true);
}

void CBVDCVersion::Clear() {
    local = tagBVDCVersionSet();
    server = tagBVDCVersionSet();
}

int CBVDCVersion::MakeMission(CBVDBMission& out, const CVString& cityIds, const CVString& versions) const {
    CBVDBUrlComposer composer;
    CVString url;
    composer.GetVersionCheckUrl(url, cityIds, versions);
    out.Reset();
    out.type = 1;
    out.fileName = "DVVersion";
    out.url = url;
    return 1;
}

int CBVDCVersion::ParseReply(const void* data, uint32_t length, _tavin_vi::CVArray<CBVDCUserdatElement>& out) {
    // Lengths above INT32_MAX are refused because Utf8ToAnsi takes an int.
    if (!data || length == 0 || length > INT32_MAX) return -1;
    char* text = _tavin_vi::CVCMMap::Utf8ToAnsi(static_cast<const char*>(data), int(length), nullptr);
    if (!text) return -1;
    CBVDCJsonTree tree(text);
    _tavin_vi::VDelete(text);
    VJson* root = tree.Object();
    VJson* result = root ? ObjectMember(root, "result") : nullptr;
    VJson* error = result ? _tavin_vi::VJson_GetObjectItem(result, "error") : nullptr;
    VJson* content = root ? ObjectMember(root, "content") : nullptr;
    // The reply is used only when result.error is a number equal to 0 and content is an object.
    if (!error || error->type != _tavin_vi::VJson_Number || error->valuedouble != 0 || !content) return -1;

    // The versions go into a scratch set first, so a failing reply leaves server unchanged.
    tagBVDCVersionSet scratch;
    for (const ReplyKey& k : kReplyKeys)
        if (!BVDCJsonInt(content, k.key, scratch.*k.field) && k.required) return -1;
    VJson* date = _tavin_vi::VJson_GetObjectItem(content, "v_date");
    if (date && date->type == _tavin_vi::VJson_Number) scratch.date = DateOf(date->valuedouble);

    // out is cleared only after the versions have passed, so a -1 result leaves it as it was.
    out.RemoveAll();
    // extend is read from the root, beside content; a missing or non-array extend gives no
    // entries.
    VJson* extend = _tavin_vi::VJson_GetObjectItem(root, "extend");
    const int entries = extend && extend->type == _tavin_vi::VJson_Array ? _tavin_vi::VJson_GetArraySize(extend) : 0;
    for (int k = 0; k < entries; ++k) {
        VJson* entry = _tavin_vi::VJson_GetArrayItem(extend, k);
        CBVDCUserdatElement element;  // fresh per entry: a missing "ver" or "size" is not the previous entry's
        if (!entry || entry->type != _tavin_vi::VJson_Object || !BVDCJsonInt(entry, "cityid", element.i)) continue;
        BVDCJsonInt(entry, "ver", element.v);
        BVDCJsonInt(entry, "size", element.s);
        out.Add(element);
    }
    server = scratch;
    return 0;
}

}  // namespace _tavin_framework
