// XmlTree reads an XML document in one pass into a tree of element and attribute records whose
// names, texts and values point into the tree's own modified copy of the document. It is fast and
// tolerant rather than validating: no well-formedness checks, no entity or character references
// decoded, comments, declarations and processing instructions ignored. Malformed input gives
// whatever tree the scan builds; every scan stays inside the copy.
//
// Records live as long as their XmlTree and never move. One thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/Error.h"
#include "net/codec/Bytes.h"

namespace net {

// Plain records, cleared (every field null) when XmlTree hands them out.
struct _XmlTreeAttribute {
    char* name;
    char* value;
    _XmlTreeAttribute* nextAttribute;
};

struct _XmlTreeElement {
    char* name;
    char* text;   // null when the element has none
    _XmlTreeAttribute* attributeList;
    _XmlTreeElement* parentElement;
    _XmlTreeElement* firstChildElement;
    _XmlTreeElement* lastChildElement;
    _XmlTreeElement* nextSiblingElement;
    _XmlTreeElement* previousSiblingElement;
};

// The tokenizer's error domain.
inline constexpr char kXmlTreeErrorDomain[] = "com.miravel.xmltree";


class XmlTree {
public:
    // Error codes of the tokenizer's domain.
    enum ErrorCode {
        kDataNil = 1,
        kDecodeFailure = 2,
        kMemoryAllocFailure = 3,
        kFileNotFoundInBundle = 4,
        kElementIsNil = 5,
        kElementNameIsNil = 6,
        kElementNotFound = 7,
        kElementTextIsNil = 8,
        kAttributeIsNil = 9,
        kAttributeNameIsNil = 10,
        kAttributeNotFound = 11,
        kParamNameIsNil = 12,
    };

    static constexpr size_t kRecordsPerChunk = 100;

    // Each factory gives the decoded document or the error: 1 for empty input, 2 when the input
    // holds no element, 4 for a missing file.
    static Result<std::unique_ptr<XmlTree>> newXmlTreeWithXMLString(std::string_view text);
    static Result<std::unique_ptr<XmlTree>> newXmlTreeWithXMLData(ByteView data);
    // Reads the file; a name ending in ".gz" is inflated first.
    static Result<std::unique_ptr<XmlTree>> newXmlTreeWithXMLFile(const std::filesystem::path& path);

    XmlTree() = default;
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    // Copies and decodes the bytes, replacing any earlier document. Returns 0 on success or the
    // error code; error (when given) receives the outcome.
    int decodeData(ByteView data, Error* error = nullptr);

    // The first element of the document, or null.
    _XmlTreeElement* rootXMLElement() const { return rootXMLElement_; }
    size_t elementChunkCount() const { return elementChunks_.size(); }
    size_t attributeChunkCount() const { return attributeChunks_.size(); }

    static std::string errorTextForCode(int code);
    static Error errorWithCode(int code);

    // Queries. A missing argument or no match gives the empty text or null, and, when error is
    // given, the error of that case. Names compare byte for byte. Texts that are not valid UTF-8
    // read as empty. Returned texts are views into the document: valid while the XmlTree lives.
    static std::string_view elementName(const _XmlTreeElement* element, Error* error = nullptr);
    static std::string_view textForElement(const _XmlTreeElement* element, Error* error = nullptr);
    static std::string_view attributeName(const _XmlTreeAttribute* attribute, Error* error = nullptr);
    static std::string_view attributeValue(const _XmlTreeAttribute* attribute, Error* error = nullptr);
    // Empty optional when the element has no attribute of that name.
    static std::optional<std::string_view> valueOfAttributeNamed(const char* name, const _XmlTreeElement* element,
                                                                 Error* error = nullptr);
    static _XmlTreeElement* childElementNamed(const char* name, const _XmlTreeElement* parent, Error* error = nullptr);
    static _XmlTreeElement* nextSiblingNamed(const char* name, const _XmlTreeElement* element, Error* error = nullptr);

    // Walks a dotted path ("chapter.page", "*" for any child) from the element and calls the
    // block for the element reached and each following sibling of the last component's name.
    static void iterateElementsForQuery(std::string_view query, _XmlTreeElement* element,
                                        const std::function<void(_XmlTreeElement*)>& block);
    static void iterateAttributesOfElement(
        const _XmlTreeElement* element,
        const std::function<void(_XmlTreeAttribute*, std::string_view name, std::string_view value)>& block);

private:
    void decodeBytes();
    void scanAttributes(_XmlTreeElement* element, char* from, char* end);
    _XmlTreeElement* nextAvailableElement();
    _XmlTreeAttribute* nextAvailableAttribute();

    std::unique_ptr<char[]> bytes_;   // the document copy, NUL-terminated
    size_t bytesLength_ = 0;
    _XmlTreeElement* rootXMLElement_ = nullptr;
    std::vector<std::unique_ptr<_XmlTreeElement[]>> elementChunks_;
    std::vector<std::unique_ptr<_XmlTreeAttribute[]>> attributeChunks_;
    size_t currentElement_ = 0;     // records handed out from the newest element chunk
    size_t currentAttribute_ = 0;
};

}  // namespace net
