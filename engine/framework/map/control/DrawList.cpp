/*
 * Keeps draw order in a linked list of layer-and-pass elements. Add positions new elements against
 * existing ones found by a linear walk from the head, while Swap and Remove find elements by layer
 * address.
 */
#include "framework/map/control/DrawList.h"

#include <utility>

#include "framework/map/layer/BaseLayer.h"

namespace _tavin_framework {

CDrawList::Node* CDrawList::FindFirstOfKind(const char* kind) const {
    for (Node* node = elements_.GetHeadPosition(); node; node = node->pNext)
        if (node->data.layer->GetName().Compare(kind) == 0) return node;
    return nullptr;
}

CDrawList::Node* CDrawList::FindFirstOf(const CBaseLayer* layer) const {
    for (Node* node = elements_.GetHeadPosition(); node; node = node->pNext)
        if (node->data.layer == layer) return node;
    return nullptr;
}

void CDrawList::Add(CBaseLayer* layer, const _tavin_vi::CVString& kind) {
    if (kind.Compare("ground") == 0) {
        // Over the base map, under everything added after it. A null node means the tail.
        elements_.InsertAfter(FindFirstOfKind("map"), {layer, 0});
        return;
    }
    if (kind.Compare("tile") == 0) {
        if (Node* poi = FindFirstOfKind("mappoi"))
            elements_.InsertBefore(poi, {layer, 0});
        else
            elements_.AddTail({layer, 0});
        return;
    }
    if (kind.Compare("mappoi") == 0) {
        elements_.AddTail({layer, 1});
        // One layer, two elements: FindFirstOf returns the pass-1 element, and Remove takes both.
        elements_.AddTail({layer, 2});
        return;
    }
    elements_.AddTail({layer, 0});
}

bool CDrawList::Swap(const CBaseLayer* a, const CBaseLayer* b) {
    Node* first = FindFirstOf(a);
    Node* second = FindFirstOf(b);
    if (!first || !second) return false;
    // Whole elements trade places, pass included; a mappoi layer's pass-2 element stays where it
    // was.
    std::swap(first->data, second->data);
    return true;
}

void CDrawList::Remove(const CBaseLayer* layer) {
    for (Node* node = elements_.GetHeadPosition(); node;) {
        // Read before RemoveAt so the walk never follows a removed node.
        Node* next = node->pNext;
        if (node->data.layer == layer) elements_.RemoveAt(node);
        node = next;
    }
}

}  // namespace _tavin_framework
