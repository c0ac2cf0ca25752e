// A folder of a fuzz target's own for the files the code under test must read from disk,
// made on first use and removed when the program ends (libFuzzer and the replay program both
// end through exit). In memory where the system offers it: the code under test may sync. And
// the writing and reading of whole files in it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzzing {

class ScratchFolder {
public:
    explicit ScratchFolder(const char* name) {
        const char* temporary = std::getenv("TMPDIR");
        const std::string parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (temporary ? temporary : "/tmp");
        std::string pattern = parent + "/" + name + ".XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern + "/";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Ends in "/".
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The program's one scratch folder.
inline const std::string& scratchFolder(const char* name) {
    static const ScratchFolder folder(name);
    return folder.path();
}

// The bytes as the file at `path`, made or replaced; a file that cannot be written ends the program
// (an input can do nothing about it, and the target would test nothing).
inline void writeScratchFile(const std::string& path, std::string_view bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

// A fuzz input's bytes as the file at `path`.
inline void writeScratchFile(const std::string& path, const uint8_t* data, size_t size) {
    writeScratchFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
}

// The bytes of the file at `path`; `exists` tells whether there was one.
inline std::string readScratchFile(const std::string& path, bool& exists) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    exists = file != nullptr;
    if (!file) return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

}  // namespace fuzzing
