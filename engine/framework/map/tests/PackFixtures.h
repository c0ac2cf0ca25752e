// Style packs and style files for the style engine's tests, written with the pack tool's
// library (tools/packgen) into a temporary folder. The tests that use it are compiled only
// when the tool is part of the build (PACKGEN_AVAILABLE).
#pragma once

#if __has_include(<packgen/Generator.h>)
#define PACKGEN_AVAILABLE 1

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "packgen/Generator.h"
#include "packgen/Pack.h"
#include "packgen/StyleFile.h"
#include "vi/vos/vbase/VString.h"

namespace maptest {

using Bytes = std::vector<uint8_t>;

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> serial{0};
        path_ = std::filesystem::temp_directory_path() /
                ("style-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The folder as the engine takes it: with its trailing separator.
    _tavin_vi::CVString Folder() const { return _tavin_vi::CVString((path_.string() + "/").c_str()); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An engine string of ASCII text as a std::string.
inline std::string Ascii(const _tavin_vi::CVString& text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) out += char(text.GetAt(i));
    return out;
}

inline _tavin_vi::CVString EnginePath(const std::filesystem::path& path) {
    return _tavin_vi::CVString(path.string().c_str());
}

// A pack of the given entries.
inline Bytes Pack(uint32_t version, const std::vector<packgen::PackEntry>& entries, uint32_t updateKind = 0,
                  uint32_t family = 1) {
    return packgen::writePack({version, family, updateKind}, entries);
}

// The pack and style files of a description text; empty when it does not generate.
inline std::vector<packgen::GeneratedFile> Generate(const std::string& description) {
    packgen::Description parsed;
    std::vector<packgen::GeneratedFile> files;
    std::string error;
    if (!packgen::parseDescription(description, parsed, error) || !packgen::generate(parsed, files, error))
        files.clear();
    return files;
}

// The default look of the synthetic city (tools/packgen/styles/city.style), generated once.
inline const std::vector<packgen::GeneratedFile>& CityFiles() {
    static const std::vector<packgen::GeneratedFile> files = [] {
        std::ifstream in(PACKGEN_CITY_STYLE);
        return Generate(std::string(std::istreambuf_iterator<char>(in), {}));
    }();
    return files;
}

inline void WriteFiles(const std::vector<packgen::GeneratedFile>& files, const std::filesystem::path& dir) {
    for (const packgen::GeneratedFile& file : files) WriteBytes(dir / file.name, file.bytes);
}

}  // namespace maptest

#endif
