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

std::vector<std::string_view> splitAtUnderscores(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t at; (at = text.find('_', start)) != std::string_view::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

bool isContainer(const foundation::Value& v) { return v.isArray() || v.isDictionary(); }

// Walks the value with a stack of its own, so a hostile nesting cannot exhaust the call stack.
bool nestsDeeperThan(const foundation::Value& root, size_t limit) {
    if (!isContainer(root)) return false;
    std::vector<std::pair<const foundation::Value*, size_t>> pending{{&root, 1}};
    const auto visit = [&](const foundation::Value& item, size_t depth) {
        if (isContainer(item)) pending.push_back({&item, depth});
    };
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (depth > limit) return true;
        if (value->isArray())
            for (const auto& item : value->items()) visit(item, depth + 1);
        else
            for (const auto& member : value->members()) visit(member.second, depth + 1);
    }
    return false;
}

}  // namespace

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

MappingResult JsonParser::toObjecta(const foundation::Value& value, std::string_view className,
                                    const PropertyMap& propertys) const {
    if (nestsDeeperThan(value, kMaxDepth)) return mapValue(foundation::Value(), className, propertys);
    return mapValue(value, className, propertys);
}

MappingResult JsonParser::mapValue(const foundation::Value& value, std::string_view className,
                                   const PropertyMap& propertys) const {
    MappingResult result;
    if (value.isArray()) {
        for (const auto& element : value.items())
            if (auto object = mapArrayElement(element, className, propertys, true)) result.push_back({object, {}});
        return result;
    }
    auto object = registry_.make(className);
    if (!object) return result;
    if (const auto* names = entryOf(propertys, className)) {
        for (const auto& key : *names) {
            const foundation::Value& member = value[key];
            if (member.isArray()) {
                if (member.size() > 0) makeSubObject(propertys, key, member, *object);
            } else if (member.isDictionary()) {
                const std::string* classPath = singleOf(propertys, key);
                if (!classPath) continue;
                const auto parts = splitAtUnderscores(*classPath);
                if (parts.size() == 1) {
                    makeSubObject(propertys, key, member, *object);
                    continue;
                }
                // Every lookup starts again from the member's own object; the last one is kept.
                const foundation::Value* inner = &member;
                for (size_t i = 1; i < parts.size(); ++i) inner = &member[parts[i]];
                result.push_back({nullptr, mapValue(*inner, parts.front(), propertys)});
            } else if (!member.isNull()) {
                object->setValueForKey(key, member);
            }
        }
    }
    result.push_back({std::move(object), {}});
    return result;
}

std::shared_ptr<ModelObject> JsonParser::mapArrayElement(const foundation::Value& element, std::string_view className,
                                                         const PropertyMap& propertys, bool buildSubObjects) const {
    auto object = registry_.make(className);
    if (!object) return nullptr;
    if (const auto* names = entryOf(propertys, className)) {
        for (const auto& key : *names) {
            const foundation::Value& member = element[key];
            if (member.isArray() && buildSubObjects) makeSubObject(propertys, key, member, *object);
            else if (!member.isNull()) object->setValueForKey(key, member);
        }
    }
    return object;
}

void JsonParser::makeSubObject(const PropertyMap& propertys, std::string_view key, const foundation::Value& value,
                               ModelObject& parent) const {
    const std::string* className = singleOf(propertys, key);
    if (!className) return;
    const std::string* adder = singleOf(propertys, std::string(key) + "_method");
    if (!adder) return;

    const auto fill = [&](ModelObject& object, std::string_view name, const foundation::Value& member) {
        if (isContainer(member)) makeSubObject(propertys, name, member, object);
        else object.setValueForKey(name, member);
    };

    if (value.isDictionary()) {
        auto object = registry_.make(*className);
        if (!object) return;
        for (const auto& [name, member] : value.members()) fill(*object, name, member);
        parent.performAdder(*adder, object);
        return;
    }
    if (!value.isArray()) return;
    const auto* names = entryOf(propertys, *className);
    for (const auto& element : value.items()) {
        if (!element.isDictionary()) continue;   // a bare number or text is no node
        auto object = registry_.make(*className);
        if (!object) return;
        if (names)
            for (const auto& name : *names) fill(*object, name, element[name]);
        parent.performAdder(*adder, object);
    }
}

MappingResult JsonParser::toObject(const foundation::Value& value, std::string_view className,
                                   const PropertyMap& propertys) const {
    if (nestsDeeperThan(value, kMaxDepth)) return {};
    if (value.isArray()) return mapValue(value, className, propertys);
    auto object = mapArrayElement(value, className, propertys, false);
    if (!object) return {};
    return {{std::move(object), {}}};
}

}  // namespace knowledgemap
