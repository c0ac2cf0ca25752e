/*
 * Defines the mind-map model classes KMap, Children, Text and Font, and the registry the JSON
 * mapper builds them from. Scalars arrive by key through setValueForKey, which accepts only the
 * matching kind of value and treats null as a reset. Sub-objects arrive through performAdder,
 * which checks the selector and the argument's exact class before attaching. Attaching a Text to a
 * Children also measures its caption, giving the hight and width that the layout totals start
 * from.
 */
#include "knowledgemap/model/Models.h"

#include <foundation/BlockPool.h>

#include <type_traits>
#include <typeinfo>

#include "knowledgemap/layout/TextBox.h"

namespace knowledgemap {

namespace {

// A text property takes texts; null clears it; other kinds are ignored.
void setText(std::string& field, const foundation::Value& value) {
    if (value.isString()) field = value.string();
    else if (value.isNull()) field.clear();
}

// Numbers are stored as integerValue returns them, null resets the field to 0, and other kinds
// leave it unchanged.
void setInteger(int64_t& field, const foundation::Value& value) {
    if (value.isNumber()) field = value.integerValue();
    else if (value.isNull()) field = 0;
}

// caption() returns this when a node has no Text, so callers always get a reference to a live
// string.
const std::string kNoText;

// The argument as an object of the class T, or null when it is of another class. The models are
// final, so comparing the exact type is enough (and much cheaper than a cast through the hierarchy).
template <class T>
std::shared_ptr<T> exactly(std::shared_ptr<ModelObject>&& argument) {
    static_assert(std::is_final_v<T>);
    if (!argument) return nullptr;
    // Read through a reference: typeid of a call's result would make compilers warn that it runs.
    const ModelObject& object = *argument;
    if (typeid(object) != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(std::move(argument));
}

}  // namespace

// size keeps the JSON number as a Value; anything else, null included, stores an empty Value.
void Font::setValueForKey(std::string_view key, const foundation::Value& value) {
    if (key == "style") setText(style, value);
    else if (key == "weight") setText(weight, value);
    else if (key == "decoration") setText(decoration, value);
    else if (key == "size") size = value.isNumber() ? value : foundation::Value();
    else if (key == "color") setText(color, value);
}

void Text::setFontToText(std::shared_ptr<Font> newFont) { font = std::move(newFont); }

// font is only cleared here; a Font object is attached through performAdder.
void Text::setValueForKey(std::string_view key, const foundation::Value& value) {
    if (key == "caption") setText(caption, value);
    else if (key == "font" && value.isNull()) font.reset();
}

// Other selectors, and arguments of another class, are ignored.
void Text::performAdder(std::string_view selector, std::shared_ptr<ModelObject> argument) {
    if (selector != "setFontToText:") return;
    if (auto f = exactly<Font>(std::move(argument))) setFontToText(std::move(f));
}

void Children::setChildrenToArray(std::shared_ptr<Children> child) {
    if (!child) return;
    // A topic with children mostly has several: start with room for a few.
    if (children.empty()) children.reserve(8);
    children.push_back(std::move(child));
}

// Measures the caption in bold 18 inside kNodeLabelBox: a label of 120.6 by 21.5 gives width 130
// and hight 21. The 10 points added match the padding placeBox gives the label.
void Children::setTextToChildren(std::shared_ptr<Text> newText) {
    text = std::move(newText);
    const ui::Size size = measureInBox(caption(), ui::Font::boldSystemFont(18), kNodeLabelBox);
    hight = static_cast<int64_t>(size.height);
    width = static_cast<int64_t>(size.width + 10);
}

const std::string& Children::caption() const { return text ? text->caption : kNoText; }

// Layout fields can also be set by key. text and children are only cleared here; they are filled
// through performAdder.
void Children::setValueForKey(std::string_view key, const foundation::Value& value) {
    if (key == "id") setText(id, value);
    else if (key == "branchColor") setText(branchColor, value);
    else if (key == "text" && value.isNull()) text.reset();
    else if (key == "children" && value.isNull()) children.clear();
    else if (key == "hight") setInteger(hight, value);
    else if (key == "width") setInteger(width, value);
    else if (key == "totalHight") setInteger(totalHight, value);
    else if (key == "totalWidth") setInteger(totalWidth, value);
    else if (key == "totalSubNum") setInteger(totalSubNum, value);
    else if (key == "subNum") setInteger(subNum, value);
    else if (key == "levelNum") setInteger(levelNum, value);
    else if (key == "lastNodeNum") setInteger(lastNodeNum, value);
}

void Children::performAdder(std::string_view selector, std::shared_ptr<ModelObject> argument) {
    if (selector == "setChildrenToArray:") {
        if (auto child = exactly<Children>(std::move(argument))) setChildrenToArray(std::move(child));
    } else if (selector == "setTextToChildren:") {
        if (auto t = exactly<Text>(std::move(argument))) setTextToChildren(std::move(t));
    }
}

void KMap::setValueForKey(std::string_view key, const foundation::Value& value) {
    if (key == "mindmap") setText(mindmap, value);
    else if (key == "id") setText(id, value);
    else if (key == "title") setText(title, value);
}

// A name registered twice keeps the later factory.
void ModelRegistry::registerClass(std::string name, Factory factory) { factories_[std::move(name)] = std::move(factory); }

// Unknown names give null.
std::shared_ptr<ModelObject> ModelRegistry::make(std::string_view name) const {
    const Factory* factory = factoryOf(name);
    return factory ? (*factory)() : nullptr;
}

const ModelRegistry::Factory* ModelRegistry::factoryOf(std::string_view name) const {
    const auto found = factories_.find(name);
    return found == factories_.end() ? nullptr : &found->second;
}

// Built on first use with the four model classes, each allocated through makePooledShared.
const ModelRegistry& ModelRegistry::knowledgeMapModels() {
    static const ModelRegistry registry = [] {
        ModelRegistry r;
        r.registerClass("KMap", [] { return foundation::makePooledShared<KMap>(); });
        r.registerClass("Children", [] { return foundation::makePooledShared<Children>(); });
        r.registerClass("Text", [] { return foundation::makePooledShared<Text>(); });
        r.registerClass("Font", [] { return foundation::makePooledShared<Font>(); });
        return r;
    }();
    return registry;
}

}  // namespace knowledgemap
