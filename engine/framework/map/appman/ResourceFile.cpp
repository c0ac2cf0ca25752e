#include "framework/map/appman/ResourceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "vi/vos/VBuffer.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

namespace {

// The path as zero-terminated UTF-8 (empty for an empty path).
std::vector<char> Utf8(const _tavin_vi::CVString& path) {
    const int bytes = _tavin_vi::CVCMMap::UnicodeToUtf8(path, nullptr, 0);  // with the terminator
    std::vector<char> out(size_t(bytes > 0 ? bytes : 1), 0);
    if (bytes > 0) _tavin_vi::CVCMMap::UnicodeToUtf8(path, out.data(), bytes);
    return out;
}

bool ReadWhole(const _tavin_vi::CVString& path, _tavin_vi::CVBuffer& out) {
    _tavin_vi::CVFile file;
    if (!file.Open(path, _tavin_vi::kVFileRead)) return false;
    const uint32_t length = file.GetLength();
    if (length == 0) return out.GetBuffer(1) != nullptr;
    uint8_t* data = out.GetBuffer(length);
    if (!data || file.Read(data, length) != length) return false;
    out.SetSize(length);
    return true;
}

bool WriteAndSync(const char* path, const uint8_t* data, uint32_t length) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (uint32_t done = 0; ok && done < length;) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n > 0) done += uint32_t(n);
        else if (n < 0 && errno != EINTR) ok = false;
    }
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

bool CopyResourceFile(const _tavin_vi::CVString& source, const _tavin_vi::CVString& target) {
    _tavin_vi::CVBuffer bytes;
    if (!ReadWhole(source, bytes)) return false;
    const std::vector<char> to = Utf8(target);
    const std::vector<char> temporary = Utf8(target + _tavin_vi::CVString(".installing"));
    if (!WriteAndSync(temporary.data(), bytes.GetData(), bytes.GetSize()) ||
        std::rename(temporary.data(), to.data()) != 0) {
        std::remove(temporary.data());
        return false;
    }
    return true;
}

}  // namespace _tavin_framework
