/*
 * Follows a reply package as its buffer grows: the header is read and checked once, then each call
 * moves forward over the parts whose bytes have fully arrived, in order, and stops at the first
 * one that has not. The package is asked for through SetRequest, and the result is read back
 * through the getters. previous_ holds the complete count from before the latest Parse, so a
 * caller can handle just the parts in [previous, complete).
 */
#include "framework/data/traffic/BVIDReplyPackage.h"

#include <cstring>

#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/traffic/BVIDTileRecord.h"

namespace _tavin_framework {
namespace {

constexpr char kMagic[] = "TAVIN";
constexpr uint32_t kMagicField = 32;

}  // namespace

void CBVIDReplyPackage::Reset() {
    ids_.RemoveAll();
    expected_ = complete_ = previous_ = 0;
    announced_ = -1;
    version_ = kept_ = 0;
}

void CBVIDReplyPackage::SetRequest(const _tavin_vi::CVArray<CBVDBID>& ids) {
    Reset();
    for (int i = 0; i < ids.GetSize() && i < kMaxParts; ++i) ids_.Add(ids[i]);
    expected_ = ids_.GetSize();
}

bool CBVIDReplyPackage::ReadHeader(const uint8_t* data, uint32_t length) {
    if (length < kHeaderSize) return false;
    // The magic's terminator must lie inside its field.
    const void* end = std::memchr(data, 0, kMagicField);
    // The NUL must sit exactly at index 5, right after the five magic letters, so "TAVINX" or a
    // field with no NUL in its first 32 bytes is refused.
    if (!end || static_cast<const uint8_t*>(end) - data != int(sizeof kMagic - 1) ||
        std::memcmp(data, kMagic, sizeof kMagic - 1) != 0)
        return false;
    version_ = BVReadU16(data + 32);
    kept_ = BVReadU16(data + 34);
    const int parts = BVReadI16(data + 36);
    // A package that announces more parts than were asked for is refused, because ids_ would have
    // no identifier for the extra ones.
    if (version_ != kVersion || parts < 0 || parts > expected_) return false;
    // For example, 3 parts need 38 + 12 = 50 bytes. A shorter buffer is refused for now and tried
    // again on the next call.
    if (kHeaderSize + 4 * uint64_t(parts) > length) return false;
    for (int i = 0; i < parts; ++i) offsets_[i] = BVReadU32(data + kHeaderSize + 4 * i);
    announced_ = parts;
    return true;
}

int CBVIDReplyPackage::Parse(const uint8_t* data, uint32_t length) {
    previous_ = complete_;
    if (!data || expected_ < 1) return complete_;
    // The buffer only grows, so the header and the parts found complete stay as they were.
    if (announced_ < 0 && !ReadHeader(data, length)) return complete_;
    // A part that has not fully arrived ends the loop, and the next Parse starts again from it.
    while (complete_ < announced_) {
        const uint32_t start = offsets_[complete_];
        tagBVIDTileHeader header;
        if (start > length || !header.Read(data + start, length - start)) break;
        const uint8_t* part = data + start;
        const uint32_t available = length - start;
        // With 2 entries the status block starts at 44 + 20 = 64. If A is 100 and B is 0xFFFFFFFF,
        // the total is 164, so all 164 bytes must be there before the entries are read.
        if (header.StatusOffset() > available || header.TotalLength() > available) break;
        for (uint32_t e = 0; e < header.entryCount; ++e) {
            uint32_t key = 0, version = 0;
            tagBVIDTileHeader::ReadEntry(part, e, key, version);
            if (versionMap_.Get()) versionMap_->Raise(key, version);
        }
        starts_[complete_] = start;
        lengths_[complete_] = uint32_t(header.TotalLength());
        statusLengths_[complete_] = header.statusLength;
        geometryLengths_[complete_] = header.geometryLength;
        ++complete_;
    }
    return complete_;
}

}  // namespace _tavin_framework
