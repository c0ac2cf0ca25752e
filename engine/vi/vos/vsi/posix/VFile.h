// Binary files over C streams, and static directory operations. Paths are CVString,
// handed to the C library as UTF-8; "\" is read as "/".
#pragma once

#include <cstdint>
#include <cstdio>

#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {

// Open mode flags: the low three bits pick the access (1 read; 2 or 4 read-write);
// kVFileCreate with 2 or 4 creates or truncates. Other bits are ignored.
enum : uint32_t {
    kVFileRead = 1,
    kVFileReadWrite = 2,
    kVFileReadWriteAlt = 4,
    kVFileCreate = 0x1000,
};

// One open stream, used by one thread at a time. Failures return 0, false or -1.
class CVFile {
public:
    CVFile() = default;
    CVFile(const CVFile&) = delete;
    CVFile& operator=(const CVFile&) = delete;
    virtual ~CVFile() { Close(); }

    // Closes any open stream first. Low bits other than 1, 2 and 4 are refused (the file
    // is left as it was).
    int Open(const CVString& path, uint32_t modeFlags);
    // false when what the stream still held could not be written (a full disk): a writer
    // checks it before it counts the bytes as stored. The stream is gone either way.
    bool Close();
    bool IsOpened() const { return stream_ != nullptr; }
    // false when the buffered bytes could not be written.
    bool Flush();

    uint32_t Read(void* buffer, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t count);
    // origin 0 start, 1 current, 2 end. The new position, or -1 when not open or failed.
    int32_t Seek(int32_t offset, int origin);
    void SeekToBegin() { Seek(0, 0); }
    uint32_t SeekToEnd();
    uint32_t GetLength();
    uint32_t GetModeFlags() const { return modeFlags_; }

    static bool IsFileExist(const CVString& path);
    static bool IsDirectoryExist(const CVString& path);
    // Makes every missing directory on the path (0755); true when it exists afterwards.
    static bool CreateDirectory(const CVString& path);
    static bool Remove(const CVString& path);
    // Moves a file; an existing target is refused. The target's folders are created.
    static bool Rename(const CVString& from, const CVString& to);
    // Appends the names in directory ending with extension ("txt" and ".txt" alike; all
    // names when empty) to an empty array; returns how many.
    static int EnumFiles(const CVString& directory, const CVString& extension, CVArray<CVString>& names);

private:
    FILE* stream_ = nullptr;
    uint32_t modeFlags_ = 0;
};

}  // namespace _tavin_vi
