/*
 * Turns offline city records into their JSON text and back, and drives a record's download
 * mission, file removal and version state. Each record holds two elements, local and server. Each
 * element's members are keyed by a side letter ('l' or 's') followed by the member letter, and the
 * four bounds keys come after them. Serialize writes the members in the order Parse reads them, so
 * a saved record parses back. The download states set here are the header's enum values, and the
 * mission type is 8.
 */
#include "framework/data/offline/BVDCUserdatRecord.h"

#include <cstdint>
#include <cstdio>

#include "framework/data/config/BVDCDirectoryRecord.h"
#include "framework/data/config/BVDCRecordFile.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "framework/data/vmap/BVMDCityFile.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

// Type of a city file download mission, put on the mission MakeMission builds.
constexpr uint32_t kCityMission = 8;

// "key":"text",
CVString TextMember(const char* key, const CVString& text) {
    // The escaping and quoting of the text are left to BVDCJsonQuoted. The trailing comma lets
    // members be chained up to the bounds, which Serialize writes without a leading comma.
    CVString out("\"");
    out += key;
    out += "\":";
    out += BVDCJsonQuoted(text);
    out += ",";
    return out;
}

// Writes the nine numeric members of one side, each ending in a comma. Nine members of at most
// about 18 characters each stay well inside the 256-byte buffer.
CVString NumberMembers(char side, const CBVDCUserdatElement& e) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "\"%ci\":%d,\"%cl\":%d,\"%cx\":%lu,\"%cy\":%lu,\"%cv\":%d,\"%cs\":%d,\"%cr\":%d,\"%cu\":%d,\"%cd\":%d,",
                  side, e.i, side, e.l, side, static_cast<unsigned long>(e.x), side, static_cast<unsigned long>(e.y),
                  side, e.v, side, e.s, side, e.r, side, e.u, side, e.d);
    return CVString(text);
}

// An unsigned 32-bit member, held to its range.
bool JsonUnsigned(VJson* object, const char* key, uint32_t& out) {
    VJson* item = _tavin_vi::VJson_GetObjectItem(object, key);
    if (!item || item->type != _tavin_vi::VJson_Number) return false;
    const double v = item->valuedouble;
    // !(v > 0) catches zero, negatives and NaN, so all three give 0. Values at or above 4294967295
    // clamp to UINT32_MAX, and the rest truncate: 3.7 gives 3, -5 gives 0, and 5e9 gives
    // 4294967295.
    out = !(v > 0) ? 0 : v >= 4294967295.0 ? UINT32_MAX : uint32_t(v);
    return true;
}

// The member key of one side: "ln", "sv" ...
struct SideKey {
    // The temporary SideKey lives until the end of the full expression, so the pointer it converts
    // to stays valid for the whole lookup call.
    SideKey(char side, char name) : text{side, name, 0} {}
    operator const char*() const { return text; }
    char text[3];
};

// The && chain stops at the first missing or mistyped member. Members read before it keep their
// new values, which is why Parse can leave a record half-filled.
bool ParseElement(VJson* object, char side, CBVDCUserdatElement& e) {
    return BVDCJsonText(object, SideKey(side, 'n'), e.n) && BVDCJsonText(object, SideKey(side, 'p'), e.p) &&
           BVDCJsonText(object, SideKey(side, 'h'), e.h) && BVDCJsonInt(object, SideKey(side, 'i'), e.i) &&
           BVDCJsonInt(object, SideKey(side, 'l'), e.l) && JsonUnsigned(object, SideKey(side, 'x'), e.x) &&
           JsonUnsigned(object, SideKey(side, 'y'), e.y) && BVDCJsonInt(object, SideKey(side, 'v'), e.v) &&
           BVDCJsonInt(object, SideKey(side, 's'), e.s) && BVDCJsonInt(object, SideKey(side, 'r'), e.r) &&
           BVDCJsonInt(object, SideKey(side, 'u'), e.u) && BVDCJsonInt(object, SideKey(side, 'd'), e.d);
}

// Ends with the comma NumberMembers writes, so the other side or the bounds can follow directly.
CVString ElementText(char side, const CBVDCUserdatElement& e) {
    return TextMember(SideKey(side, 'n'), e.n) + TextMember(SideKey(side, 'p'), e.p) +
           TextMember(SideKey(side, 'h'), e.h) + NumberMembers(side, e);
}

}  // namespace

// The defaults of a fresh element stay in place: d -1 (no state), r 0, u 0. Copying local to
// server makes both sides equal, so Refresh would find no update pending.
CBVDCUserdatRecord CBVDCUserdatRecord::FromDirectory(const CBVDCDirectoryRecord& city) {
    CBVDCUserdatRecord record;
    CBVDCUserdatElement& e = record.local;
    e.i = city.id;
    e.n = city.name;
    e.p = city.p;
    e.h = city.h;
    e.l = city.l;
    e.x = uint32_t(city.x);
    e.y = uint32_t(city.y);
    e.v = city.v;
    e.s = city.s;
    record.server = e;
    record.bounds = city.bounds;
    return record;
}

void CBVDCUserdatRecord::SetInstalled(const CBVMDInfo& header, uint32_t length) {
    local.v = int32_t(header.dataVersion);
    // s is signed 32-bit, so a length of 3000000000 is stored as 2147483647.
    local.s = length > INT32_MAX ? INT32_MAX : int32_t(length);
    local.r = 100;
    local.u = 0;  // what was fetched or imported is what counts now; the next check may offer more
    local.d = kBVDCCityFinished;
    // The header's area: left, bottom, right, top.
    bounds = _tavin_vi::CVRect(int32_t(header.area[0]), int32_t(header.area[3]), int32_t(header.area[2]),
                               int32_t(header.area[1]));
}

int CBVDCUserdatRecord::Parse(VJson* object) {
    if (!object || object->type != _tavin_vi::VJson_Object) return 0;
    // Local is read before server; if local fails, server is left untouched.
    if (!ParseElement(object, 'l', local) || !ParseElement(object, 's', server)) return 0;
    int32_t edges[4];
    const char* keys[4] = {"bl", "bt", "br", "bb"};
    for (int k = 0; k < 4; ++k)
        if (!BVDCJsonInt(object, keys[k], edges[k])) return 0;
    bounds = _tavin_vi::CVRect(edges[0], edges[1], edges[2], edges[3]);
    // A missing "fm", or one BVDCJsonInt cannot read, counts as format 1000. That matches
    // Serialize, which leaves "fm" out for that format.
    if (!BVDCJsonInt(object, "fm", fm)) fm = kFormat;
    return 1;
}

CVString CBVDCUserdatRecord::Serialize() const {
    CVString text("{");
    text += ElementText('l', local);
    text += ElementText('s', server);
    // Four 32-bit values of at most 11 characters each, plus their keys, need about 70 bytes. The
    // fm member is shorter still.
    char tail[96];
    std::snprintf(tail, sizeof tail, "\"bl\":%ld,\"bt\":%ld,\"br\":%ld,\"bb\":%ld", long(bounds.left), long(bounds.top),
                  long(bounds.right), long(bounds.bottom));
    text += tail;
    // A record of another format is written whole with its format, so the file stays readable.
    if (fm != kFormat) {
        std::snprintf(tail, sizeof tail, ",\"fm\":%d", fm);
        text += tail;
    }
    text += " }";
    return text;
}

int CBVDCUserdatRecord::MakeMission(CBVDBMission& out) const {
    // The plain-name check keeps p from reaching the mission's file name unless it passes
    // BVMDIsPlainCityName.
    if (fm != kFormat || !BVMDIsPlainCityName(local.p)) return 0;
    CBVDBMission mission;
    mission.type = kCityMission;
    mission.fileName = local.p;
    // The version asked for is local.v only while an update is pending, else 0. For example, v 20
    // with u 1 asks for "20", and with u 0 asks for "0". out is assigned only on success.
    if (!CBVDBUrlComposer().GetOfflineCityUrl(mission.url, BVDCDecimal(local.i), BVDCDecimal(local.u ? local.v : 0)))
        return 0;
    out = mission;
    return 1;
}

CVString CBVDCUserdatRecord::FileName() const { return local.p + ".dat"; }

int CBVDCUserdatRecord::RemoveFiles(const CVString& directory) const {
    if (directory.IsEmpty() || fm != kFormat || !BVMDIsPlainCityName(local.p)) return 0;
    // The three removals are not checked, so 1 comes back even when none of the files existed.
    const CVString file = directory + FileName();
    _tavin_vi::CVFile::Remove(file + "_seg");
    _tavin_vi::CVFile::Remove(file + "_svc");
    _tavin_vi::CVFile::Remove(file);
    return 1;
}

int CBVDCUserdatRecord::Refresh() {
    if (fm != kFormat) return 0;
    // u compares versions only for inequality, so local 20 against server 21 gives 1, and so would
    // a server version lower than the local one.
    if (local.d == kBVDCCityFinished) local.r = 100;
    local.u = local.v != server.v ? 1 : 0;
    return 1;
}

void CBVDCUserdatRecord::TakeOverUpdate() {
    // The download state d is left as it is; callers set it.
    local.v = server.v;
    local.s = server.s;
    local.r = 0;
    local.u = 0;
}

}  // namespace _tavin_framework
