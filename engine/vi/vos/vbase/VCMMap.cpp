/*
 * Converts UTF-16 text to and from UTF-8 and code page 936, and percent-encodes text for URLs. For
 * code page 936 it uses two range tables copied from compiled-in word arrays, plus a flat
 * lead/trail index built for decoding. Init must succeed before any code page 0 conversion can map
 * non-ASCII text. Init loads both tables and builds the index from the page-to-Unicode table, and
 * on any failure it frees everything through UnInit. Encoding walks the Unicode-to-page table
 * through a cursor that remembers the last range it hit, decoding reads the flat index, and UTF-8
 * work goes to the utf8 helpers. The string helpers measure with a null output first, then
 * allocate and convert again.
 */
#include "vi/vos/vbase/VCMMap.h"

#include <cstring>

#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCodePage936Tables.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vbase/VUtf8.h"

namespace _tavin_vi {
namespace {

// Source of gPageIndex: read only while the index is built and through PageToUnicode.
VCodeTable gPageToUnicode;
// Every two-byte code (lead 0x81-0xFE, trail 0x40-0xFE) indexed directly, 0xFFFF where
// the table has no value: decoding is the hot path of labels and JSON text.
constexpr unsigned kLeadCount = 0xFE - 0x81 + 1, kTrailCount = 0xFE - 0x40 + 1;
// Null until Init builds it. The entry for lead c and trail t sits at (c - 0x81) * kTrailCount +
// (t - 0x40), so lead 0x82 with trail 0x41 is entry 191 + 1 = 192.
uint16_t* gPageIndex = nullptr;
// Its values pack the lead byte in the low 8 bits and the trail byte in the high 8 bits.
VCodeTable gUnicodeToPage;

constexpr unsigned short kEuroSign = 0x20AC;

// Text runs tend to stay inside one range (one script), so encoding tries the range of
// the previous unit before the binary search.
class RangeCursor {
public:
    explicit RangeCursor(const VCodeTable& table) : table_(table) {}
    int Lookup(unsigned code) {
        // The unsigned subtraction wraps for codes below first, so one compare rejects both sides:
        // with first 0x4E00 and count 100, code 0x4DFF gives 0xFFFFFFFF, which is not below 100.
        if (last_ && code - last_->first < last_->count) return last_->values[code - last_->first];
        const int i = CVCMMap::FindRange(table_, code);
        // A miss leaves last_ on the previous range, so the next unit still tries it first.
        if (i < 0) return -1;
        last_ = &table_.ranges[i];
        return last_->values[code - last_->first];
    }

private:
    const VCodeTable& table_;
    // Points into table_.ranges, so the cursor lives only for one encode call.
    const VCodeRange* last_ = nullptr;
};

// Also used on partly loaded tables: ranges that were never filled keep the null values from
// loadTable's memset. Resetting to VCodeTable{} makes a second call free nothing.
void freeTable(VCodeTable& t) {
    if (t.ranges) {
        for (uint16_t i = 0; i < t.rangeCount; ++i) CVMem::Deallocate(t.ranges[i].values);
        CVMem::Deallocate(t.ranges);
    }
    t = VCodeTable{};
}

// Copies one compiled-in table into ranges with their own value arrays.
bool loadTable(const uint16_t* words, uint32_t wordCount, VCodeTable& t) {
    // The header is four words, and the range list needs two more words per range, so a count of 3
    // requires at least 10 words before any value.
    if (wordCount < 4) return false;
    const uint16_t count = words[2];
    if (wordCount < 4u + 2u * count) return false;
    t.magic = words[0];
    t.version = words[1];
    t.reserved = words[3];
    // At least one range is allocated, so a count of 0 still gets a non-null block.
    t.ranges = static_cast<VCodeRange*>(CVMem::Allocate(uint32_t(count ? count : 1) * sizeof(VCodeRange), V_FILE_LINE));
    if (!t.ranges) return false;
    std::memset(t.ranges, 0, sizeof(VCodeRange) * count);
    // rangeCount is set before the values are copied, so that after a failure freeTable releases
    // the arrays already made.
    t.rangeCount = count;
    uint32_t at = 4u + 2u * count;
    for (uint16_t i = 0; i < count; ++i) {
        VCodeRange& r = t.ranges[i];
        r.first = words[4 + 2 * i];
        r.count = words[5 + 2 * i];
        // at never passes wordCount, because each range may take only the words that remain.
        if (r.count > wordCount - at) return false;
        // At least one unit is allocated, so an empty range still owns an array.
        r.values = static_cast<uint16_t*>(CVMem::Allocate(uint32_t(r.count ? r.count : 1) * 2u, V_FILE_LINE));
        if (!r.values) return false;
        std::memcpy(r.values, words + at, r.count * 2u);
        at += r.count;
    }
    return true;
}

// A negative unitCount reads up to a zero unit. The result counts bytes only, with no terminator
// slot. ASCII takes one byte and other units take two; a unit with no table value or 0xFFFF is
// dropped.
int encodeCodePage0(const unsigned short* units, int unitCount, char* out) {
    RangeCursor table(gUnicodeToPage);
    int bytes = 0;
    for (int i = 0; unitCount < 0 || i < unitCount; ++i) {
        const unsigned u = units[i];
        if (u == 0) break;
        if (u < 0x80) {
            if (out) out[bytes] = char(u);
            ++bytes;
            continue;
        }
        const int v = table.Lookup(u);
        if (v < 0 || v == 0xFFFF) continue;
        // For example, v = 0x40B0 writes lead 0xB0, then trail 0x40.
        const unsigned lead = unsigned(v) & 0xFF, trail = unsigned(v) >> 8;
        if (trail == 0) continue;  // a single-byte value: code page 0 never writes it
        if (out) {
            out[bytes] = char(lead);
            out[bytes + 1] = char(trail);
        }
        bytes += 2;
    }
    return bytes;
}

// A negative byteCount reads up to the zero byte. Measuring counts one unit per lead byte even
// where output would drop the pair, so a measure can exceed the units written.
int decodeCodePage0(const char* bytes, int byteCount, unsigned short* out) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    const bool bounded = byteCount >= 0;
    int units = 0;
    for (int i = 0; (!bounded || i < byteCount) && b[i]; ++i) {
        const unsigned c = b[i];
        // A lone 0x80 decodes to the euro sign.
        if (c < 0x80 || c == 0x80) {
            if (out) out[units] = static_cast<unsigned short>(c < 0x80 ? c : kEuroSign);
            ++units;
            continue;
        }
        // 0xFF starts no pair and is skipped by itself.
        if (c == 0xFF) continue;
        if (!out) {  // measure: a lead and its trail count one unit
            ++units;
            if ((!bounded || i + 1 < byteCount) && b[i + 1]) ++i;
            continue;
        }
        // A lead byte with no trail inside the count (or before the terminator) is dropped.
        if ((bounded && i + 1 >= byteCount) || !b[i + 1]) break;
        const unsigned trail = b[++i];
        // The trail byte is consumed even when it is dropped: lead 0x81 with trail 0x39 yields no
        // unit, and decoding resumes after the 0x39.
        const unsigned v = gPageIndex && trail >= 0x40 && trail <= 0xFE
                               ? gPageIndex[(c - 0x81) * kTrailCount + (trail - 0x40)]
                               : 0xFFFF;
        if (v < 0xFFFF) out[units++] = static_cast<unsigned short>(v);
    }
    return units;
}

bool buildPageIndex() {
    gPageIndex = static_cast<uint16_t*>(CVMem::Allocate(kLeadCount * kTrailCount * 2u, V_FILE_LINE));
    if (!gPageIndex) return false;
    // Filling with 0xFF bytes sets every entry to 0xFFFF, meaning no value.
    std::memset(gPageIndex, 0xFF, kLeadCount * kTrailCount * 2u);
    for (uint16_t i = 0; i < gPageToUnicode.rangeCount; ++i) {
        const VCodeRange& r = gPageToUnicode.ranges[i];
        for (unsigned k = 0; k < r.count; ++k) {
            // For example, code 0x8140 splits into lead 0x81 and trail 0x40, which is entry 0.
            // Codes outside the lead and trail ranges are skipped.
            const unsigned code = r.first + k, lead = code >> 8, trail = code & 0xFF;
            if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) continue;
            gPageIndex[(lead - 0x81) * kTrailCount + (trail - 0x40)] = r.values[k];
        }
    }
    return true;
}

}  // namespace

int CVCMMap::Init() {
    // Freeing first lets Init run again without leaking the previous tables.
    UnInit();
    // The && order builds the index only after both tables have loaded.
    const bool ok = loadTable(kCp936PageToUnicode, kCp936PageToUnicodeWords, gPageToUnicode) &&
                    loadTable(kCp936UnicodeToPage, kCp936UnicodeToPageWords, gUnicodeToPage) &&
                    buildPageIndex();
    if (!ok) UnInit();
    return ok ? 1 : 0;
}

void CVCMMap::UnInit() {
    freeTable(gPageToUnicode);
    CVMem::Deallocate(gPageIndex);
    gPageIndex = nullptr;
    freeTable(gUnicodeToPage);
}

const VCodeTable& CVCMMap::PageToUnicode() { return gPageToUnicode; }
const VCodeTable& CVCMMap::UnicodeToPage() { return gUnicodeToPage; }

// Runs a fresh binary search on each call, with no cached range.
int CVCMMap::Lookup(const VCodeTable& table, unsigned code) {
    const int i = FindRange(table, code);
    return i < 0 ? -1 : table.ranges[i].values[code - table.ranges[i].first];
}

int CVCMMap::FindRange(const VCodeTable& table, unsigned code) {
    if (table.rangeCount < 2) return -1;
    // The binary search relies on ranges being ascending and non-overlapping.
    int lo = 0, hi = table.rangeCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const VCodeRange& r = table.ranges[mid];
        if (code < r.first) {
            hi = mid - 1;
        } else if (code >= unsigned(r.first) + r.count) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    return -1;
}

int CVCMMap::WideCharToMultiByte(unsigned codePage, const unsigned short* units, int unitCount, char* out) {
    if (!units) return 0;
    // The code page 0 count has no terminator slot, so UnicodeToAnsi and Utf8ToAnsi add one
    // themselves.
    if (codePage == 0) return encodeCodePage0(units, unitCount, out);
    const int bytes = utf8::Encode(units, unitCount, out);
    return bytes ? bytes + 1 : 0;
}

int CVCMMap::MultiByteToWideChar(unsigned codePage, const char* bytes, int byteCount, unsigned short* out) {
    if (!bytes) return 0;
    if (codePage == 0) return decodeCodePage0(bytes, byteCount, out);
    // Unlike code page 0, UTF-8 decoding needs a positive count: a negative, terminator-bounded
    // count yields 0.
    if (byteCount < 1) return 0;
    return utf8::Decode(bytes, byteCount, out);
}

// Converts the text to UTF-8, then copies only ASCII letters, digits and -._~ as they are. Every
// other byte becomes %XY: "a b" becomes "a%20b".
CVString CVCMMap::UrlEncode(const CVString& text) {
    CVString result;
    if (text.IsEmpty()) return result;
    const int need = WideCharToMultiByte(65001, text.GetBuffer(), text.GetLength(), nullptr);
    char* utf8 = VNewArray<char>(uint32_t(need), V_FILE_LINE);
    if (!utf8) return result;
    // The -1 drops the terminator byte that the UTF-8 count includes.
    const int bytes = WideCharToMultiByte(65001, text.GetBuffer(), text.GetLength(), utf8) - 1;
    // Worst case three output units per byte, built once rather than appended unit by unit.
    unsigned short* encoded = VNewArray<unsigned short>(uint32_t(bytes) * 3u + 1u, V_FILE_LINE);
    if (encoded) {
        static const char kHex[] = "0123456789ABCDEF";
        int n = 0;
        for (int i = 0; i < bytes; ++i) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                               c == '-' || c == '.' || c == '_' || c == '~';
            if (plain) {
                encoded[n++] = c;
                continue;
            }
            encoded[n++] = '%';
            // The high nibble comes first: byte 0xE4 gives '%', 'E', '4'.
            encoded[n++] = static_cast<unsigned short>(kHex[c >> 4]);
            encoded[n++] = static_cast<unsigned short>(kHex[c & 0xF]);
        }
        encoded[n] = 0;
        result = encoded;
        VDelete(encoded);
    }
    VDelete(utf8);
    return result;
}

// Two passes: measure with a null output, then decode into a buffer one unit larger, which is
// copied into the result.
CVString CVCMMap::Utf8ToUnicode(const char* bytes, int byteCount) {
    const int need = MultiByteToWideChar(65001, bytes, byteCount, nullptr);
    CVString result;
    if (need <= 0) return result;
    unsigned short* units = VNewArray<unsigned short>(uint32_t(need) + 1u, V_FILE_LINE);
    if (!units) return result;
    MultiByteToWideChar(65001, bytes, byteCount, units);
    result = units;
    VDelete(units);
    return result;
}

int CVCMMap::UnicodeToUtf8(const CVString& text, char* out, int outSize) {
    if (text.IsEmpty()) return 0;
    const int need = WideCharToMultiByte(65001, text.GetBuffer(), text.GetLength(), nullptr);
    if (!out || outSize < 1) return need;
    if (need == 0 || need > outSize) return 0;  // 0: the text starts with a terminator unit
    WideCharToMultiByte(65001, text.GetBuffer(), text.GetLength(), out);
    // The last byte counted by need is the terminator slot that the converter leaves unwritten.
    out[need - 1] = 0;
    return need;
}

// Goes through UTF-16: UTF-8 is decoded to a CVString, then encoded as code page 0.
char* CVCMMap::Utf8ToAnsi(const char* bytes, int byteCount, int* outLength) {
    if (!bytes || byteCount <= 0) return nullptr;
    CVString wide = Utf8ToUnicode(bytes, byteCount);
    const int ansiBytes = WideCharToMultiByte(0, wide.GetBuffer(), wide.GetLength(), nullptr);
    char* ansi = VNewArray<char>(uint32_t(ansiBytes) + 1u, V_FILE_LINE);
    if (!ansi) return nullptr;
    WideCharToMultiByte(0, wide.GetBuffer(), wide.GetLength(), ansi);
    // The reported length includes the terminator byte.
    if (outLength) *outLength = ansiBytes + 1;
    return ansi;
}

char* CVCMMap::UnicodeToAnsi(const CVString& text) {
    const int length = WideCharToMultiByte(0, text.GetBuffer(), text.GetLength(), nullptr);
    auto* bytes = static_cast<char*>(CVMem::Allocate(uint32_t(length) + 1, V_FILE_LINE));
    if (!bytes) return nullptr;
    // Zero-filling supplies the terminator, and it leaves "" when nothing converts.
    std::memset(bytes, 0, size_t(length) + 1);
    if (length) WideCharToMultiByte(0, text.GetBuffer(), text.GetLength(), bytes);
    return bytes;
}

// Holds null when Utf8ToAnsi refuses a null pointer or a byte count below 1.
CVAnsiText::CVAnsiText(const void* utf8, int byteCount)
    : text_(CVCMMap::Utf8ToAnsi(static_cast<const char*>(utf8), byteCount, nullptr)) {}

CVAnsiText::~CVAnsiText() { VDelete(text_); }

}  // namespace _tavin_vi
