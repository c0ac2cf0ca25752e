// Code-page converter: UTF-16 to and from UTF-8 and the double-byte code page 936
// (code page 0), plus URL encoding.
#pragma once

#include <cstdint>

namespace _tavin_vi {

class CVString;

// One loaded code-page table: sorted ranges of consecutive codes and their values.
struct VCodeRange {
    uint16_t first;
    uint16_t count;
    uint16_t* values;
};
struct VCodeTable {
    uint16_t magic = 0;
    uint16_t version = 0;
    uint16_t rangeCount = 0;
    uint16_t reserved = 0;
    VCodeRange* ranges = nullptr;
};

// All static. The tables are loaded once at start (Init, from V_GlobalInit) and read
// concurrently afterwards. Conversions never fail: what cannot be converted is dropped
// (code page 0) or becomes U+FFFD (UTF-8). No converter reads past the given count, nor
// past a terminator, except that UTF-8 decoding may read ahead of one inside the count.
class CVCMMap {
public:
    static int Init();
    static void UnInit();

    // Code page 0 is 936; any other value means UTF-8. A null out measures only.
    // UTF-8 output counts one byte for a terminator it does not write.
    static int WideCharToMultiByte(unsigned codePage, const unsigned short* units, int unitCount, char* out);
    static int MultiByteToWideChar(unsigned codePage, const char* bytes, int byteCount, unsigned short* out);

    static CVString UrlEncode(const CVString& text);
    static CVString Utf8ToUnicode(const char* bytes, int byteCount);
    // Bytes written including the terminator; the size needed when out is null or
    // outSize < 1; 0 when the text is empty (or starts with a terminator unit) or does
    // not fit.
    static int UnicodeToUtf8(const CVString& text, char* out, int outSize);
    // A counted byte array (free with VDelete) holding code page 0 text and a terminator.
    static char* Utf8ToAnsi(const char* bytes, int byteCount, int* outLength);
    // Zero-terminated code page 0 text of a string (free with CVMem::Deallocate); null when
    // memory runs out.
    static char* UnicodeToAnsi(const CVString& text);

    // Table lookup: the value, or -1 when the code lies in no range.
    static int Lookup(const VCodeTable& table, unsigned code);
    // Index of the range holding code, or -1 (also when the table has fewer than two).
    static int FindRange(const VCodeTable& table, unsigned code);
    static const VCodeTable& PageToUnicode();
    static const VCodeTable& UnicodeToPage();
};

// UTF-8 bytes as zero-terminated code page 0 text (Utf8ToAnsi), freed with the holder: the
// form the engine's JSON reader takes. Get() is null for no bytes or when memory ran out.
class CVAnsiText {
public:
    CVAnsiText(const void* utf8, int byteCount);
    ~CVAnsiText();
    CVAnsiText(const CVAnsiText&) = delete;
    CVAnsiText& operator=(const CVAnsiText&) = delete;
    const char* Get() const { return text_; }

private:
    char* text_ = nullptr;
};

}  // namespace _tavin_vi
