/*
 * Joins street-name arcs from several units into single labels. Collect turns each arc of a
 * matching line label into a record from a fixed pool of 800 and files it in the table of its
 * style id. As each record is added, it is linked to earlier records of the same text whose end
 * points meet, forming previous/next chains. Build then starts at every record without a
 * predecessor, walks its chain and merges the arcs into one label. These labels are kept in a
 * block that the new layer points into. Clear empties the tables, zeroes the pool and frees the
 * block, so the whole cycle restarts from Clear.
 */
#include "framework/data/label/BVDTLableMerger.h"

#include <cstring>

#include "framework/data/geo/BVDBEntiy.h"
#include "framework/data/geo/BVDBGeoArc.h"
#include "framework/data/geo/BVDBGeoArcLable.h"
#include "framework/data/geo/BVDBLevelMask.h"
#include "framework/data/geo/BVDBWorld.h"
#include "vi/vos/VMem.h"

namespace _tavin_framework {
namespace {

// Texts are 23 units, terminated when shorter.
bool SameText(const uint16_t* a, const uint16_t* b) {
    // Compares at most kTextUnits units. The texts are equal at the first terminator they share,
    // or after all units if neither ends sooner.
    for (int i = 0; i < CBVDBGeoBArcLable::kTextUnits; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

void ComputeEnds(CBVDTLableRecord& r) {
    // The computed flag caches the end points, so each record converts its arc at most once per
    // Clear.
    if (r.computed) return;
    const CBVDBGeoObj* arc = r.arc;
    // For objects that are not arcs, or arcs with fewer than two points, computed stays 0 and the
    // ends keep whatever the pool slot holds.
    if (!arc || (arc->geoType != kBVGeoArc && arc->geoType != kBVGeoArc3D)) return;
    const auto* line = static_cast<const CBVDBGeoPoints16*>(arc);
    if (line->pointCount < 2) return;
    const CBVDBID& u = *r.unit;
    // Points are stored three units apiece, so with 4 points the last one starts at unit 9.
    const uint16_t* last = line->points + 3 * (line->pointCount - 1);
    // Local coordinates are offsets from the unit's (left, bottom) corner, scaled by its
    // coordLevel.
    r.firstX = BVDBLocalToWorld(u.bound.left, line->points[0], u.coordLevel);
    r.firstY = BVDBLocalToWorld(u.bound.bottom, line->points[1], u.coordLevel);
    r.lastX = BVDBLocalToWorld(u.bound.left, last[0], u.coordLevel);
    r.lastY = BVDBLocalToWorld(u.bound.bottom, last[1], u.coordLevel);
    r.computed = 1;
}

}  // namespace

void CBVDTLableTable::Add(CBVDTLableRecord* r) {
    for (int i = 0; i < records.GetSize(); ++i) {
        CBVDTLableRecord* e = records[i];
        if (!SameText(e->text, r->text)) continue;
        bool linked = false;
        // Front link: the new record r goes before e when e has no predecessor yet, r has no
        // successor yet, and r's last point equals e's first.
        if (!e->previous && !r->next) {
            ComputeEnds(*e);
            ComputeEnds(*r);
            if (e->firstX == r->lastX && e->firstY == r->lastY) {
                r->next = e;
                e->previous = r;
                linked = true;
            }
        }
        // Back link: r goes after e. If r was just put in front of this same e, linking behind it
        // too would make a two-record loop, so the scan stops instead.
        if (!e->next && !r->previous) {
            ComputeEnds(*e);
            ComputeEnds(*r);
            if (e->lastX == r->firstX && e->lastY == r->firstY) {
                if (linked) break;
                e->next = r;
                r->previous = e;
            }
        }
    }
    // The record is appended whether or not it found a neighbour, so later records can still link
    // to it.
    records.Add(r);
}

void CBVDTLableMerger::Clear() {
    for (int i = 0; i < tables_.GetSize(); ++i) _tavin_vi::VDelete(tables_[i]);
    tables_.RemoveAll();
    if (used_ > 0) {
        // Zeroing the pool clears every link pointer and computed flag, so the reused slots start
        // unlinked.
        std::memset(static_cast<void*>(pool_), 0, sizeof pool_);
        used_ = 0;
    }
    _tavin_vi::VDelete(merged_);
    merged_ = nullptr;
}

// Linear search by style id. A new table is made the first time a style id appears. If the append
// fails, the table is deleted and null returned.
CBVDTLableTable* CBVDTLableMerger::TableOf(uint32_t styleId) {
    for (int i = 0; i < tables_.GetSize(); ++i)
        if (tables_[i]->styleId == styleId) return tables_[i];
    auto* table = _tavin_vi::VNew<CBVDTLableTable>(V_FILE_LINE, styleId);
    if (table && tables_.Add(table) < 0) {
        _tavin_vi::VDelete(table);
        return nullptr;
    }
    return table;
}

int CBVDTLableMerger::Collect(const CBVDBID* unit, CBVDBGeoLayer* layer) {
    if (!unit || !layer) return 0;
    // When the unit is at level 20 or above and the layer holds nothing at the unit's own mask,
    // the deep-zoom mask of its base level is used instead.
    uint32_t mask = BVDBLevelMask(unit->level, unit->baseLevel);
    if (unit->level >= 20 && !layer->HasLevel(mask)) mask = BVDBDeepZoomMask(unit->baseLevel);
    for (int s = 0; s < layer->GetSetCount(); ++s) {
        CBVDBGeoObjSet* set = layer->GetSet(s);
        const auto& labels = set->GetObjects();
        for (int l = 0; l < labels.GetSize(); ++l) {
            if (!labels[l] || !labels[l]->SharesLevel(mask)) continue;
            if (labels[l]->geoType != kBVGeoArcLable && labels[l]->geoType != kBVGeoArc3DLable) continue;
            auto* label = static_cast<CBVDBGeoBArcLable*>(labels[l]);
            const auto& arcs = label->GetArcs();
            for (int a = 0; a < arcs.GetSize(); ++a) {
                // Once all 800 slots are used, collection stops with 1. Records were needed to
                // fill the pool, so tables exist.
                if (used_ >= kPoolSize) return 1;
                CBVDTLableTable* table = TableOf(set->GetStyleId());
                // If a table cannot be made, collection ends. The result still reports whether
                // earlier tables exist.
                if (!table) return tables_.GetSize() > 0 ? 1 : 0;
                // The slot's links are null from the last zeroing. The text, unit and arc are
                // borrowed, not copied.
                CBVDTLableRecord& record = pool_[used_++];
                record.unit = unit;
                record.styleId = set->GetStyleId();
                record.text = label->text;
                record.arc = arcs[a];
                table->Add(&record);
            }
        }
    }
    return tables_.GetSize() > 0 ? 1 : 0;
}

int CBVDTLableMerger::Build(CBVDBEntiy* labels, _tavin_vi::CVBuffer& scratch) {
    if (!labels) return 0;
    const CBVDBID& id = labels->GetID();
    // The squared tolerance comes from the entity's own level and coordLevel.
    const int32_t tolerance = BVDBSquaredTolerance(id.level, id.coordLevel);
    CBVDBGeoLayer* layer = labels->AddEmptyLayer(kBVGeoMergedArcLable);
    if (!layer) return 0;
    uint32_t heads = 0;
    // Every record without a predecessor heads one chain and gets one merged label.
    for (int t = 0; t < tables_.GetSize(); ++t)
        for (int i = 0; i < tables_[t]->records.GetSize(); ++i)
            if (!tables_[t]->records[i]->previous) ++heads;
    // With no heads, the empty layer just added stays on the entity and 0 is returned.
    if (heads == 0) return 0;
    _tavin_vi::VDelete(merged_);
    merged_ = _tavin_vi::VNewArray<CBVDBGeoMArcLable>(heads, V_FILE_LINE);
    if (!merged_) return 0;

    uint32_t next = 0;
    for (int t = 0; t < tables_.GetSize(); ++t) {
        const CBVDTLableTable& table = *tables_[t];
        for (int i = 0; i < table.records.GetSize(); ++i) {
            CBVDTLableRecord* head = table.records[i];
            if (head->previous) continue;
            CBVDBGeoMArcLable& label = merged_[next++];
            label.Reset();
            // Copies the full label text array from the head's 23 units.
            std::memcpy(label.text, head->text, sizeof label.text);
            label.AddPart(head->unit, head->arc);
            int parts = 1;
            // Follows next links until the chain ends, returns to its head, or reaches 258 parts.
            // A chain of 300 records gives one label of its first 258 arcs.
            for (CBVDTLableRecord* r = head->next; r && r != head && parts < kMaxChainParts; r = r->next, ++parts)
                label.AddPart(r->unit, r->arc);
            label.Merge();
            // A squared tolerance of 0 or 1 leaves the merged line unthinned.
            if (tolerance >= 2) label.Rarefy(tolerance, scratch);
            // The layer takes a pointer into merged_, not a copy.
            layer->AddMerged(kBVGeoMergedArcLable, table.styleId, &label);
        }
    }
    return 1;
}

}  // namespace _tavin_framework
