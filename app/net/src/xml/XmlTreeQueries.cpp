// Reading names, texts and attributes of XmlTree records, and walking paths.
#include "net/xml/XmlTree.h"

#include <cstring>

#include "codec/Utf8Scan.h"

namespace net {
namespace {

// Records hold raw bytes of the document; a text that is not UTF-8 reads as nothing.
std::string_view textOf(const char* bytes) {
    // A null pointer also reads as an empty view, with no error; the view borrows the record's
    // bytes, so it is valid only while those bytes are.
    if (!bytes) return {};
    std::string_view view(bytes);
    if (!isWellFormedUtf8(view)) return {};
    return view;
}

// Always returns an empty view, so a query can set the error and return in one statement; a null
// error pointer means the caller wants no error.
std::string_view fail(Error* error, int code) {
    if (error) *error = XmlTree::errorWithCode(code);
    return {};
}

bool isNamed(const _XmlTreeElement* element, const char* name) {
    return std::strcmp(element->name, name) == 0;
}

// Walks the sibling chain starting at element itself, not at its next sibling; a null start gives
// null.
_XmlTreeElement* firstNamedFrom(_XmlTreeElement* element, const char* name) {
    for (; element; element = element->nextSiblingElement)
        if (isNamed(element, name)) return element;
    return nullptr;
}

// Follows components from index down the tree. A named component moves to the first child of that
// name only, while "*" fans out over every child when more components follow. After the last
// component, block runs on the element reached and on each later sibling with the same name, or on
// any sibling for "*". For example, {"a","b"} visits the first child a, then that child's first
// child b and every later sibling named b.
void iteratePath(const std::vector<std::string_view>& components, size_t index, _XmlTreeElement* element,
                 const std::function<void(_XmlTreeElement*)>& block) {
    for (size_t i = index; i < components.size(); ++i) {
        const std::string_view component = components[i];
        if (component == "*") {
            element = element->firstChildElement;
            if (element && i + 1 < components.size()) {
                for (_XmlTreeElement* child = element; child; child = child->nextSiblingElement)
                    iteratePath(components, i + 1, child, block);
                // Each child's branch finishes the rest of the path on its own, so this call has
                // nothing left to do.
                return;
            }
        } else {
            // A std::string copy is needed because a component view is not NUL-terminated and
            // strcmp reads up to the terminator.
            const std::string name(component);
            element = firstNamedFrom(element->firstChildElement, name.c_str());
        }
        // A missing child, or a "*" on an element with no children, ends this branch without
        // calling block.
        if (!element) return;
    }
    const std::string last(components.back());
    block(element);
    // Siblings are matched against the last component, so a path ending in "*" visits every child
    // from the first on.
    for (_XmlTreeElement* sibling = element->nextSiblingElement; sibling; sibling = sibling->nextSiblingElement)
        if (last == "*" || isNamed(sibling, last.c_str())) block(sibling);
}

// The first element named name among from and its following siblings; the errors of the
// child and sibling queries when an argument is missing or nothing matches.
_XmlTreeElement* findNamed(const char* name, const _XmlTreeElement* anchor, _XmlTreeElement* from, Error* error) {
    // A missing anchor takes precedence over a missing name; code 0 means both arguments are
    // present.
    const int code = !anchor ? XmlTree::kElementIsNil : !name ? XmlTree::kParamNameIsNil : 0;
    _XmlTreeElement* found = code == 0 ? firstNamedFrom(from, name) : nullptr;
    // The error is written only on failure, as kElementNotFound when the arguments were fine; on
    // success it is left as it was.
    if (!found) fail(error, code ? code : XmlTree::kElementNotFound);
    return found;
}

}  // namespace

// Any code not listed falls to the default text.
std::string XmlTree::errorTextForCode(int code) {
    switch (code) {
    case kDataNil: return "Data is nil";
    case kDecodeFailure: return "Decode failure";
    case kMemoryAllocFailure: return "Unable to allocate memory";
    case kFileNotFoundInBundle: return "File not found in bundle";
    case kElementIsNil: return "Element is nil";
    case kElementNameIsNil: return "Element name is nil";
    case kElementNotFound: return "Element not found";
    case kElementTextIsNil: return "Element text is nil";
    case kAttributeIsNil: return "Attribute is nil";
    case kAttributeNameIsNil: return "Attribute name is nil";
    case kAttributeNotFound: return "Attribute not found";
    case kParamNameIsNil: return "Parameter name is nil";
    default: return "No Error Description!";
    }
}

Error XmlTree::errorWithCode(int code) {
    return Error{kXmlTreeErrorDomain, code, errorTextForCode(code), {}, nullptr};
}

// An empty name is reported like a null one, but a name that fails the UTF-8 check comes back
// empty with no error.
std::string_view XmlTree::elementName(const _XmlTreeElement* element, Error* error) {
    if (!element) return fail(error, kElementIsNil);
    if (!element->name || !*element->name) return fail(error, kElementNameIsNil);
    return textOf(element->name);
}

std::string_view XmlTree::textForElement(const _XmlTreeElement* element, Error* error) {
    if (!element) return fail(error, kElementIsNil);
    if (!element->text || !*element->text) return fail(error, kElementTextIsNil);
    return textOf(element->text);
}

// Unlike elementName, an empty attribute name is not an error here; only a null one is.
std::string_view XmlTree::attributeName(const _XmlTreeAttribute* attribute, Error* error) {
    if (!attribute) return fail(error, kAttributeIsNil);
    if (!attribute->name) return fail(error, kAttributeNameIsNil);
    return textOf(attribute->name);
}

// A null value is not an error and reads as an empty view.
std::string_view XmlTree::attributeValue(const _XmlTreeAttribute* attribute, Error* error) {
    if (!attribute) return fail(error, kAttributeIsNil);
    return textOf(attribute->value);
}

// Returns the value of the first attribute whose name matches exactly. A match with a non-UTF-8
// value still yields an engaged but empty view, and the error is written only when nothing is
// returned.
std::optional<std::string_view> XmlTree::valueOfAttributeNamed(const char* name, const _XmlTreeElement* element,
                                                               Error* error) {
    const int code = !element ? kElementIsNil : !name ? kAttributeNameIsNil : 0;
    if (code == 0) {
        for (const _XmlTreeAttribute* a = element->attributeList; a; a = a->nextAttribute)
            if (std::strcmp(a->name, name) == 0) return textOf(a->value);
    }
    fail(error, code ? code : kAttributeNotFound);
    return std::nullopt;
}

// A null parent gives kElementIsNil before the name is checked.
_XmlTreeElement* XmlTree::childElementNamed(const char* name, const _XmlTreeElement* parent, Error* error) {
    return findNamed(name, parent, parent ? parent->firstChildElement : nullptr, error);
}

// Looks only at the siblings after element, never at element itself.
_XmlTreeElement* XmlTree::nextSiblingNamed(const char* name, const _XmlTreeElement* element, Error* error) {
    return findNamed(name, element, element ? element->nextSiblingElement : nullptr, error);
}

void XmlTree::iterateElementsForQuery(std::string_view query, _XmlTreeElement* element,
                                      const std::function<void(_XmlTreeElement*)>& block) {
    if (!element) return;
    std::vector<std::string_view> components;
    // Splits at every dot and keeps empty parts, so "a..b" gives "a", "", "b". When no dot is
    // left, substr with npos - start takes the rest, so components always holds at least one
    // entry.
    for (size_t start = 0;;) {
        const size_t dot = query.find('.', start);
        components.push_back(query.substr(start, dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    iteratePath(components, 0, element, block);
}

void XmlTree::iterateAttributesOfElement(
    const _XmlTreeElement* element,
    const std::function<void(_XmlTreeAttribute*, std::string_view name, std::string_view value)>& block) {
    // Each attribute is passed in list order, with its name and value already through the UTF-8
    // check.
    if (!element) return;
    for (_XmlTreeAttribute* a = element->attributeList; a; a = a->nextAttribute)
        block(a, textOf(a->name), textOf(a->value));
}

}  // namespace net
