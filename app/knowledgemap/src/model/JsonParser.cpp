/*
 * Maps parsed JSON onto model objects built by a registry, following a PropertyMap. The map lists
 * each class's property keys, the class a key's sub-object is built as, and the adder selector
 * (key + "_method") that attaches it to its parent. The entry points toObject and toObjecta each
 * call begin to reset per-call state, then walk the value through mapValue, mapArrayElement and
 * makeSubObject, raising depth at each nesting. Once any nesting passes kMaxDepth, tooDeep_ stays
 * set for the rest of the call and the entry point discards the result. Sub-object plans are
 * resolved once per key and cached in plans_ until the next begin.
 */
#include "knowledgemap/model/JsonParser.h"

#include <net/json/JSONTextParser.h>

#include <utility>

namespace knowledgemap {

namespace {

const std::vector<std::string>* entryOf(const PropertyMap& map, std::string_view key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// The one element of an entry, or null when the entry is missing or has another count.
const std::string* singleOf(const PropertyMap& map, std::string_view key) {
    const auto* entry = entryOf(map, key);
    return entry && entry->size() == 1 ? &entry->front() : nullptr;
}

// "Children_root" gives "Children" and "root". Text without an underscore comes back whole, and a
// trailing underscore adds an empty last part.
std::vector<std::string_view> splitAtUnderscores(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at; (at = text.find('_', start)) != std::string_view::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

bool isContainer(const foundation::Value& v) { return v.isArray() || v.isDictionary(); }

}  // namespace

// Class names map to their property keys, and a property key maps to the one class its sub-object
// is built as. "Children_root" means a Children is built from the member's "root" entry.
PropertyMap mindMapPropertyMap() {
    return {
        {"KMap", {"id", "title", "mindmap"}},
        {"mindmap", {"Children_root"}},
        {"children_method", {"setChildrenToArray:"}},
        {"Text", {"caption", "font"}},
        {"Children", {"id", "branchColor", "text", "children"}},
        {"children", {"Children"}},
        {"text_method", {"setTextToChildren:"}},
        {"font_method", {"setFontToText:"}},
        {"text", {"Text"}},
        {"font", {"Font"}},
        {"Font", {"style", "weight", "decoration", "size", "color"}},
    };
}

std::optional<foundation::Value> JsonParser::parser(std::string_view text) const {
    return net::JSONTextParser().objectWithString(text);
}

void JsonParser::begin() const {
    tooDeep_ = false;
    plans_.clear();
}

// Returns the cached plan for key, resolving it on first use. factory and names stay empty unless
// both a single class name and an adder are listed, so makeSubObject skips keys that lack either.
const JsonParser::SubObjectPlan& JsonParser::planOf(const PropertyMap& propertys, std::string_view key) const {
    for (const SubObjectPlan& plan : plans_)
        if (plan.key == key) return plan;
    SubObjectPlan plan{std::string(key)};
    const std::string* className = singleOf(propertys, key);
    plan.adder = singleOf(propertys, std::string(key) + "_method");
    if (className && plan.adder) {
        plan.factory = registry_.factoryOf(*className);
        plan.names = entryOf(propertys, *className);
    }
    return plans_.emplace_back(std::move(plan));
}

// If any branch went too deep, the whole mapping is redone on a null Value, so the caller gets
// that result instead of a partly built tree.
MappingResult JsonParser::toObjecta(const foundation::Value& value, std::string_view className,
                                    const PropertyMap& propertys) const {
    begin();
    MappingResult result = mapValue(value, className, propertys, 1);
    if (!tooDeep_) return result;
    return mapValue(foundation::Value(), className, propertys, 1);
}

// Sticky: after one refusal every later check refuses as well, until begin clears the flag.
bool JsonParser::refuses(size_t depth) const {
    if (depth > kMaxDepth) tooDeep_ = true;
    return tooDeep_;
}

MappingResult JsonParser::mapValue(const foundation::Value& value, std::string_view className,
                                   const PropertyMap& propertys, size_t depth) const {
    MappingResult result;
    // Only arrays and dictionaries count against the depth limit.
    if (isContainer(value) && refuses(depth)) return result;
    if (value.isArray()) {
        for (const auto& element : value.items())
            if (auto object = mapArrayElement(element, className, propertys, true, depth + 1))
                result.push_back({object, {}});
        return result;
    }
    auto object = registry_.make(className);
    if (!object) return result;
    // Scalars go to setValueForKey, while null members are skipped and leave the field as it was.
    if (const auto* names = entryOf(propertys, className)) {
        for (const auto& key : *names) {
            const foundation::Value& member = value[key];
            if (member.isArray()) {
                if (member.size() > 0) makeSubObject(propertys, key, member, *object, depth + 1);
            } else if (member.isDictionary()) {
                const std::string* classPath = singleOf(propertys, key);
                if (!classPath) continue;
                const auto parts = splitAtUnderscores(*classPath);
                if (parts.size() == 1) {
                    makeSubObject(propertys, key, member, *object, depth + 1);
                    continue;
                }
                // Every lookup starts again from the member's own object; the last one is kept.
                const foundation::Value* inner = &member;
                for (size_t i = 1; i < parts.size(); ++i) inner = &member[parts[i]];
                // For example, KMap's "mindmap" maps to "Children_root", so a Children is built
                // from member["root"] at depth + 2. It is pushed as a nested result ahead of the
                // KMap object rather than attached to it.
                result.push_back({nullptr, mapValue(*inner, parts.front(), propertys, depth + 2)});
            } else if (!member.isNull()) {
                object->setValueForKey(key, member);
            }
        }
    }
    result.push_back({std::move(object), {}});
    return result;
}

// Maps one element flat: only array members become sub-objects, and only when buildSubObjects is
// set. Every other non-null member, dictionaries included, goes to setValueForKey.
std::shared_ptr<ModelObject> JsonParser::mapArrayElement(const foundation::Value& element, std::string_view className,
                                                         const PropertyMap& propertys, bool buildSubObjects,
                                                         size_t depth) const {
    auto object = registry_.make(className);
    if (!object) return nullptr;
    if (const auto* names = entryOf(propertys, className)) {
        for (const auto& key : *names) {
            const foundation::Value& member = element[key];
            if (member.isArray() && buildSubObjects) makeSubObject(propertys, key, member, *object, depth + 1);
            else if (!member.isNull()) object->setValueForKey(key, member);
        }
    }
    return object;
}

void JsonParser::makeSubObject(const PropertyMap& propertys, std::string_view key, const foundation::Value& value,
                               ModelObject& parent) const {
    begin();
    makeSubObject(propertys, key, value, parent, 1);
}

// A dictionary becomes one object filled from all of its members, and an array becomes one object
// per dictionary element, filled only from the plan's names. Nested containers recurse under their
// own key: a Children's "text" dictionary builds a Text through setTextToChildren:, and that
// Text's "font" dictionary builds a Font attached with setFontToText:.
void JsonParser::makeSubObject(const PropertyMap& propertys, std::string_view key, const foundation::Value& value,
                               ModelObject& parent, size_t depth) const {
    if (refuses(depth)) return;
    const SubObjectPlan& plan = planOf(propertys, key);
    if (!plan.factory) return;

    const auto fill = [&](ModelObject& object, std::string_view name, const foundation::Value& member, size_t at) {
        if (isContainer(member)) makeSubObject(propertys, name, member, object, at);
        else object.setValueForKey(name, member);
    };

    if (value.isDictionary()) {
        auto object = (*plan.factory)();
        if (!object) return;
        for (const auto& [name, member] : value.members()) fill(*object, name, member, depth + 1);
        parent.performAdder(*plan.adder, std::move(object));
        return;
    }
    if (!value.isArray()) return;
    for (const auto& element : value.items()) {
        if (!element.isDictionary()) continue;   // a bare number or text is no node
        auto object = (*plan.factory)();
        // A factory that yields null ends the whole array, not only this element.
        if (!object) return;
        if (plan.names)
            for (const auto& name : *plan.names) fill(*object, name, element[name], depth + 2);
        parent.performAdder(*plan.adder, std::move(object));
    }
}

MappingResult JsonParser::toObject(const foundation::Value& value, std::string_view className,
                                   const PropertyMap& propertys) const {
    begin();
    if (value.isArray()) {
        MappingResult result = mapValue(value, className, propertys, 1);
        if (tooDeep_) return {};
        return result;
    }
    // A single object is mapped with buildSubObjects off, so its array members are handed to
    // setValueForKey instead of being built, and no depth check is reached.
    auto object = mapArrayElement(value, className, propertys, false, 1);
    if (!object) return {};
    return {{std::move(object), {}}};
}

}  // namespace knowledgemap
