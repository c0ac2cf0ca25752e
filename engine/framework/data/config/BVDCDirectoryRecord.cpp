/*
 * Reads a directory record and its sub-records from a JSON object, copies records deeply and walks
 * the tree. Parse reads the text keys, then the number keys in kNumberKeys order, then recurses
 * into "c". operator= frees the target's children through Reset and clones each source child into
 * a new record, so every record owns its own tree.
 */
#include "framework/data/config/BVDCDirectoryRecord.h"

#include "framework/data/config/BVDCRecordFile.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/VMem.h"

using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

// The record's number keys after "n", "p" and "h", in the order they are read.
struct NumberKey {
    const char* key;
    bool required;
};
// Index k pairs with numbers[k] in Parse, so the two lists must be reordered together. Only "vbak"
// and "vlab" may be absent.
constexpr NumberKey kNumberKeys[] = {
    {"l", true},  {"x", true},  {"y", true},  {"v", true},   {"vbak", false}, {"vlab", false}, {"s", true},
    {"bl", true}, {"bt", true}, {"br", true}, {"bb", true}, {"its", true},   {"dom", true},   {"cl", true},
};

}  // namespace

CBVDCDirectoryRecord& CBVDCDirectoryRecord::operator=(const CBVDCDirectoryRecord& other) {
    // Without this check, Reset would destroy the very children about to be copied.
    if (this == &other) return *this;
    Reset();
    id = other.id;
    name = other.name;
    p = other.p;
    h = other.h;
    l = other.l;
    x = other.x;
    y = other.y;
    v = other.v;
    s = other.s;
    bounds = other.bounds;
    its = other.its;
    dom = other.dom;
    cl = other.cl;
    vbak = other.vbak;
    vlab = other.vlab;
    for (int k = 0; k < other.children.GetSize(); ++k) {
        auto* child = _tavin_vi::VNew<CBVDCDirectoryRecord>(V_FILE_LINE);
        // When an allocation fails, the copy keeps only the children cloned so far.
        if (!child) break;
        *child = *other.children[k];
        children.Add(child);
    }
    return *this;
}

void CBVDCDirectoryRecord::Reset() {
    for (int k = 0; k < children.GetSize(); ++k) _tavin_vi::VDelete(children[k]);
    children.RemoveAll();
    id = 0;
    name.Empty();
    p.Empty();
    h.Empty();
    l = x = y = v = 0;
    s = -1;
    bounds.SetRectEmpty();
    its = dom = 0;
    cl = -1;
    vbak = vlab = 0;
}

int CBVDCDirectoryRecord::Parse(VJson* object, int depth) {
    Reset();
    // Reset comes first, so a failed parse leaves defaults in every field after the failing key.
    if (!object || object->type != _tavin_vi::VJson_Object) return 0;
    if (!BVDCJsonInt(object, "i", id) || !BVDCJsonText(object, "n", name) || !BVDCJsonText(object, "p", p) ||
        !BVDCJsonText(object, "h", h))
        return 0;
    int32_t* const numbers[] = {&l, &x, &y, &v, &vbak, &vlab, &s, &bounds.left, &bounds.top, &bounds.right, &bounds.bottom,
                                &its, &dom, &cl};
    for (size_t k = 0; k < sizeof kNumberKeys / sizeof kNumberKeys[0]; ++k)
        if (!BVDCJsonInt(object, kNumberKeys[k].key, *numbers[k]) && kNumberKeys[k].required) return 0;

    VJson* list = _tavin_vi::VJson_GetObjectItem(object, "c");
    // Children are read only while depth + 1 stays below 16, so records at depths 0 to 15 are kept
    // and deeper ones are dropped.
    if (!list || list->type != _tavin_vi::VJson_Array || depth + 1 >= kMaxDepth) return 1;
    for (VJson* element = list->child; element; element = element->next) {
        auto* child = _tavin_vi::VNew<CBVDCDirectoryRecord>(V_FILE_LINE);
        if (!child) break;
        // A child that fails to parse or cannot be added is deleted alone. Its siblings are still
        // read, and the parent still returns 1.
        if (child->Parse(element, depth + 1) && children.Add(child) >= 0) continue;
        _tavin_vi::VDelete(child);
    }
    return 1;
}

bool CBVDCDirectoryRecord::Matches(const CVString& key) const {
    if (key.IsEmpty()) return false;
    if (name.Find(key.GetBuffer()) >= 0 || h.Find(key.GetBuffer()) >= 0) return true;
    // Example: key "ha" matches name "Shanghai" by containment, and p "hangzhou" as a prefix. A
    // key longer than p never matches p.
    return p.GetLength() >= key.GetLength() && p.Left(key.GetLength()) == key;
}

const CBVDCDirectoryRecord* CBVDCDirectoryRecord::Find(int wanted) const {
    // The walk is preorder, so when ids repeat, the first record in depth-first order wins.
    if (id == wanted) return this;
    for (int k = 0; k < children.GetSize(); ++k)
        if (const CBVDCDirectoryRecord* found = children[k]->Find(wanted)) return found;
    return nullptr;
}

int CBVDCDirectoryRecord::CollectLeaves(const CBVDCDirectoryRecord* record,
                                        _tavin_vi::CVArray<const CBVDCDirectoryRecord*>* out) {
    if (!out) return 0;
    // A null out is the only failure. A null record adds nothing and still returns 1.
    if (!record) return 1;
    // Leaves come in depth-first order: for A(B(C, D), E), out gets C, D, E.
    if (record->children.GetSize() == 0) {
        out->Add(record);
        return 1;
    }
    for (int k = 0; k < record->children.GetSize(); ++k) CollectLeaves(record->children[k], out);
    return 1;
}

}  // namespace _tavin_framework
