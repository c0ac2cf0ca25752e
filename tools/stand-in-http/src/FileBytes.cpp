#include "stand_in/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace stand_in {

std::optional<std::string> readFileBytes(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> bytes;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.emplace();
        bytes->resize(size_t(info.st_size));
        size_t done = 0;
        // A file that grows meanwhile is read to its size at the start; one that shrinks, to its end.
        while (done < bytes->size()) {
            const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                bytes.reset();
                break;
            }
            if (n == 0) {
                bytes->resize(done);
                break;
            }
            done += size_t(n);
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace stand_in
