/*
 * Wraps one C stdio stream for binary reads and writes, and offers static helpers that test,
 * create, remove, rename and list paths. Every path goes through the same steps: backslashes
 * become slashes, directory paths gain a trailing slash, and the result is converted to UTF-8 in a
 * 256-byte stack buffer. A path that is empty or does not fit makes the call fail. Read, Write,
 * Seek and GetLength do nothing until Open succeeds. Open, Close and the destructor all release
 * the current stream.
 */
#include "vi/vos/vsi/posix/VFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vi/vos/VErrorInfo.h"
#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_vi {
namespace {

constexpr const char* kModule = "vi/vos/vsi/VFile";
// Size of every UTF-8 path buffer, terminator included; a conversion that needs more fails the
// call.
constexpr int kPathBytes = 256;
// Directory paths longer than this many UTF-16 units are refused before conversion.
constexpr int kMaxDirUnits = 256;

void Report(const char* message) { CVErrorInfo::Report(message, kModule, __FILE__, __LINE__); }

CVString Slashed(const CVString& path) {
    CVString copy(path);
    copy.Replace('\\', '/');
    return copy;
}

CVString WithTrailingSlash(const CVString& path) {
    CVString copy(path);
    // Adds '/' only when the last unit is not one already, so "a/b" and "a/b/" both become "a/b/".
    if (copy.GetAt(copy.GetLength() - 1) != '/') copy += static_cast<unsigned short>('/');
    return copy;
}

// UTF-8 form of a path in a fixed buffer; false (empty) when it does not fit.
bool Utf8Path(const CVString& path, char (&out)[kPathBytes]) {
    out[0] = 0;
    if (path.IsEmpty()) return false;
    // The path counts as usable only when the conversion reports a positive count.
    return CVCMMap::UnicodeToUtf8(path, out, kPathBytes) > 0;
}

bool Exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

bool MakeDirectories(char* path) {
    // Walk "/" by "/" from the second character, making each missing prefix.
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        // Writing NUL at the slash cuts the path to its prefix, and the slash is put back after
        // the test. EEXIST covers a directory made by someone else between stat and mkdir. For
        // "/a/b/" this tries "/a", then "/a/b".
        const bool ok = Exists(path) || mkdir(path, 0755) == 0 || errno == EEXIST;
        *p = '/';
        if (!ok) return false;
    }
    // Makes the last component when the path has no trailing slash; with one, it only confirms the
    // full path.
    return Exists(path) || mkdir(path, 0755) == 0 || errno == EEXIST;
}

// Copies in 64 KiB chunks. After any read, write or close error the partial target is removed, so
// a failed Rename leaves no half file.
bool CopyFile(const char* from, const char* to) {
    FILE* in = std::fopen(from, "rb");
    if (!in) return false;
    FILE* out = std::fopen(to, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char chunk[64 * 1024];
    bool ok = true;
    size_t n;
    while (ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) ok = std::fwrite(chunk, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // fclose writes the buffered bytes, so its result counts. It runs before "&& ok" so the stream
    // is always closed.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) std::remove(to);
    return ok;
}

}  // namespace

int CVFile::Open(const CVString& path, uint32_t modeFlags) {
    Close();
    const char* mode = nullptr;
    // The low three bits pick the mode. For example, 0x1002 opens "w+b", 2 opens "r+b", and 3
    // matches no case and is refused.
    switch (modeFlags & 7) {
        case kVFileRead:
            mode = "rb";
            break;
        case kVFileReadWrite:
        case kVFileReadWriteAlt:
            mode = (modeFlags & kVFileCreate) ? "w+b" : "r+b";
            break;
        default:
            // Opening as "w+b" here would truncate a file nobody asked to create.
            Report("invalid share mode");
            return 0;
    }
    char utf8[kPathBytes];
    FILE* stream = Utf8Path(Slashed(path), utf8) ? std::fopen(utf8, mode) : nullptr;
    if (!stream) {
        Report("m_hHandle is invalid");
        stream_ = nullptr;
        return 0;
    }
    std::fseek(stream, 0, SEEK_SET);
    stream_ = stream;
    // Flags are stored only on success, so GetModeFlags reports the last successful Open.
    modeFlags_ = modeFlags;
    return 1;
}

bool CVFile::Close() {
    if (!stream_) return true;
    // fclose frees the stream even when its last write fails: keeping the handle for a
    // second try would close freed memory.
    const bool written = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return written;
}

bool CVFile::Flush() { return stream_ && std::fflush(stream_) == 0; }

uint32_t CVFile::Read(void* buffer, uint32_t count) {
    // A zero count or a closed file returns 0 before the buffer is checked, so a null buffer with
    // count 0 is not reported.
    if (count == 0 || !stream_) return 0;
    if (!buffer) {
        Report("pBuffer is null");
        return 0;
    }
    // End of file and a read error both give a short count.
    return uint32_t(std::fread(buffer, 1, count, stream_));
}

uint32_t CVFile::Write(const void* buffer, uint32_t count) {
    if (count == 0 || !stream_) return 0;
    if (!buffer) {
        Report("pBuffer is null");
        return 0;
    }
    return uint32_t(std::fwrite(buffer, 1, count, stream_));
}

int32_t CVFile::Seek(int32_t offset, int origin) {
    if (!stream_) return -1;
    static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // The origin is range-checked before it indexes kOrigins.
    if (origin < 0 || origin > 2 || std::fseek(stream_, offset, kOrigins[origin]) != 0) return -1;
    return int32_t(std::ftell(stream_));
}

uint32_t CVFile::SeekToEnd() {
    const int32_t end = Seek(0, 2);
    // A failed or closed seek becomes 0, so the length of a closed file reads 0.
    return end < 0 ? 0 : uint32_t(end);
}

uint32_t CVFile::GetLength() {
    if (!stream_) return 0;
    const long here = std::ftell(stream_);
    // Measures by seeking to the end, then restores the position. At offset 100 of a 500-byte file
    // it returns 500 and leaves the position at 100.
    const uint32_t length = SeekToEnd();
    std::fseek(stream_, here, SEEK_SET);
    return length;
}

bool CVFile::IsFileExist(const CVString& path) {
    char utf8[kPathBytes];
    return Utf8Path(Slashed(path), utf8) && Exists(utf8);
}

bool CVFile::IsDirectoryExist(const CVString& path) {
    const CVString slashed = Slashed(path);
    if (slashed.GetLength() > kMaxDirUnits) return false;
    char utf8[kPathBytes];
    // With the trailing slash, POSIX stat succeeds only when the path names a directory.
    return Utf8Path(WithTrailingSlash(slashed), utf8) && Exists(utf8);
}

bool CVFile::CreateDirectory(const CVString& path) {
    const CVString slashed = Slashed(path);
    // An empty path is refused before conversion.
    if (slashed.IsEmpty() || slashed.GetLength() > kMaxDirUnits) return false;
    char utf8[kPathBytes];
    return Utf8Path(WithTrailingSlash(slashed), utf8) && MakeDirectories(utf8);
}

bool CVFile::Remove(const CVString& path) {
    char utf8[kPathBytes];
    return Utf8Path(Slashed(path), utf8) && std::remove(utf8) == 0;
}

bool CVFile::Rename(const CVString& from, const CVString& to) {
    char source[kPathBytes], target[kPathBytes];
    if (!Utf8Path(Slashed(from), source) || !Utf8Path(Slashed(to), target)) return false;
    // Refuses when the target already exists or the source is missing.
    if (Exists(target) || !Exists(source)) return false;
    // Cuts the target at its last slash to create the parent folders; "/d/e/f.txt" makes "/d/e". A
    // slash in first place means the parent is the root, so nothing is created.
    if (char* slash = std::strrchr(target, '/'); slash && slash != target) {
        *slash = 0;
        const bool made = MakeDirectories(target);
        *slash = '/';
        if (!made) return false;
    }
    if (std::rename(source, target) == 0) return true;
    // Across file systems: copy, then remove the source only when the copy is whole.
    if (errno != EXDEV || !CopyFile(source, target)) return false;
    // The removal result is ignored; the whole copy already exists, so the move counts as done.
    std::remove(source);
    return true;
}

int CVFile::EnumFiles(const CVString& directory, const CVString& extension, CVArray<CVString>& names) {
    if (directory.GetLength() > 255 || extension.GetLength() > 31 || names.GetSize() != 0) {
        Report("params illegal");
        return 0;
    }
    CVString suffix(extension);
    // "txt" becomes ".txt"; ".txt" is kept as it is.
    if (!suffix.IsEmpty() && suffix[0] != '.') suffix = CVString(".") + suffix;
    char utf8[kPathBytes];
    if (!Utf8Path(WithTrailingSlash(Slashed(directory)), utf8)) return 0;
    DIR* dir = opendir(utf8);
    if (!dir) return 0;
    while (const dirent* entry = readdir(dir)) {
        // Entries are not checked for type, so subdirectories whose names match are listed too.
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
        CVString name = CVCMMap::Utf8ToUnicode(entry->d_name, int(std::strlen(entry->d_name)));
        // For "a.txt" (5 units) and ".txt" (4 units) tail is 1, and Mid(1, 4) is ".txt". A name
        // shorter than the suffix gives a negative tail and is skipped.
        const int tail = name.GetLength() - suffix.GetLength();
        if (!suffix.IsEmpty() && (tail < 0 || name.Mid(tail, suffix.GetLength()) != suffix)) continue;
        names.Add(name);
    }
    closedir(dir);
    // The array started empty, so its size is the number of names added.
    return names.GetSize();
}

}  // namespace _tavin_vi
