// The label layout of the POI label layer, on the data thread: which labels of the visible
// data are shown and where, claimed on the collision grid first come, first served, with
// the labels the previous layout showed claiming before new ones so that labels stay put
// while the map pans.
#pragma once

#include "framework/data/geo/BVDBEntiySet.h"
#include "framework/map/labels/LayoutContext.h"

namespace _tavin_framework {

// Fills ctx.work: point labels ctx.previous shows, then line labels it shows, then new
// point labels, then (when newLineLabels) new line labels; every entity of entities in
// order for each step. ctx must have begun.
void RunLabelLayout(tagLayoutContext& ctx, CBVDBEntiySet& entities, bool newLineLabels);

// The steps, for the layout above. Pass 0 keeps labels of ctx.previous, pass 1 adds new ones.
void LayOutPointLabels(tagLayoutContext& ctx, CBVDBEntiySet& entities, int pass);
void LayOutLineLabels(tagLayoutContext& ctx, CBVDBEntiySet& entities, int pass);

// Calls visit(object, set) for the objects of one geometry type in the label layers of
// that type of every entity: entities, their sets and the sets' objects in order.
template <class Object, class Visit>
void ForEachLabelObject(CBVDBEntiySet& entities, uint16_t geoType, Visit visit) {
    auto& list = entities.GetEntities();
    for (int e = 0; e < list.GetSize(); ++e) {
        if (!list[e]) continue;
        CBVDBGeoObjSet** sets = nullptr;
        const int setCount = list[e]->GetLabelSets(geoType, &sets);
        for (int s = 0; s < setCount; ++s) {
            if (!sets[s]) continue;
            const auto& objects = sets[s]->GetObjects();
            for (int o = 0; o < objects.GetSize(); ++o)
                if (objects[o] && objects[o]->geoType == geoType) visit(*static_cast<const Object*>(objects[o]), *sets[s]);
        }
    }
}

}  // namespace _tavin_framework
