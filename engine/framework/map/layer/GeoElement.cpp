/*
 * Copy assignment for the element records: each class copies its fields one by one, and the 3-D
 * list cleans every geometry before dropping its elements.
 */
#include "framework/map/layer/GeoElement.h"

#include <algorithm>
#include <iterator>

namespace _tavin_framework {

Attribute& Attribute::operator=(const Attribute& other) {
    if (this == &other) return *this;
    uid = other.uid;
    index = other.index;
    direction = other.direction;
    kind = other.kind;
    offsetValue = other.offsetValue;
    shown = other.shown;
    styleId = other.styleId;
    spareA = other.spareA;
    std::copy(std::begin(other.spareB), std::end(other.spareB), spareB);
    text = other.text;
    point = other.point;
    extraValues = other.extraValues;
    std::copy(std::begin(other.spareC), std::end(other.spareC), spareC);
    // Appends rather than replaces, so the counts add up. For example, a target holding 2 level
    // entries that is assigned from a source holding 3 ends up with 5.
    diffLevels.Append(other.diffLevels);
    return *this;
}

CGeoElement3D& CGeoElement3D::operator=(const CGeoElement3D& other) {
    if (this == &other) return *this;
    attribute = other.attribute;
    textA = other.textA;
    textB = other.textB;
    geometry = other.geometry;
    return *this;
}

void CGeoElement3DList::Clear() {
    // Each geometry is cleaned before RemoveAll drops the elements. An empty list skips the loop
    // and only runs RemoveAll.
    for (int i = 0; i < elements.GetSize(); ++i) elements[i].geometry.Clean();
    elements.RemoveAll();
}

}  // namespace _tavin_framework
