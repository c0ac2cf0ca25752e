/*
 * Writes new contents under the target's name plus ".writing" and renames that file over the
 * target only after fsync, so an interruption leaves the old target whole. ToUtf8 makes the C
 * strings that open, rename and remove take. Calls go Open, then Write or AppendFrom, then Commit;
 * Abandon removes the temporary whenever that sequence is cut short.
 */
#include "framework/map/base/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "vi/vos/vbase/VCMMap.h"

namespace _tavin_framework {

std::vector<char> ToUtf8(const _tavin_vi::CVString& path) {
    const int bytes = _tavin_vi::CVCMMap::UnicodeToUtf8(path, nullptr, 0);  // with the terminator
    // A failed or empty conversion still yields one zero byte, so data() is a valid empty C
    // string.
    std::vector<char> out(size_t(bytes > 0 ? bytes : 1), 0);
    if (bytes > 0) _tavin_vi::CVCMMap::UnicodeToUtf8(path, out.data(), bytes);
    return out;
}

bool ReplaceFile(const _tavin_vi::CVString& from, const _tavin_vi::CVString& to) {
    return std::rename(ToUtf8(from).data(), ToUtf8(to).data()) == 0;
}

bool CAtomicFileWriter::Open(const _tavin_vi::CVString& target) {
    // Reopening first drops any earlier temporary; O_TRUNC empties a file left over from an
    // interrupted run.
    Abandon();
    target_ = ToUtf8(target);
    temporary_ = ToUtf8(target + _tavin_vi::CVString(".writing"));
    failed_ = false;
    fd_ = ::open(temporary_.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

bool CAtomicFileWriter::Write(const void* bytes, uint32_t length) {
    // Writing after a failed Open fails the writer, so Commit refuses.
    if (fd_ < 0) failed_ = true;
    const auto* data = static_cast<const uint8_t*>(bytes);
    for (uint32_t done = 0; !failed_ && done < length;) {
        // Loops over short writes: EINTR retries, while a zero-byte write or any other error fails
        // the writer instead of looping.
        const ssize_t n = ::write(fd_, data + done, length - done);
        if (n > 0) done += uint32_t(n);
        else if (n == 0 || errno != EINTR) failed_ = true;
    }
    return !failed_;
}

bool CAtomicFileWriter::AppendFrom(int source, uint64_t offset, uint64_t length) {
    if (fd_ < 0 || failed_) return false;
    off64_t from = off64_t(offset);
    for (uint64_t done = 0; done < length;) {
        // from advances with each copy; a null target offset puts the bytes at fd_'s own position,
        // after whatever Write appended.
        const ssize_t n = ::copy_file_range(source, &from, fd_, nullptr, size_t(length - done), 0);
        if (n > 0) {
            done += uint64_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // failed_ stays false here, so the caller can still fall back to Write.
        if (done == 0 && n < 0) return false;  // not between these files: nothing written
        failed_ = true;
        return false;
    }
    return true;
}

bool CAtomicFileWriter::Commit() {
    if (fd_ < 0 || failed_) {
        Abandon();
        return false;
    }
    // The fsync comes before the rename, so the target name never refers to bytes that are not yet
    // on disk.
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || std::rename(temporary_.data(), target_.data()) != 0) {
        std::remove(temporary_.data());
        return false;
    }
    temporary_.clear();
    return true;
}

void CAtomicFileWriter::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) std::remove(temporary_.data());
    temporary_.clear();
}

}  // namespace _tavin_framework
