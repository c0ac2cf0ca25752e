// The ordered list of what a map control draws each frame: one element per layer and
// pass, placed by the layer's kind when the layer is added.
#pragma once

#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

class CBaseLayer;

struct DrawElement {
    CBaseLayer* layer = nullptr;
    int pass = 0;
};

// Owned by its map control, changed under its draw mutex, walked by its frame. Holds the
// layers without owning them.
class CDrawList {
public:
    // Places the elements of a new layer of the given kind: "ground" right after the first
    // "map" element, "tile" right before the first "mappoi" element (each at the tail
    // when there is none), "mappoi" as passes 1 and 2 at the tail, any other kind one
    // pass-0 element at the tail.
    void Add(CBaseLayer* layer, const _tavin_vi::CVString& kind);
    // Exchanges the first elements of a and b; false (nothing changed) unless both exist.
    bool Swap(const CBaseLayer* a, const CBaseLayer* b);
    // Takes out every element of the layer.
    void Remove(const CBaseLayer* layer);

    template <class Visit>
    void ForEach(Visit visit) const {
        for (Node* node = elements_.GetHeadPosition(); node; node = node->pNext) visit(node->data);
    }
    int GetCount() const { return elements_.GetCount(); }

private:
    using List = _tavin_vi::CVList<DrawElement, const DrawElement&>;
    using Node = List::CNode;

    Node* FindFirstOfKind(const char* kind) const;
    Node* FindFirstOf(const CBaseLayer* layer) const;

    List elements_;
};

}  // namespace _tavin_framework
