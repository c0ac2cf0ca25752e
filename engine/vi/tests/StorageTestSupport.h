// Helpers shared by the data storage tests: a scratch folder and raw file access.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ViTestSupport.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VString.h"

namespace vitest {

// A fresh folder under /tmp, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/vi-store-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Paths reach the engine as UTF-16 built from UTF-8.
inline _tavin_vi::CVString P(const std::string& utf8) {
    return _tavin_vi::CVCMMap::Utf8ToUnicode(utf8.data(), int(utf8.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline uint32_t U32At(const std::string& bytes, size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void SetU32At(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = char(value >> (8 * i));
}

// Deterministic bytes that differ with seed, so a value read back shows where it came from.
inline std::string Pattern(size_t length, uint32_t seed) {
    std::string bytes(length, '\0');
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 16);
    }
    return bytes;
}

// UTF-16LE key field of 64 bytes, as the files hold it.
inline std::string KeyField(const std::u16string& key) {
    std::string field(64, '\0');
    for (size_t i = 0; i < key.size(); ++i) {
        field[2 * i] = char(key[i] & 0xFF);
        field[2 * i + 1] = char(key[i] >> 8);
    }
    return field;
}

}  // namespace vitest
