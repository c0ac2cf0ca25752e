// A fresh folder under the system temp folder, removed with everything in it at the end of scope.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/codec/Bytes.h"

class TempDir {
public:
    // mkdtemp creates the folder and rewrites the XXXXXX in place inside pattern's own buffer,
    // which is why data() is passed and not a copy.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "net-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, net::ByteView bytes) {
    // Binary mode keeps the bytes exactly as given, with no newline translation. Any existing file
    // is truncated.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline net::Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator stop the line from parsing as a function
    // declaration.
    return net::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
