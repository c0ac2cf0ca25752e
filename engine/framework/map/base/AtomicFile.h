// Files that are replaced whole: the installed style files and packs are always either the
// old file or the complete new one, whatever happens during a write.
#pragma once

#include <cstdint>
#include <vector>

#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// The text (a path, a name) as zero-terminated UTF-8 for the C library ("" when empty).
std::vector<char> ToUtf8(const _tavin_vi::CVString& path);

// Moves from over to in one step (an existing target is replaced, never removed first).
bool ReplaceFile(const _tavin_vi::CVString& from, const _tavin_vi::CVString& to);

// Writes a new version of a file beside it and puts it in place on Commit: the bytes are
// flushed to disk and the file renamed over the target. Dropped without Commit (or after a
// failed write), the partial file is removed and the target stays as it was.
class CAtomicFileWriter {
public:
    CAtomicFileWriter() = default;
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;
    ~CAtomicFileWriter() { Abandon(); }

    // Creates the file beside target; false when it cannot be made.
    bool Open(const _tavin_vi::CVString& target);
    // Appends bytes; false once any write has failed.
    bool Write(const void* bytes, uint32_t length);
    // Appends length bytes of the file source from offset, copied inside the kernel. False
    // (and nothing appended) when the kernel cannot copy between the two files: the caller
    // copies through memory instead. A copy that fails halfway fails the writer.
    bool AppendFrom(int source, uint64_t offset, uint64_t length);
    // Flushes, closes and renames over the target; true when the target is the new file.
    bool Commit();

private:
    void Abandon();

    int fd_ = -1;
    bool failed_ = false;
    std::vector<char> target_;
    std::vector<char> temporary_;
};

}  // namespace _tavin_framework
