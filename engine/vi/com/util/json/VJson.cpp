// Parsing, node creation and lookup of the engine's JSON codec.
#include "vi/com/util/json/VJson.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_vi {

namespace {

// Every field starts zeroed, so links, strings and valueint are null or zero until set; the
// linking helpers rely on a new node's next being null.
VJson* NewNode(unsigned int type) {
    auto* node = static_cast<VJson*>(CVMem::Allocate(sizeof(VJson), V_FILE_LINE));
    if (!node) return nullptr;
    std::memset(node, 0, sizeof(VJson));
    node->type = type;
    return node;
}

// The bytes 0x01-0x20 and 0x80-0xFF separate tokens; the terminator stops the skip.
const char* SkipSpace(const char* p) {
    while (*p && static_cast<signed char>(*p) < 33) ++p;
    return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int SaturatingInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int>(value);
}

void SetNumber(VJson* node, double value) {
    node->type = VJson_Number;
    node->valuedouble = value;
    node->valueint = SaturatingInt(value);
}

// The grammar is the engine's own (one leading zero skipped, a '.' needs a digit after it,
// an exponent may have no digits); the accepted parts are rewritten in standard form and
// converted by strtod so that every printed number reads back to the same double.
const char* ParseNumber(VJson* node, const char* p) {
    const char* const start = p;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (*p == '0') ++p;
    const char* intDigits = p;
    if (*p >= '1' && *p <= '9')
        while (IsDigit(*p)) ++p;
    // Counts the digits after any skipped leading zero, so "0" and "-0" give intCount 0 and take
    // the fast path as zero.
    const size_t intCount = size_t(p - intDigits);
    const char* fracDigits = p;
    size_t fracCount = 0;
    if (*p == '.' && IsDigit(p[1])) {
        fracDigits = ++p;
        while (IsDigit(*p)) ++p;
        fracCount = size_t(p - fracDigits);
    }
    char expSign = '+';
    const char* expDigits = p;
    size_t expCount = 0;
    // An 'e' with no digits after it is consumed here but not rewritten below, so "1.5e" reads as
    // 1.5.
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') expSign = *p++;
        expDigits = p;
        while (IsDigit(*p)) ++p;
        expCount = size_t(p - expDigits);
    }

    // Whole numbers of up to 15 digits are exact in a double: no need for strtod.
    if (!fracCount && !expCount && intCount <= 15) {
        double value = 0;
        // For example "-123" gives 1, then 12, then 123, and is negated afterwards; a lone "-"
        // gives -0.0.
        for (size_t i = 0; i < intCount; ++i) value = value * 10 + (intDigits[i] - '0');
        SetNumber(node, negative ? -value : value);
        return p;
    }
    char small[128];
    // The rewrite can add a '0' for an empty integer part, an exponent sign and the terminator; 8
    // bytes of slack cover these.
    const size_t need = size_t(p - start) + 8;
    // Numbers shorter than the stack buffer need no allocation; an allocation failure fails the
    // whole parse.
    char* text = need <= sizeof(small) ? small : static_cast<char*>(CVMem::Allocate(uint32_t(need), V_FILE_LINE));
    if (!text) return nullptr;
    char* w = text;
    if (negative) *w++ = '-';
    if (intCount) {
        std::memcpy(w, intDigits, intCount);
        w += intCount;
    } else {
        *w++ = '0';
    }
    if (fracCount) {
        *w++ = '.';
        std::memcpy(w, fracDigits, fracCount);
        w += fracCount;
    }
    if (expCount) {
        *w++ = 'e';
        *w++ = expSign;
        std::memcpy(w, expDigits, expCount);
        w += expCount;
    }
    *w = 0;
    SetNumber(node, std::strtod(text, nullptr));
    // Only a heap buffer is freed; the stack buffer is left alone.
    if (text != small) CVMem::Deallocate(text);
    return p;
}

// Appends the code page 0 form of a \u escape's code point; false when the code page has
// no such character (the escape is then kept as text, so nothing is lost).
bool PutCodePoint(unsigned code, char*& w) {
    // ASCII code points are stored as one byte.
    if (code < 0x80) {
        *w++ = static_cast<char>(code);
        return true;
    }
    // The code comes from four hex digits, so it is at most 0xFFFF and fits the unit unchanged.
    const unsigned short unit = static_cast<unsigned short>(code);
    char bytes[4] = {};
    // The first call only measures the result; only a two-byte conversion is accepted.
    if (CVCMMap::WideCharToMultiByte(0, &unit, 1, nullptr) != 2) return false;
    CVCMMap::WideCharToMultiByte(0, &unit, 1, bytes);
    // A lead byte below 0x81 or a zero trail byte would not read back as one double-byte pair, so
    // such a result is refused.
    if (static_cast<unsigned char>(bytes[0]) < 0x81 || bytes[1] == 0) return false;
    *w++ = bytes[0];
    *w++ = bytes[1];
    return true;
}

// Reads the string starting at the opening quote into a new buffer. Null on error.
const char* ParseStringText(const char* p, char** out) {
    ++p;
    // First find the closing quote, so the copy below never runs past the text.
    const char* end = p;
    while (*end != '"') {
        if (*end == 0) return nullptr;
        // A lead byte carries its trail byte with it, so a trail byte that equals '"' or '\\' is
        // not read as a quote or an escape.
        if (static_cast<unsigned char>(*end) >= 0x80) {
            // A lead byte just before the terminator fails the parse.
            if (end[1] == 0) return nullptr;
            end += 2;
        } else if (*end == '\\' && end[1] == 'u') {
            for (int k = 2; k < 6; ++k)
                if (HexValue(end[k]) < 0) return nullptr;
            end += 6;
        } else if (*end == '\\' && end[1] && std::strchr("\"/\\bfnrt", end[1])) {
            end += 2;
        } else {
            ++end;
        }
    }
    // No escape makes the text longer, so the raw length bounds the copy.
    char* copy = static_cast<char*>(CVMem::Allocate(uint32_t(end - p + 1), V_FILE_LINE));
    if (!copy) return nullptr;
    char* w = copy;
    bool stopped = false;  // a \u0000 ends the stored text
    while (p < end) {
        char* const mark = w;
        if (static_cast<unsigned char>(*p) >= 0x80) {
            *w++ = p[0];
            *w++ = p[1];
            p += 2;
        } else if (*p == '\\' && p[1] == 'u') {
            unsigned code = 0;
            for (int k = 2; k < 6; ++k) code = code * 16 + unsigned(HexValue(p[k]));
            if (code == 0) stopped = true;
            else if (!PutCodePoint(code, w)) {
                // The escape is copied as its six original bytes, so the copy is no longer than
                // the input.
                std::memcpy(w, p, 6);
                w += 6;
            }
            p += 6;
        } else if (*p == '\\' && p[1] && std::strchr("\"/\\bfnrt", p[1])) {
            static const char kFrom[] = "\"/\\bfnrt";
            static const char kTo[] = "\"/\\\b\f\n\r\t";
            *w++ = kTo[std::strchr(kFrom, p[1]) - kFrom];
            p += 2;
        } else {
            *w++ = *p++;
        }
        if (stopped) w = mark;
    }
    *w = 0;
    *out = copy;
    // Parsing goes on just past the closing quote.
    return end + 1;
}

// Declared ahead because arrays and objects call back into it for each element.
const char* ParseValue(VJson* node, const char* p, int depth);

// Links `item` after `last` among the children of `parent` (as the first child
// when `last` is null).
void LinkChild(VJson* parent, VJson* last, VJson* item) {
    // The first child's prev is left null.
    if (last) {
        last->next = item;
        item->prev = last;
    } else {
        parent->child = item;
    }
}

// Walks to the last child on every call, so building a long list through it takes time quadratic
// in its length; the parsers keep `last` instead.
void AppendChild(VJson* parent, VJson* item) {
    VJson* last = parent->child;
    while (last && last->next) last = last->next;
    LinkChild(parent, last, item);
}

// A new null node after `last` among the children of `parent`; null when memory runs out.
VJson* NewChildAfter(VJson* parent, VJson* last) {
    VJson* item = NewNode(VJson_NULL);
    if (item) LinkChild(parent, last, item);
    return item;
}

const char* ParseArray(VJson* node, const char* p, int depth) {
    node->type = VJson_Array;
    p = SkipSpace(p + 1);
    if (*p == ']') return p + 1;
    VJson* last = nullptr;
    for (;;) {
        // The child is linked before it is parsed, so a failure anywhere below is freed by
        // VJson_Delete on the root.
        VJson* item = NewChildAfter(node, last);
        if (!item) return nullptr;
        last = item;
        p = ParseValue(item, SkipSpace(p), depth + 1);
        if (!p) return nullptr;
        p = SkipSpace(p);
        if (*p == ']') return p + 1;
        // After a comma another value must follow, so "[1,]" fails when ']' reaches ParseValue.
        if (*p != ',') return nullptr;
        ++p;
    }
}

const char* ParseObject(VJson* node, const char* p, int depth) {
    node->type = VJson_Object;
    p = SkipSpace(p + 1);
    if (*p == '}') return p + 1;
    VJson* last = nullptr;
    for (;;) {
        // Duplicate keys are all kept; VJson_GetObjectItem finds the first of them.
        VJson* item = NewChildAfter(node, last);
        if (!item) return nullptr;
        last = item;
        p = SkipSpace(p);
        // Keys must be quoted strings.
        if (*p != '"') return nullptr;
        p = ParseStringText(p, &item->string);
        if (!p) return nullptr;
        p = SkipSpace(p);
        if (*p != ':') return nullptr;
        p = ParseValue(item, SkipSpace(p + 1), depth + 1);
        if (!p) return nullptr;
        p = SkipSpace(p);
        if (*p == '}') return p + 1;
        if (*p != ',') return nullptr;
        ++p;
    }
}

const char* ParseValue(VJson* node, const char* p, int depth) {
    // Every array element or object member is parsed one level below its container, with the root
    // at 0, so recursion is bounded.
    if (depth > VJson_MaxDepth) return nullptr;
    switch (*p) {
        // Only the word itself is compared; what follows it is left to the caller.
        case 'n':
            if (std::strncmp(p, "null", 4)) return nullptr;
            node->type = VJson_NULL;
            return p + 4;
        case 'f':
            if (std::strncmp(p, "false", 5)) return nullptr;
            node->type = VJson_False;
            return p + 5;
        case 't':
            if (std::strncmp(p, "true", 4)) return nullptr;
            node->type = VJson_True;
            // valueint mirrors the true value as 1, as VJson_CreateTrue does.
            node->valueint = 1;
            return p + 4;
        case '"':
            node->type = VJson_String;
            return ParseStringText(p, &node->valuestring);
        case '[': return ParseArray(node, p, depth);
        case '{': return ParseObject(node, p, depth);
        // Anything else, including a leading '.' or '+', fails.
        default: return *p == '-' || IsDigit(*p) ? ParseNumber(node, p) : nullptr;
    }
}

char* CopyText(const char* text) {
    const size_t length = std::strlen(text);
    // length + 1 must fit the 32-bit allocation size.
    if (length >= UINT32_MAX) return nullptr;
    auto* copy = static_cast<char*>(CVMem::Allocate(uint32_t(length + 1), V_FILE_LINE));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

bool EqualsIgnoringCase(const char* a, const char* b) {
    // Only ASCII A-Z fold to lower case; every other byte is compared as it is.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) return false;
    // Equal only when both ended together, so a key that is a prefix of the name does not match.
    return *a == *b;
}

}  // namespace

VJson* VJson_Parse(const char* text) {
    if (!text) return nullptr;
    VJson* root = NewNode(VJson_NULL);
    if (!root) return nullptr;
    // Text after the first value is not checked, so "1 2" parses as the number 1.
    if (!ParseValue(root, SkipSpace(text), 0)) {
        VJson_Delete(root);
        return nullptr;
    }
    return root;
}

void VJson_Delete(VJson* node) {
    // Siblings are walked in a loop and only children recurse, so the recursion depth follows the
    // nesting, not the list length.
    while (node) {
        VJson* next = node->next;
        VJson_Delete(node->child);
        CVMem::Deallocate(node->valuestring);
        CVMem::Deallocate(node->string);
        CVMem::Deallocate(node);
        node = next;
    }
}

// Counts the children of any node, objects included; null gives 0.
int VJson_GetArraySize(VJson* node) {
    int count = 0;
    if (node)
        for (VJson* c = node->child; c; c = c->next) ++count;
    return count;
}

VJson* VJson_GetArrayItem(VJson* node, int index) {
    if (!node || index < 0) return nullptr;
    VJson* c = node->child;
    while (c && index-- > 0) c = c->next;
    return c;
}

VJson* VJson_GetObjectItem(VJson* object, const char* name) {
    if (!object || !name) return nullptr;
    for (VJson* c = object->child; c; c = c->next)
        if (c->string && EqualsIgnoringCase(c->string, name)) return c;
    return nullptr;
}

VJson* VJson_CreateFalse() { return NewNode(VJson_False); }

VJson* VJson_CreateTrue() {
    VJson* node = NewNode(VJson_True);
    if (node) node->valueint = 1;
    return node;
}

VJson* VJson_CreateArray() { return NewNode(VJson_Array); }
VJson* VJson_CreateObject() { return NewNode(VJson_Object); }

VJson* VJson_CreateNumber(double value) {
    VJson* node = NewNode(VJson_Number);
    if (node) SetNumber(node, value);
    return node;
}

VJson* VJson_CreateString(const char* text) {
    VJson* node = NewNode(VJson_String);
    if (!node) return nullptr;
    // A null text gives an empty string.
    node->valuestring = CopyText(text ? text : "");
    if (!node->valuestring) {
        // On a failed copy the node itself is freed, so nothing leaks.
        CVMem::Deallocate(node);
        return nullptr;
    }
    return node;
}

VJson* VJson_CreateDoubleArray(const double* values, int count) {
    VJson* array = VJson_CreateArray();
    // A null values or a count of zero or less gives an empty array, not null.
    for (int i = 0; array && values && i < count; ++i) {
        VJson* item = VJson_CreateNumber(values[i]);
        if (!item) {
            // Frees the array together with the numbers already added.
            VJson_Delete(array);
            return nullptr;
        }
        AppendChild(array, item);
    }
    return array;
}

VJson* VJson_CreateStringArray(const char** texts, int count) {
    VJson* array = VJson_CreateArray();
    for (int i = 0; array && texts && i < count; ++i) {
        VJson* item = VJson_CreateString(texts[i]);
        if (!item) {
            VJson_Delete(array);
            return nullptr;
        }
        AppendChild(array, item);
    }
    return array;
}

void VJson_AddItemToArray(VJson* array, VJson* item) {
    if (array && item) AppendChild(array, item);
}

void VJson_AddItemToObject(VJson* object, const char* name, VJson* item) {
    if (!object || !name || !item) return;
    char* key = CopyText(name);
    if (!key) return;
    // The key replaces any key the item already had. From here on the object owns the item; if the
    // key copy fails, the item is not added and stays with the caller.
    CVMem::Deallocate(item->string);
    item->string = key;
    AppendChild(object, item);
}

}  // namespace _tavin_vi
