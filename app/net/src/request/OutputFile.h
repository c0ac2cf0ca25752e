// A file the request writes a body into, opened for writing or appending.
#pragma once

#include <cstdio>
#include <string>

namespace net {

class OutputFile {
public:
    OutputFile(const std::string& path, bool append) : file_(std::fopen(path.c_str(), append ? "ab" : "wb")) {}
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    bool write(const void* bytes, size_t count) { return file_ && std::fwrite(bytes, 1, count, file_) == count; }
    bool close() {
        if (!file_) return true;
        const bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

private:
    std::FILE* file_;
};

}  // namespace net
