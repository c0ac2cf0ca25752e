/*
 * Keeps a level's entity list and the union of their bounds. Add grows the bound before listing an
 * entity, and Adopt hands ownership to owned_ only for an entity already listed.
 */
#include "framework/data/geo/BVDBEntiySet.h"

namespace _tavin_framework {

void CBVDBEntiySet::Clear() {
    level_ = 0;
    bound_.SetRectEmpty();
    entities_.RemoveAll();
    owned_.Clear();
}

int CBVDBEntiySet::Add(CBVDBEntiy* entity) {
    // An entity with an empty bound is refused before it is listed, so every listed entity has
    // widened the bound.
    if (!entity || !AddRect(entity->GetID().bound)) return 0;
    return entities_.Add(entity) >= 0 ? 1 : 0;
}

int CBVDBEntiySet::Adopt(CBVDBEntiy* entity) {
    if (!entity) return 0;
    for (int i = 0; i < entities_.GetSize(); ++i)
        if (entities_[i] == entity) return owned_.Adopt(entity) ? 1 : 0;
    return 0;
}

int CBVDBEntiySet::AddRect(const _tavin_vi::CVRect& rect) {
    if (rect.IsRectEmpty()) return 0;
    if (bound_.IsRectEmpty()) {
        bound_ = rect;
        return 1;
    }
    // Plane rectangles: top is the larger y.
    if (rect.left < bound_.left) bound_.left = rect.left;
    if (rect.right > bound_.right) bound_.right = rect.right;
    if (rect.bottom < bound_.bottom) bound_.bottom = rect.bottom;
    if (rect.top > bound_.top) bound_.top = rect.top;
    return 1;
}

}  // namespace _tavin_framework
