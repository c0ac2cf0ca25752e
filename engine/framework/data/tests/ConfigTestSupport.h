// Helpers of the configuration record tests: a scratch folder per test, whole-file reads and
// writes, the engine's MD5, and the engine messages posted while a test runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DataTestSupport.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/vbase/VString.h"
#include "vi/vos/vsi/posix/VMainLoop.h"
#include "vi/vos/vsi/posix/VMsg.h"

namespace configtest {

// A fresh folder, removed with the object. Engine paths carry the trailing "/".
class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> made{0};
        path_ = std::filesystem::temp_directory_path() /
                ("config-test-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // The folder (or a sub-folder of it) as the engine takes it.
    _tavin_vi::CVString Engine(const std::string& sub = "") const {
        const std::string folder = sub.empty() ? path_.string() : (path_ / sub).string();
        return _tavin_vi::CVString(folder.c_str()) + (folder.back() == '/' ? "" : "/");
    }
    bool Has(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string Md5Hex(const std::string& bytes) {
    char digest[33] = {};
    _tavin_vi::MD5().GetHexDigest(digest, reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
    return digest;
}

inline std::string U32(uint32_t v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}

// A style file: the MD5 hex of bytes 64.. at 0, 32 ignored bytes, then a payload whose u32 at
// offset 4 is the format number, padded to payloadBytes.
inline std::string StyleFile(uint32_t format, size_t payloadBytes = 64) {
    std::string payload = U32(0x5354594C) + U32(format);
    payload.resize(payloadBytes > payload.size() ? payloadBytes : payload.size(), '\x5A');
    return Md5Hex(payload) + std::string(32, ' ') + payload;
}

// A resource pack: "RS", version, format, index length, MD5 hex of the data, then dataBytes
// of index and data. The digest is whole, or sampled as the engine samples packs over 1 MiB;
// a digest kind forces one or the other.
enum class DigestKind { kAsEngine, kWhole, kSampled };
inline std::string ResPack(uint32_t version, uint32_t format, size_t dataBytes, DigestKind kind = DigestKind::kAsEngine) {
    const std::string index = R"({"ua":0,"files":[]})";
    std::string data = index;
    data.resize(dataBytes > index.size() ? dataBytes : index.size());
    for (size_t k = index.size(); k < data.size(); ++k) data[k] = char(k * 131 % 251);
    std::string head = "RS" + U32(version) + U32(format) + U32(uint32_t(index.size()));
    const size_t length = 46 + data.size();
    std::string digested = data;
    const bool sampled = kind == DigestKind::kAsEngine ? data.size() > 1048576 : kind == DigestKind::kSampled;
    if (sampled) {
        const size_t sample = 204800, starts[] = {46, length / 2, length - sample};
        digested.clear();
        for (size_t start : starts) digested += data.substr(start - 46, sample);
    }
    return head + Md5Hex(digested) + data;
}

// Records the data-update messages (65289) delivered while it lives; Drain runs the engine's
// main queue, as the host's main thread would.
class UpdateMessages : public _tavin_vi::CVMsgObserver {
public:
    struct Message {
        int64_t subCode;
        int64_t lparam;
        bool operator==(const Message&) const = default;
    };

    UpdateMessages() {
        EXPECT_TRUE(datatest::EngineStarted());
        _tavin_vi::V_RunMainQueue();  // what earlier tests left
        _tavin_vi::CVMsg::AttachMsgObserver(65289, this);
    }
    // What the test's own work posted still comes here, not to the next test's observers.
    ~UpdateMessages() override {
        _tavin_vi::V_RunMainQueue();
        _tavin_vi::CVMsg::DetachMsgObserver(65289, this);
    }

    int Update(void*, uint32_t, int64_t wparam, int64_t lparam) override {
        received_.push_back({wparam, lparam});
        return 1;
    }
    std::vector<Message> Drain() {
        _tavin_vi::V_RunMainQueue();
        std::vector<Message> out;
        out.swap(received_);
        return out;
    }

private:
    std::vector<Message> received_;
};

}  // namespace configtest
