// Turns a parsed JSON document into model objects with no per-class code: a property map says,
// per class, which members to read, and, per member holding an object or an array, which class
// to build for it and which adder of the parent takes each built object.
#pragma once

#include <foundation/Value.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "knowledgemap/model/ModelObject.h"

namespace knowledgemap {

// Class entries ("KMap" → member names), member entries ("text" → {"Text"}; "Children_root"
// means class Children found under the member "root") and adder entries ("text_method" →
// {"setTextToChildren:"}) share one dictionary.
using PropertyMap = std::map<std::string, std::vector<std::string>, std::less<>>;

// The property map of the mind-map document.
PropertyMap mindMapPropertyMap();

// One entry of a mapping result: a built object, or the array a nested mapping returned.
struct MappedValue {
    std::shared_ptr<ModelObject> object;
    std::vector<MappedValue> items;
    bool isArray() const { return !object; }
};
using MappingResult = std::vector<MappedValue>;

// Main thread only; one instance may map many documents.
class JsonParser {
public:
    // Documents whose mapped members nest deeper than this are refused whole: the mapper, and
    // the layout passes after it, walk the tree recursively.
    static constexpr size_t kMaxDepth = 512;

    explicit JsonParser(const ModelRegistry& registry = ModelRegistry::knowledgeMapModels()) : registry_(registry) {}

    // The parsed text, or nothing when it is not JSON (or nests deeper than the parser allows).
    std::optional<foundation::Value> parser(std::string_view text) const;

    // Maps `value` as an object of `className`. For the mind-map document: { [root], KMap }, or
    // only { KMap } when the document has no usable "mindmap" object. A value nested deeper than
    // kMaxDepth maps as nothing (an empty object of the class).
    MappingResult toObjecta(const foundation::Value& value, std::string_view className, const PropertyMap& propertys) const;

    // Builds the objects of the member `key` (an object or an array) and hands each to `parent`.
    void makeSubObject(const PropertyMap& propertys, std::string_view key, const foundation::Value& value,
                       ModelObject& parent) const;

    // The simpler variant: like toObjecta on an array; on an object it copies the listed members
    // that are present, builds no sub-objects and returns that one object.
    MappingResult toObject(const foundation::Value& value, std::string_view className, const PropertyMap& propertys) const;

private:
    // `depth` is the nesting level of the value at hand (the document is 1). Past kMaxDepth the
    // walk stops and the whole mapping is refused.
    MappingResult mapValue(const foundation::Value& value, std::string_view className, const PropertyMap& propertys,
                           size_t depth) const;
    std::shared_ptr<ModelObject> mapArrayElement(const foundation::Value& element, std::string_view className,
                                                 const PropertyMap& propertys, bool buildSubObjects, size_t depth) const;
    void makeSubObject(const PropertyMap& propertys, std::string_view key, const foundation::Value& value,
                       ModelObject& parent, size_t depth) const;
    // Notes a level past the limit; true once the mapping is refused.
    bool refuses(size_t depth) const;

    // What the property map says of a member holding an object or an array: the class built for
    // it (no factory when the map names no class, no adder, or a class nobody registered), the
    // parent's adder and the class's member names.
    struct SubObjectPlan {
        std::string key;
        const ModelRegistry::Factory* factory = nullptr;
        const std::string* adder = nullptr;
        const std::vector<std::string>* names = nullptr;
    };
    // Looked up once per key and mapping: a tree repeats the same few keys at every node. The
    // plan stays where it is while later keys are added.
    const SubObjectPlan& planOf(const PropertyMap& propertys, std::string_view key) const;

    // Starts a mapping with a property map: forgets what an earlier mapping looked up.
    void begin() const;

    const ModelRegistry& registry_;
    mutable bool tooDeep_ = false;
    mutable std::deque<SubObjectPlan> plans_;   // for the property map of the mapping at hand
};

}  // namespace knowledgemap
