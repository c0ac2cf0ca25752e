// Helpers shared by the map data engine tests: the engine base started once, text helpers,
// and a small writer of entity blocks for hand-made cases.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "vi/vos/VGlobalInit.h"
#include "vi/vos/vbase/VString.h"

namespace datatest {

using Bytes = std::vector<uint8_t>;

inline bool EngineStarted() {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    return started;
}

inline std::string Narrow(const _tavin_vi::CVString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += char(s.GetAt(i));
    return out;
}

inline std::u16string U16(const _tavin_vi::CVString& s) {
    const unsigned short* p = s.GetBuffer();
    return p ? std::u16string(reinterpret_cast<const char16_t*>(p), size_t(s.GetLength())) : std::u16string();
}

inline void PutU16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}
inline void PutText(Bytes& b, const std::u16string& text) {
    for (char16_t c : text) PutU16(b, c);
}

// Record makers in the block layouts.
inline Bytes LineRecord(uint8_t mask, const std::vector<std::pair<uint16_t, uint16_t>>& points) {
    Bytes r{mask};
    for (auto [x, y] : points) PutU16(r, x), PutU16(r, y);
    return r;
}
inline Bytes PointLabelRecord(uint8_t mask, uint32_t x, uint32_t y, uint16_t priority, uint8_t rankByte,
                              const std::u16string& text) {
    Bytes r{mask};
    PutU32(r, x);
    PutU32(r, y);
    PutU32(r, 11);  // value A
    PutU32(r, 22);  // value B
    PutU16(r, priority);
    r.push_back(rankByte);
    PutText(r, text);
    return r;
}
struct ArcRef {
    uint32_t offset;
    uint16_t length;
};
inline Bytes LineLabelRecord(uint8_t mask, uint16_t value, const std::u16string& text, const std::vector<ArcRef>& refs) {
    Bytes r{mask};
    PutU16(r, value);
    r.push_back(uint8_t(refs.size()));
    PutText(r, text);
    for (const ArcRef& ref : refs) PutU32(r, ref.offset), PutU16(r, ref.length);
    return r;
}

struct SetSpec {
    uint32_t style;
    std::vector<Bytes> records;
};
struct LayerSpec {
    int type;
    std::vector<SetSpec> sets;
};

// Lays out header, set directory and set bodies in order. recordOffset tells where a record
// landed, so label references can be patched and the block built again (sizes stay).
class BlockWriter {
public:
    BlockWriter(std::initializer_list<LayerSpec> layers) : layers_(layers) {}

    Bytes Build() {
        Bytes block{uint8_t(layers_.size())};
        size_t sets = 0;
        for (const LayerSpec& layer : layers_) {
            PutU16(block, uint16_t(layer.sets.size()));
            block.push_back(uint8_t(int8_t(layer.type)));
            sets += layer.sets.size();
        }
        const size_t directory = block.size();
        block.resize(directory + 8 * sets);
        size_t k = 0;
        offsets_.clear();
        for (const LayerSpec& layer : layers_) {
            for (const SetSpec& set : layer.sets) {
                Bytes entry;
                PutU32(entry, set.style);
                PutU32(entry, uint32_t(block.size()));
                std::memcpy(block.data() + directory + 8 * k++, entry.data(), 8);
                PutU16(block, uint16_t(set.records.size()));
                for (const Bytes& r : set.records) PutU16(block, uint16_t(r.size()));
                std::vector<uint32_t> at;
                for (const Bytes& r : set.records) {
                    at.push_back(uint32_t(block.size()));
                    block.insert(block.end(), r.begin(), r.end());
                }
                offsets_.push_back(at);
            }
        }
        return block;
    }
    // Offset of record r of the k-th set (counting sets across layers) in the last Build.
    uint32_t RecordOffset(size_t k, size_t r) const { return offsets_[k][r]; }
    std::vector<LayerSpec>& Layers() { return layers_; }

private:
    std::vector<LayerSpec> layers_;
    std::vector<std::vector<uint32_t>> offsets_;
};

// A 2 x 2 RGBA PNG.
inline const Bytes& TinyPng() {
    static const Bytes png = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00,
        0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x08, 0x1b,
        0x18, 0x60, 0x0c, 0x00, 0x40, 0x57, 0x06, 0xfb, 0xac, 0x0e, 0x17, 0x5a, 0x00, 0x00, 0x00, 0x00, 0x49,
        0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return png;
}

}  // namespace datatest

#include "framework/data/common/BVDataMode.h"
#include "framework/data/common/VCommonMemCacheEngine.h"
#include "vi/vos/VComServer.h"

namespace datatest {

// The registry started once, as the engine manager does, with the client-parameter cache
// registered. A suite may empty the registry to fill it with what it tests, so the cache is
// registered again on every call (a name already taken keeps its registration).
inline bool CommonParamsRegistered() {
    static const bool started = [] {
        if (!EngineStarted()) return false;
        _tavin_vi::CVComServer::InitComServer();
        return true;
    }();
    if (!started) return false;
    _tavin_vi::CVComServer::RegisterComponent(
        _tavin_vi::CVString(_tavin_framework::CVCommonMemCacheEngine::kComponentName),
        _tavin_framework::CVCommonMemCacheEngine::CreateInstance);
    return true;
}

// Puts the process's data mode back when the scope ends: the query component sets it on Init,
// and a case must not hand it to the next.
class ScopedDataMode {
public:
    ScopedDataMode() : saved_(_tavin_framework::BVGetDataMode()) {}
    ~ScopedDataMode() { _tavin_framework::BVSetDataMode(saved_); }
    ScopedDataMode(const ScopedDataMode&) = delete;
    ScopedDataMode& operator=(const ScopedDataMode&) = delete;

private:
    int saved_;
};

}  // namespace datatest
