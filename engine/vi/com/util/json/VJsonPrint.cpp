// Compact printer of the engine's JSON codec.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vi/com/util/json/VJson.h"
#include "vi/vos/VMem.h"

namespace _tavin_vi {

namespace {

// Growing output text; once an allocation fails every later write is ignored.
class Printer {
public:
    ~Printer() { CVMem::Deallocate(text_); }

    void Put(const char* bytes, size_t count) {
        if (!Reserve(count)) return;
        std::memcpy(text_ + length_, bytes, count);
        length_ += count;
    }
    void Put(char c) { Put(&c, 1); }
    void Put(const char* text) { Put(text, std::strlen(text)); }

    void Value(const VJson* node) {
        switch (node->type) {
            case VJson_False: return Put("false");
            case VJson_True: return Put("true");
            case VJson_NULL: return Put("null");
            case VJson_Number: return Number(node);
            case VJson_String: return String(node->valuestring);
            case VJson_Array: return Array(node);
            case VJson_Object: return Object(node);
            default: failed_ = true;
        }
    }

    // The finished text, handed over to the caller; null after a failure.
    char* Release() {
        if (failed_ || !Reserve(1)) return nullptr;
        text_[length_] = 0;
        char* text = text_;
        text_ = nullptr;
        return text;
    }

private:
    bool Reserve(size_t count) {
        if (failed_) return false;
        if (length_ + count + 1 <= capacity_) return true;
        size_t wanted = capacity_ ? capacity_ * 2 : 64;
        while (wanted < length_ + count + 1) wanted *= 2;
        if (wanted > UINT32_MAX) {
            failed_ = true;
            return false;
        }
        auto* grown = static_cast<char*>(CVMem::Reallocate(text_, uint32_t(wanted)));
        if (!grown) {
            failed_ = true;
            return false;
        }
        text_ = grown;
        capacity_ = wanted;
        return true;
    }

    // Whole numbers in the int range print as integers; any other finite number prints
    // with the fewest significant digits that read back to the very same double.
    void Number(const VJson* node) {
        const double value = node->valuedouble;
        char text[64];
        if (std::isnan(value)) return Put("null");
        if (std::isinf(value)) return Put(value > 0 ? "1e999" : "-1e999");
        if (value == double(node->valueint)) {
            std::snprintf(text, sizeof(text), "%d", node->valueint);
            return Put(text);
        }
        for (int digits = 15; digits <= 17; ++digits) {
            std::snprintf(text, sizeof(text), "%.*g", digits, value);
            if (std::strtod(text, nullptr) == value) break;
        }
        Put(text);
    }

    // Quotation marks, backslashes and control bytes are escaped; a lead byte 0x80-0xFF
    // goes out with its trail byte untouched. A lead byte without a trail cannot be
    // written back in this code page and is left out.
    void String(const char* text) {
        Put('"');
        for (const char* p = text ? text : ""; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c >= 0x80) {
                if (!p[1]) break;
                Put(p, 2);
                ++p;
            } else if (c == '"' || c == '\\') {
                Put('\\');
                Put(*p);
            } else if (c < 0x20) {
                Control(c);
            } else {
                Put(*p);
            }
        }
        Put('"');
    }

    void Control(unsigned char c) {
        static const char kShort[] = "\b\f\n\r\t";
        static const char kLetter[] = "bfnrt";
        if (const char* hit = std::strchr(kShort, c)) {
            const char escape[2] = {'\\', kLetter[hit - kShort]};
            return Put(escape, 2);
        }
        char escape[8];
        std::snprintf(escape, sizeof(escape), "\\u%04x", c);
        Put(escape, 6);
    }

    void Array(const VJson* node) {
        Put('[');
        for (const VJson* c = node->child; c; c = c->next) {
            if (c != node->child) Put(',');
            Value(c);
        }
        Put(']');
    }

    void Object(const VJson* node) {
        Put('{');
        for (const VJson* c = node->child; c; c = c->next) {
            if (c != node->child) Put(',');
            String(c->string);
            Put(':');
            Value(c);
        }
        Put('}');
    }

    char* text_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
    bool failed_ = false;
};

}  // namespace

char* VJson_Print(VJson* node) {
    if (!node) return nullptr;
    Printer printer;
    printer.Value(node);
    return printer.Release();
}

}  // namespace _tavin_vi
