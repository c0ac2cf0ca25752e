/*
 * Implements CVString on counted blocks. NewBlock allocates a 4-byte unit count, the units and two
 * zero units, and returns the pointer to the first unit. FreeBlock steps back over the count, and
 * Adopt frees the current block before taking a new one. AssignUnits, Append and Delete build a
 * replacement block and adopt it, so pointers from GetBuffer go stale after them. SetAt, Replace
 * and the case changes edit the block in place. 8-bit input is decoded as code page 0 through
 * CVCMMap.
 */
#include "vi/vos/vbase/VString.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VWcs.h"

namespace _tavin_vi {
namespace {
// Size of the u32 unit count that sits before the first unit and is read by GetLength.
constexpr int kHeaderBytes = 4;
constexpr int kFormatWorkUnits = 512;  // the 1,024-byte work area
}  // namespace

unsigned short* CVString::NewBlock(int length) {
    // length * 2 + 6 must fit in 32 bits: the 6 covers the 4-byte count plus two zero units, so
    // length 3 takes 12 bytes.
    if (length < 0 || uint32_t(length) > (UINT32_MAX - 6u) / 2u) return nullptr;
    const uint32_t bytes = uint32_t(length) * 2u + 6u;
    auto* block = static_cast<uint8_t*>(CVMem::Allocate(bytes, V_FILE_LINE));
    if (!block) return nullptr;
    // Zero-filling writes the trailing zero units that let the buffer be read as a zero-terminated
    // string.
    std::memset(block, 0, bytes);
    const uint32_t count = uint32_t(length);
    std::memcpy(block, &count, sizeof count);
    return reinterpret_cast<unsigned short*>(block + kHeaderBytes);
}

void CVString::FreeBlock(unsigned short* data) {
    if (data) CVMem::Deallocate(reinterpret_cast<uint8_t*>(data) - kHeaderBytes);
}

void CVString::Adopt(unsigned short* data) {
    FreeBlock(data_);
    data_ = data;
}

void CVString::AssignUnits(const unsigned short* units, int length) {
    // A null or empty source, or a failed allocation through Adopt(nullptr), leaves the string
    // empty.
    if (!units || length <= 0) {
        Empty();
        return;
    }
    unsigned short* block = NewBlock(length);
    if (block) std::memcpy(block, units, size_t(length) * 2u);
    Adopt(block);
}

bool CVString::Append(const unsigned short* units, int length) {
    if (length <= 0) return true;
    const int old = GetLength();
    // Guards old + length against int overflow. On any failure the old block is kept and false is
    // returned.
    if (length > INT32_MAX - old) return false;
    unsigned short* block = NewBlock(old + length);
    if (!block) return false;
    if (old) std::memcpy(block, data_, size_t(old) * 2u);
    std::memcpy(block + old, units, size_t(length) * 2u);
    Adopt(block);
    return true;
}

CVString::CVString(const CVString& other) { AssignUnits(other.data_, other.GetLength()); }

CVString::CVString(const char* text) {
    if (!text || !*text) return;
    const int n = int(std::strlen(text));
    // The measure can count lead bytes whose pairs decoding drops. For example, "A", 0x81, 0x39
    // measures 2 but decodes to 1 unit, which is then recopied to an exact block.
    const int measure = CVCMMap::MultiByteToWideChar(0, text, n, nullptr);
    unsigned short* block = NewBlock(measure);
    if (!block) return;
    const int units = CVCMMap::MultiByteToWideChar(0, text, n, block);
    if (units == measure) {
        data_ = block;
        return;
    }
    // Dropped bytes make the measure too large: keep an exact-size block.
    AssignUnits(block, units);
    FreeBlock(block);
}

CVString::CVString(const unsigned short* text) {
    if (text) AssignUnits(text, vi_wcslen(text));
}

CVString::~CVString() { FreeBlock(data_); }

int CVString::GetLength() const {
    if (!data_) return 0;
    uint32_t count;
    // The count is read with memcpy, without casting the byte pointer to a uint32_t pointer.
    std::memcpy(&count, reinterpret_cast<const uint8_t*>(data_) - kHeaderBytes, sizeof count);
    return int(count);
}

void CVString::Empty() { Adopt(nullptr); }

unsigned short CVString::GetAt(int index) const {
    // An index out of range reads 0. SetAt below ignores it instead.
    return index >= 0 && index < GetLength() ? data_[index] : 0;
}

void CVString::SetAt(int index, unsigned short unit) {
    if (index >= 0 && index < GetLength()) data_[index] = unit;
}

CVString& CVString::operator=(const CVString& other) {
    if (this != &other) AssignUnits(other.data_, other.GetLength());
    return *this;
}

CVString& CVString::operator=(CVString&& other) noexcept {
    if (this != &other) {
        // Takes over the other block and leaves the source empty.
        Adopt(other.data_);
        other.data_ = nullptr;
    }
    return *this;
}

// Builds a temporary and moves it in through the move assignment.
CVString& CVString::operator=(const char* text) { return *this = CVString(text); }

CVString& CVString::operator=(const unsigned short* text) { return *this = CVString(text); }

CVString& CVString::operator+=(const CVString& other) {
    if (other.IsEmpty()) return *this;
    // An empty target copies the other whole, with no concatenation.
    if (IsEmpty()) return *this = other;
    Append(other.data_, other.GetLength());
    return *this;
}

CVString& CVString::operator+=(const char* text) {
    if (text && *text) *this += CVString(text);
    return *this;
}

CVString& CVString::operator+=(const unsigned short* text) {
    if (text && *text) Append(text, vi_wcslen(text));
    return *this;
}

CVString& CVString::operator+=(unsigned short unit) {
    Append(&unit, 1);
    return *this;
}

int CVString::Compare(const CVString& other) const {
    // An empty string sorts before a non-empty one, and two empty strings compare equal.
    const bool mine = !IsEmpty(), theirs = !other.IsEmpty();
    if (!mine && !theirs) return 0;
    if (mine && !theirs) return 1;
    if (!mine) return -1;
    return vi_wcscmp(data_, other.data_);
}

// The text forms answer 1 whenever exactly one side is empty.
int CVString::CompareText(const CVString& text) const {
    if (text.IsEmpty()) return IsEmpty() ? 0 : 1;
    if (IsEmpty()) return 1;
    return vi_wcscmp(data_, text.data_);
}

int CVString::Compare(const char* text) const { return CompareText(CVString(text)); }

int CVString::Compare(const unsigned short* text) const { return CompareText(CVString(text)); }

int CVString::CompareNoCase(const CVString& other) const {
    // The comparison ignores case only when both strings are non-empty. Otherwise Compare's empty
    // ordering decides.
    if (IsEmpty() || other.IsEmpty()) return Compare(other);
    return vi_wcsicmp(data_, other.data_);
}

CVString CVString::Mid(int first, int count) const {
    CVString result;
    const int length = GetLength();
    if (length == 0 || first < 0 || first >= length || count <= 0) return result;
    // count is clamped to the tail: "abcdef".Mid(4, 10) gives "ef". A first outside [0, length) or
    // a count of 0 or less gives empty.
    const int n = count < length - first ? count : length - first;
    result.AssignUnits(data_ + first, n);
    return result;
}

CVString CVString::Right(int count) const {
    const int n = count > 0 ? count : 0;
    const int length = GetLength();
    // For length 5, Right(2) is Mid(3, 2), and a count past the length returns the whole string.
    return length > n ? Mid(length - n, n) : Mid(0, n);
}

void CVString::MakeUpper() {
    if (data_) vi_wcsupr(data_);
}

void CVString::MakeLower() {
    if (data_) vi_wcslwr(data_);
}

void CVString::Format(const unsigned short* format, ...) {
    // The buffer is zero-filled and 512 units long. The result is read from it up to its first
    // zero unit.
    unsigned short work[kFormatWorkUnits] = {};
    va_list args;
    va_start(args, format);
    vi_vswprintf(work, kFormatWorkUnits, format, args);
    va_end(args);
    *this = work;
}

int CVString::Find(unsigned short unit, int start) const {
    const int length = GetLength();
    if (length == 0 || start >= length) return -1;
    // A negative start searches from 0.
    for (int i = start < 0 ? 0 : start; i < length; ++i)
        if (data_[i] == unit) return i;
    return -1;
}

int CVString::Find(const char* text, int start) const { return Find(CVString(text).data_, start); }

int CVString::Find(const unsigned short* text, int start) const {
    const int length = GetLength();
    if (length == 0 || !text || start > length) return -1;
    const unsigned short* hit = vi_wcsstr(data_ + (start < 0 ? 0 : start), text);
    // The hit pointer minus data_ gives the index of the match.
    return hit ? int(hit - data_) : -1;
}

int CVString::ReverseFind(unsigned short unit) const {
    for (int i = GetLength() - 1; i >= 0; --i)
        if (data_[i] == unit) return i;
    return -1;
}

int CVString::Replace(unsigned short oldUnit, unsigned short newUnit) {
    // Replaces in place and returns how many units changed.
    if (IsEmpty() || oldUnit == newUnit) return 0;
    int count = 0;
    for (int i = 0, n = GetLength(); i < n; ++i) {
        if (data_[i] != oldUnit) continue;
        data_[i] = newUnit;
        ++count;
    }
    return count;
}

int CVString::Delete(int index, int count) {
    const int length = GetLength();
    if (length == 0) return 0;
    // A count below 1 or an index past the end leaves the string and returns its length. A
    // negative index clamps to 0. For example, "abcdef".Delete(2, 3) gives "abf" and returns 3.
    if (count < 1 || index >= length) return length;
    if (index < 0) index = 0;
    const int removed = count < length - index ? count : length - index;
    const int remaining = length - removed;
    if (remaining == 0) {
        Empty();
        return 0;
    }
    unsigned short* block = NewBlock(remaining);
    if (!block) return -1;
    // Copies the head [0, index), then the tail that follows the removed run.
    std::memcpy(block, data_, size_t(index) * 2u);
    std::memcpy(block + index, data_ + index + removed, size_t(remaining - index) * 2u);
    Adopt(block);
    return remaining;
}

CVString operator+(const CVString& a, const CVString& b) {
    CVString result(a);
    result += b;
    return result;
}

CVString operator+(const CVString& a, const char* b) {
    CVString result(a);
    result += b;
    return result;
}

CVString operator+(const char* a, const CVString& b) {
    // The left operand is decoded as code page 0, then the right is appended.
    CVString result(a);
    result += b;
    return result;
}

}  // namespace _tavin_vi
