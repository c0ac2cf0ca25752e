// The one-pass decoder of XmlTree and its record allocation. Every search is bounded by the end of
// the document copy; the copy is NUL-terminated so a text or name always ends inside it.
#include "net/xml/XmlTree.h"

#include <array>
#include <cstring>

#include "codec/Utf8Scan.h"
#include "net/xml/XmlTreeData.h"

namespace net {
namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";

// The C library's white space in the "C" locale, without a call per byte.
constexpr std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] = true;
    return table;
}();

bool isSpace(char c) { return kSpace[static_cast<unsigned char>(c)]; }

bool startsWith(const char* p, const char* end, std::string_view prefix) {
    return static_cast<size_t>(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

char* findByte(char* from, char* end, char c) {
    return static_cast<char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

char* findText(char* from, char* end, std::string_view needle) {
    return static_cast<char*>(memmem(from, static_cast<size_t>(end - from), needle.data(), needle.size()));
}

// The first byte equal to a or b in [from, end), eight bytes at a time; null when there is none.
char* findEither(char* from, char* end, char a, char b) {
    char* p = from;
    for (; end - p >= 8; p += 8) {
        const uint64_t word = loadWord(p);
        const uint64_t hits = bytesEqualTo(word, static_cast<uint8_t>(a)) | bytesEqualTo(word, static_cast<uint8_t>(b));
        if (hits) return p + __builtin_ctzll(hits) / 8;   // little-endian: lowest bit is first byte
    }
    for (; p < end; ++p)
        if (*p == a || *p == b) return p;
    return nullptr;
}

char* findTagDelimiter(char* from, char* end) { return findEither(from, end, '<', '>'); }

// The end of a tag that opened before from: the next "<" or ">", passing over CDATA sections.
// Null when the tag never ends.
char* findTagEnd(char* from, char* end) {
    char* p = findTagDelimiter(from, end);
    while (p && startsWith(p, end, kCdataOpen)) {
        char* close = findText(p + kCdataOpen.size(), end, kCdataClose);
        if (!close) return nullptr;
        p = findTagDelimiter(close + kCdataClose.size(), end);
    }
    return p;
}

// The next "<" that does not open a CDATA section, or end when the text runs to the end.
char* findTextEnd(char* from, char* end) {
    char* p = findByte(from, end, '<');
    while (p && startsWith(p, end, kCdataOpen)) {
        char* close = findText(p + kCdataOpen.size(), end, kCdataClose);
        if (!close) return end;
        p = findByte(close + kCdataClose.size(), end, '<');
    }
    return p ? p : end;
}

void trimText(_XmlTreeElement* element) {
    if (!element->text) return;
    char* text = element->text;
    while (isSpace(*text)) ++text;
    element->text = text;
    char* last = text + std::strlen(text);
    while (last > text && isSpace(last[-1])) *--last = '\0';
}

// Removes every CDATA marker from a NUL-terminated attribute value, closing up the rest.
void removeCdataMarkers(char* value) {
    char* out = value;
    for (const char* in = value; *in;) {
        if (std::strncmp(in, kCdataOpen.data(), kCdataOpen.size()) == 0) {
            in += kCdataOpen.size();
        } else if (std::strncmp(in, kCdataClose.data(), kCdataClose.size()) == 0) {
            in += kCdataClose.size();
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

void linkChild(_XmlTreeElement* parent, _XmlTreeElement* child) {
    child->parentElement = parent;
    if (!parent->firstChildElement) {
        parent->firstChildElement = child;
    } else {
        parent->lastChildElement->nextSiblingElement = child;
        child->previousSiblingElement = parent->lastChildElement;
    }
    parent->lastChildElement = child;
}

// Records come from chunks of kRecordsPerChunk that never move; each is cleared when handed out
// rather than the whole chunk up front, since small documents use a few records of their chunk.
template <class Record>
Record* nextAvailableRecord(std::vector<std::unique_ptr<Record[]>>& chunks, size_t& used) {
    if (chunks.empty() || used >= XmlTree::kRecordsPerChunk) {
        chunks.push_back(std::make_unique_for_overwrite<Record[]>(XmlTree::kRecordsPerChunk));
        used = 0;
    }
    Record* record = &chunks.back()[used++];
    *record = Record{};
    return record;
}

}  // namespace

Result<std::unique_ptr<XmlTree>> XmlTree::newXmlTreeWithXMLString(std::string_view text) {
    return newXmlTreeWithXMLData(bytesOf(text));
}

Result<std::unique_ptr<XmlTree>> XmlTree::newXmlTreeWithXMLData(ByteView data) {
    auto tree = std::make_unique<XmlTree>();
    Error error;
    if (tree->decodeData(data, &error) != 0) return error;
    return tree;
}

Result<std::unique_ptr<XmlTree>> XmlTree::newXmlTreeWithXMLFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Error error = errorWithCode(kFileNotFoundInBundle);
        error.filePath = path.string();
        return error;
    }
    auto data = dataWithUncompressedContentsOfFile(path);
    return newXmlTreeWithXMLData(data ? ByteView(*data) : ByteView());
}

int XmlTree::decodeData(ByteView data, Error* error) {
    rootXMLElement_ = nullptr;
    elementChunks_.clear();
    attributeChunks_.clear();
    bytesLength_ = data.size();
    bytes_ = std::make_unique_for_overwrite<char[]>(data.size() + 1);
    bytes_[data.size()] = '\0';
    int code = 0;
    if (data.empty()) {
        code = kDataNil;
    } else {
        std::memcpy(bytes_.get(), data.data(), data.size());
        decodeBytes();
        if (!rootXMLElement_) code = kDecodeFailure;
    }
    if (error) *error = code != 0 ? errorWithCode(code) : Error{};
    return code;
}

_XmlTreeElement* XmlTree::nextAvailableElement() {
    _XmlTreeElement* record = nextAvailableRecord(elementChunks_, currentElement_);
    if (!rootXMLElement_) rootXMLElement_ = record;
    return record;
}

_XmlTreeAttribute* XmlTree::nextAvailableAttribute() {
    return nextAvailableRecord(attributeChunks_, currentAttribute_);
}

void XmlTree::decodeBytes() {
    char* const end = bytes_.get() + bytesLength_;
    _XmlTreeElement* parent = nullptr;
    char* cursor = bytes_.get();
    for (;;) {
        char* elementStart = findByte(cursor, end, '<');
        if (!elementStart) return;

        if (startsWith(elementStart, end, kCommentOpen)) {
            char* close = findText(elementStart + kCommentOpen.size(), end, kCommentClose);
            if (!close) return;
            cursor = close + kCommentClose.size();
            continue;
        }

        if (startsWith(elementStart, end, kCdataOpen)) {
            // Shift the section's content over its opening marker and the text after it over the
            // closing marker; blank the 12 freed bytes, which the closing tag's trim removes.
            char* close = findText(elementStart + kCdataOpen.size(), end, kCdataClose);
            if (!close) return;
            char* textEnd = findTextEnd(close + kCdataClose.size(), end);
            std::memmove(elementStart, elementStart + kCdataOpen.size(),
                         static_cast<size_t>(close - elementStart) - kCdataOpen.size());
            std::memmove(close - kCdataOpen.size(), close + kCdataClose.size(),
                         static_cast<size_t>(textEnd - close) - kCdataClose.size());
            std::memset(textEnd - 12, ' ', 12);
            cursor = close - kCdataOpen.size();
            continue;
        }

        char* elementEnd = findTagEnd(elementStart + 1, end);
        if (!elementEnd) return;
        *elementEnd = '\0';
        *elementStart = '\0';   // ends the text of the element before
        char* name = elementStart + 1;
        cursor = elementEnd + 1;

        if (*name == '!' || *name == '?') continue;

        if (*name == '/') {
            if (!parent) continue;
            trimText(parent);
            parent = parent->parentElement;
            if (parent && parent->firstChildElement) parent->text = nullptr;   // mixed content keeps no text
            continue;
        }

        const bool selfClosing = elementEnd[-1] == '/';
        _XmlTreeElement* element = nextAvailableElement();
        element->name = name;
        if (parent) linkChild(parent, element);

        for (char* p = name; p < elementEnd; ++p) {
            if (*p == ' ' || *p == '/' || *p == '\n') {
                *p = '\0';
                scanAttributes(element, p + 1, elementEnd);
                break;
            }
        }

        if (!selfClosing) {
            if (*cursor != '>') element->text = cursor;
            parent = element;
        }
    }
}

void XmlTree::scanAttributes(_XmlTreeElement* element, char* from, char* end) {
    enum class State { NameStart, NameEnd, ValueStart, ValueEnd, CdataEnd };
    State state = State::NameStart;
    char* name = nullptr;
    char* value = nullptr;
    char quote = '"';
    bool valueHasCdata = false;
    _XmlTreeAttribute* last = nullptr;
    for (char* p = from; p < end;) {
        switch (state) {
        case State::NameStart:
            while (p < end && isSpace(*p)) ++p;
            if (p == end) return;
            name = p++;
            state = State::NameEnd;
            break;
        case State::NameEnd:
            while (p < end && !isSpace(*p) && *p != '=') ++p;
            if (p == end) return;
            *p++ = '\0';
            state = State::ValueStart;
            break;
        case State::ValueStart: {
            char* open = findEither(p, end, '"', '\'');
            if (!open) return;
            quote = *open;
            value = open + 1;
            state = State::ValueEnd;
            p = open + 1;
            break;
        }
        case State::ValueEnd: {
            char* stop = findEither(p, end, quote, '<');
            if (!stop) return;
            p = stop + 1;
            if (*stop == '<') {
                if (startsWith(stop, end, kCdataOpen)) {
                    state = State::CdataEnd;
                    valueHasCdata = true;
                }
                break;
            }
            *stop = '\0';
            if (valueHasCdata) removeCdataMarkers(value);
            valueHasCdata = false;
            _XmlTreeAttribute* attribute = nextAvailableAttribute();
            attribute->name = name;
            attribute->value = value;
            if (last) last->nextAttribute = attribute;
            else element->attributeList = attribute;
            last = attribute;
            state = State::NameStart;
            break;
        }
        case State::CdataEnd: {
            char* close = findText(p, end, kCdataClose);
            if (!close) return;
            state = State::ValueEnd;
            p = close + 1;
            break;
        }
        }
    }
}

}  // namespace net
