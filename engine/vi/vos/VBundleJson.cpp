// JSON text to and from the typed record. The text is code page 0, never UTF-8.
#include <cstring>

#include "vi/com/util/json/VJson.h"
#include "vi/vos/VBundle.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_vi {

namespace {

using DoubleArray = CVArray<double, double&>;
using StringArray = CVArray<CVString, CVString&>;
using BundleArray = CVArray<CVBundle, CVBundle&>;

// Sets the kind tag on a value that was created, and passes null through, so each case of
// ValueFromJson can build and tag a value in one expression.
CVBundleValue* Tagged(CVBundleValue* value, unsigned int type) {
    if (value) value->type = type;
    return value;
}

// Every element of a JSON array has the given type.
bool AllOfType(const VJson* array, unsigned int type) {
    // An array with no elements passes; ValueFromJson rules that case out before calling.
    for (const VJson* c = array->child; c; c = c->next)
        if (c->type != type) return false;
    return true;
}

}  // namespace

// Members are added to whatever the bundle already holds, since nothing is cleared first. The
// result is 1 only when the root is an object; any other root, such as an array or number, parses
// but adds nothing and gives 0.
int CVBundle::InitWithString(const CVString& json) {
    char* text = CVCMMap::UnicodeToAnsi(json);
    if (!text) return 0;
    VJson* root = VJson_Parse(text);
    // The text is freed before the parse result is checked, so both the failure and success paths
    // release it.
    CVMem::Deallocate(text);
    if (!root) return 0;
    const bool isObject = root->type == VJson_Object;
    if (isObject) AddMembers(root);
    VJson_Delete(root);
    return isObject ? 1 : 0;
}

// A member whose value cannot be converted is skipped. A member without a name is built and then
// deleted, so an unnamed nested object is filled in full before it is dropped.
void CVBundle::AddMembers(const VJson* object) {
    for (const VJson* member = object->child; member; member = member->next) {
        CVBundleValue* value = ValueFromJson(member);
        if (!value) continue;
        if (!member->string || !*member->string) {
            VDelete(value);
            continue;
        }
        Put(CVString(member->string), value);
    }
}

CVBundleValue* CVBundle::ValueFromJson(const VJson* node) {
    switch (node->type) {
        case VJson_False:
        // Bools are stored as the int 1 or 0.
        case VJson_True: return Tagged(CVBundleValue::CreatValueTempl(node->type == VJson_True ? 1 : 0), CVBundleValue::kBool);
        case VJson_Number: return Tagged(CVBundleValue::CreatValueTempl(node->valuedouble), CVBundleValue::kDouble);
        case VJson_String:
            return Tagged(CVBundleValue::CreatValueTempl(CVString(node->valuestring)), CVBundleValue::kString);
        case VJson_Object: {
            // Filled in place, so nesting costs no copies.
            CVBundleValue* value = Tagged(CVBundleValue::CreatValueTempl(CVBundle()), CVBundleValue::kBundle);
            if (value) static_cast<CVBundle*>(value->payload)->AddMembers(node);
            return value;
        }
        case VJson_Array: break;
        default: return nullptr;
    }
    // Only non-empty arrays whose elements share one type are taken: [] and [1, "a"] both give
    // null, so that key is absent from the bundle.
    if (!node->child || !AllOfType(node, node->child->type)) return nullptr;
    const int count = VJson_GetArraySize(const_cast<VJson*>(node));
    CVBundleValue* value = nullptr;
    // Arrays of objects, strings or numbers are supported; arrays of bools, nulls or arrays give
    // null.
    switch (node->child->type) {
        case VJson_Object: value = Tagged(CVBundleValue::CreatValueTempl(BundleArray()), CVBundleValue::kBundleArray); break;
        case VJson_String: value = Tagged(CVBundleValue::CreatValueTempl(StringArray()), CVBundleValue::kStringArray); break;
        case VJson_Number: value = Tagged(CVBundleValue::CreatValueTempl(DoubleArray()), CVBundleValue::kDoubleArray); break;
        default: return nullptr;
    }
    if (!value) return nullptr;
    bool sized = false;
    int i = 0;
    // The default case covers kDoubleArray, the one array tag left by the switch above.
    switch (value->type) {
        case CVBundleValue::kBundleArray: {
            auto* array = static_cast<BundleArray*>(value->payload);
            // SetSize constructs count default elements, and count equals the number of children,
            // so i never passes the end.
            if ((sized = array->SetSize(count)))
                for (const VJson* c = node->child; c; c = c->next) (*array)[i++].AddMembers(c);
            break;
        }
        case CVBundleValue::kStringArray: {
            auto* array = static_cast<StringArray*>(value->payload);
            if ((sized = array->SetSize(count)))
                for (const VJson* c = node->child; c; c = c->next) (*array)[i++] = c->valuestring;
            break;
        }
        default: {
            auto* array = static_cast<DoubleArray*>(value->payload);
            if ((sized = array->SetSize(count)))
                for (const VJson* c = node->child; c; c = c->next) (*array)[i++] = c->valuedouble;
            break;
        }
    }
    // When the array cannot be sized, the whole value is dropped and the member is skipped by the
    // caller.
    if (!sized) {
        VDelete(value);
        return nullptr;
    }
    return value;
}

// out is written only on success; on any failure it keeps its earlier content.
void CVBundle::SerializeToString(CVString& out) const {
    VJson* root = ToJson();
    if (!root) return;
    char* text = VJson_Print(root);
    VJson_Delete(root);
    if (!text) return;
    out = CVString(text);
    CVMem::Deallocate(text);
}

// Members follow the map's position order. A value that cannot be written (empty array, unknown
// tag, failed conversion) is left out silently, so the object is returned even when it ends up
// empty.
VJson* CVBundle::ToJson() const {
    VJson* object = VJson_CreateObject();
    if (!object) return nullptr;
    void* position = map_.GetStartPosition();
    while (position) {
        CVString key;
        void* value = nullptr;
        map_.GetNextAssoc(position, key, value);
        if (!value) continue;
        char* name = CVCMMap::UnicodeToAnsi(key);
        VJson* node = name ? ValueToJson(static_cast<const CVBundleValue*>(value)) : nullptr;
        if (node) {
            VJson_AddItemToObject(object, name, node);
            if (!node->string) VJson_Delete(node);  // the key could not be copied
        }
        // The converted key is freed whether or not it was used.
        CVMem::Deallocate(name);
    }
    return object;
}

VJson* CVBundle::ValueToJson(const CVBundleValue* value) {
    if (!value->payload) return nullptr;
    switch (value->type) {
        case CVBundleValue::kBool:
            return *static_cast<const int*>(value->payload) ? VJson_CreateTrue() : VJson_CreateFalse();
        case CVBundleValue::kDouble: {
            double number;
            // Copied out with memcpy, which places no alignment demand on the payload.
            std::memcpy(&number, value->payload, sizeof(number));
            return VJson_CreateNumber(number);
        }
        case CVBundleValue::kString: {
            char* text = CVCMMap::UnicodeToAnsi(*static_cast<const CVString*>(value->payload));
            VJson* node = text ? VJson_CreateString(text) : nullptr;
            CVMem::Deallocate(text);
            return node;
        }
        case CVBundleValue::kBundle: return static_cast<const CVBundle*>(value->payload)->ToJson();
        case CVBundleValue::kDoubleArray: {
            const auto* array = static_cast<const DoubleArray*>(value->payload);
            // An empty array writes nothing, which matches the reader's refusal of empty arrays.
            return array->GetSize() ? VJson_CreateDoubleArray(array->GetData(), array->GetSize()) : nullptr;
        }
        case CVBundleValue::kStringArray:
        case CVBundleValue::kBundleArray: break;
        default: return nullptr;
    }
    const bool strings = value->type == CVBundleValue::kStringArray;
    const int count = strings ? static_cast<const StringArray*>(value->payload)->GetSize()
                              : static_cast<const BundleArray*>(value->payload)->GetSize();
    if (!count) return nullptr;
    VJson* array = VJson_CreateArray();
    // If the array could not be created, the loop does not run and null is returned.
    for (int i = 0; array && i < count; ++i) {
        VJson* item = nullptr;
        if (strings) {
            char* text = CVCMMap::UnicodeToAnsi((*static_cast<const StringArray*>(value->payload))[i]);
            item = text ? VJson_CreateString(text) : nullptr;
            CVMem::Deallocate(text);
        } else {
            item = (*static_cast<const BundleArray*>(value->payload))[i].ToJson();
        }
        // One element that cannot be written discards the whole array, so no partial array is
        // emitted.
        if (!item) {
            VJson_Delete(array);
            return nullptr;
        }
        VJson_AddItemToArray(array, item);
    }
    return array;
}

}  // namespace _tavin_vi
