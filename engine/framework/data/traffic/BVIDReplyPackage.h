// Follows a reply package of traffic tile records while it streams in.
#pragma once

#include <cstdint>

#include "framework/data/id/BVDBID.h"
#include "framework/data/traffic/BVIDVersionMap.h"
#include "vi/vos/VTempl.h"

namespace _tavin_framework {

// Package: "TAVIN" NUL-terminated within a 32-byte field, u16@32 version 12, u16@34 kept,
// i16@36 part count P (0 <= P <= the identifiers asked for), P u32 part offsets from the
// package start at 38; each part a tile record (BVIDTileRecord.h). Parse is given the
// whole buffer received so far after every piece; a part is complete once its header,
// version entries and blocks have arrived, and parts complete in order. The version
// entries of complete parts raise the version map. Used under its owner's lock.
class CBVIDReplyPackage {
public:
    static constexpr int kMaxParts = 400;
    static constexpr uint16_t kVersion = 12;
    static constexpr uint32_t kHeaderSize = 38;

    void Reset();
    // The identifiers of the request, one expected part each (at most kMaxParts kept).
    void SetRequest(const _tavin_vi::CVArray<CBVDBID>& ids);
    // Reads what has arrived. The complete part count.
    int Parse(const uint8_t* data, uint32_t length);

    int GetExpectedCount() const { return expected_; }
    int GetAnnouncedCount() const { return announced_; }
    int GetCompleteCount() const { return complete_; }
    int GetPreviousCount() const { return previous_; }
    const _tavin_vi::CVArray<CBVDBID>& GetIdentifiers() const { return ids_; }
    // Part i (below the complete count): where it starts, its whole length, A and B as sent.
    uint32_t GetPartStart(int i) const { return starts_[i]; }
    uint32_t GetPartLength(int i) const { return lengths_[i]; }
    uint32_t GetStatusLength(int i) const { return statusLengths_[i]; }
    uint32_t GetGeometryLength(int i) const { return geometryLengths_[i]; }
    uint16_t GetVersion() const { return version_; }
    uint16_t GetKept() const { return kept_; }

private:
    bool ReadHeader(const uint8_t* data, uint32_t length);

    _tavin_vi::CVArray<CBVDBID> ids_;
    int expected_ = 0;
    int announced_ = -1;  // -1 until the package header has arrived and passed
    int complete_ = 0;
    int previous_ = 0;
    uint16_t version_ = 0;
    uint16_t kept_ = 0;
    uint32_t offsets_[kMaxParts] = {};
    uint32_t starts_[kMaxParts] = {};
    uint32_t lengths_[kMaxParts] = {};
    uint32_t statusLengths_[kMaxParts] = {};
    uint32_t geometryLengths_[kMaxParts] = {};
    CBVIDVersionMapRef versionMap_;
};

}  // namespace _tavin_framework
