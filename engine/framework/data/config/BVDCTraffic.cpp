/*
 * Keeps the offline traffic city list in memory and in offlinetraffic.cfg under the root. Records
 * are found through IndexOf, which returns the first record with the id. Add, Remove, RemoveAll,
 * and a SetFlag or SetMd5 asked to save, write the whole list at once through Save, with each
 * record built as JSON text by RecordText. Load rebuilds the list from that file. FindCity maps a
 * traffic tile to a city and moves the hit to the front, so later lookups find recent cities
 * first.
 */
#include "framework/data/config/BVDCTraffic.h"

#include <cstdio>

#include "framework/data/config/BVDCRecordFile.h"

using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

constexpr const char* kFileName = "offlinetraffic.cfg";

CVString Member(const char* name, int32_t value) {
    char text[48];
    std::snprintf(text, sizeof text, "\"%s\":%d", name, int(value));
    return CVString(text);
}

CVString RecordText(const CBVDCTrafficRecord& r) {
    return CVString("{") + Member("id", r.id) + ",\"name\":" + BVDCJsonQuoted(r.name) + "," + Member("left", r.bounds.left) +
           "," + Member("top", r.bounds.top) + "," + Member("right", r.bounds.right) + "," +
           Member("bottom", r.bounds.bottom) + "," + Member("flag", r.flag) + "," + Member("fv", r.fv) + "," +
           Member("gv", r.gv) + ",\"md5\":" + BVDCJsonQuoted(r.md5) + "}";
}

}  // namespace

int32_t BVDCTrafficTileSize(int baseLevel) {
    if (baseLevel >= 16 && baseLevel <= 20) return 8192;
    if (baseLevel >= 10 && baseLevel <= 15) return 16384;
    // The size doubles for each level down: level 9 gives 131072, and level 6 gives 131072 << 3 =
    // 1048576.
    if (baseLevel >= 6 && baseLevel <= 9) return int32_t(131072) << (9 - baseLevel);
    return 0;
}

int CBVDCTraffic::IndexOf(int32_t id) const {
    for (int i = 0; i < records_.GetSize(); ++i)
        if (records_[i].id == id) return i;
    return -1;
}

int CBVDCTraffic::Add(const CBVDCTrafficRecord& record) {
    const int count = records_.GetSize();
    if (IndexOf(record.id) >= 0) return count;
    // The record stays in the list even when the save fails, for example with an empty root; then
    // the count before is returned.
    records_.InsertAt(0, record);
    return count + (Save() ? 1 : 0);
}

int CBVDCTraffic::Save() {
    if (root_.IsEmpty()) return 0;
    _tavin_vi::CVArray<CVString> items;
    for (int i = 0; i < records_.GetSize(); ++i) items.Add(RecordText(records_[i]));
    return BVDCWriteRecordText(root_ + kFileName, BVDCListText(items), true);
}

int CBVDCTraffic::SetFlag(int32_t flag, int32_t id, int save) {
    const int i = IndexOf(id);
    if (i < 0) return 0;
    records_[i].flag = flag;
    return save ? Save() : 1;
}

int CBVDCTraffic::SetMd5(const CVString& md5, int32_t id, int save) {
    const int i = IndexOf(id);
    if (i < 0) return 0;
    records_[i].md5 = md5;
    return save ? Save() : 1;
}

int CBVDCTraffic::Load() {
    // Cleared first, so an empty root or an unreadable file leaves no records.
    records_.RemoveAll();
    if (root_.IsEmpty()) return 0;
    return BVDCReadRecordList(root_ + kFileName, [this](VJson* item) {
        CBVDCTrafficRecord r;
        if (!BVDCJsonInt(item, "id", r.id)) return;
        // Other absent fields keep the record defaults, such as fv 11 and flag 0.
        BVDCJsonText(item, "name", r.name);
        BVDCJsonInt(item, "left", r.bounds.left);
        BVDCJsonInt(item, "top", r.bounds.top);
        BVDCJsonInt(item, "right", r.bounds.right);
        BVDCJsonInt(item, "bottom", r.bounds.bottom);
        BVDCJsonInt(item, "flag", r.flag);
        BVDCJsonInt(item, "fv", r.fv);
        BVDCJsonInt(item, "gv", r.gv);
        BVDCJsonText(item, "md5", r.md5);
        records_.Add(r);
    });
}

CBVDCTrafficRecord* CBVDCTraffic::FindById(int32_t id) {
    const int i = IndexOf(id);
    return i < 0 ? nullptr : &records_[i];
}

CVString CBVDCTraffic::GetMd5(int32_t id) const {
    const int i = IndexOf(id);
    return i < 0 ? CVString() : records_[i].md5;
}

int CBVDCTraffic::Remove(int32_t id) {
    const int i = IndexOf(id);
    if (i >= 0) records_.RemoveAt(i);
    // The list is saved even when no record had the id.
    return Save();
}

int CBVDCTraffic::RemoveAll() {
    records_.RemoveAll();
    return Save();
}

int32_t CBVDCTraffic::FindCity(int level, int32_t tileX, int32_t tileY) {
    if (level < 6 || level > 20) return -1;
    if (level <= 9) return 0;
    // The math is 64-bit because at level 16 a tileX of 262144 or more would overflow 8192 * tileX
    // in 32 bits.
    const int64_t size = BVDCTrafficTileSize(level);
    // Example: at level 12 the size is 16384, and tile (3, 5) spans left 49152 to right 65536 and
    // bottom 81920 to top 98304. A city with left 60000, right 70000, bottom 85000 and top 90000
    // meets it. The test uses strict comparisons, so bounds that only touch an edge do not meet
    // the tile.
    const int64_t left = size * tileX, bottom = size * tileY, right = left + size, top = bottom + size;
    for (int i = 0; i < records_.GetSize(); ++i) {
        const _tavin_vi::CVRect& b = records_[i].bounds;
        if (!(b.right > left && b.left < right && b.top > bottom && b.bottom < top) || records_[i].id == 0) continue;
        // A copy, since RemoveAt shifts the elements that b and records_[i] refer to.
        const CBVDCTrafficRecord found = records_[i];
        if (i != 0) {
            records_.RemoveAt(i);
            records_.InsertAt(0, found);
        }
        return found.id;
    }
    return -1;
}

}  // namespace _tavin_framework
