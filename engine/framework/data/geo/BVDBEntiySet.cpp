#include "framework/data/geo/BVDBEntiySet.h"

namespace _tavin_framework {

void CBVDBEntiySet::Clear() {
    level_ = 0;
    bound_.SetRectEmpty();
    entities_.RemoveAll();
}

int CBVDBEntiySet::Add(CBVDBEntiy* entity) {
    if (!entity || !AddRect(entity->GetID().bound)) return 0;
    return entities_.Add(entity) >= 0 ? 1 : 0;
}

int CBVDBEntiySet::AddRect(const CBVDBRect& rect) {
    if (rect.IsRectEmpty()) return 0;
    if (bound_.IsRectEmpty())
        bound_ = rect;
    else
        bound_.Union(rect);
    return 1;
}

}  // namespace _tavin_framework
