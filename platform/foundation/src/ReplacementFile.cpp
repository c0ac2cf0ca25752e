#include "foundation/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "LeftoverNames.h"
#include "foundation/Files.h"

namespace foundation {
namespace {

// errno as an error (named apart from Files.cpp's: the files of a target share unity batches).
std::error_code replacementError() { return std::error_code(errno, std::generic_category()); }

// Makes a finished rename durable.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target) : target_(std::move(target)) {
    copy_ = target_.parent_path() / (leftoverPrefix(target_.filename().string()) + Files::temporaryName(".tmp"));
    fd_ = ::open(copy_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = replacementError();
        copy_.clear();
    }
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!copy_.empty()) ::unlink(copy_.c_str());
}

void ReplacementFile::fail(std::error_code error) {
    if (!error_) error_ = error;
}

std::error_code ReplacementFile::write(std::string_view bytes) {
    while (!error_ && !bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) fail(replacementError());
        else bytes.remove_prefix(size_t(written));
    }
    return error_;
}

std::error_code ReplacementFile::setMode(unsigned mode) {
    if (!error_ && ::fchmod(fd_, mode_t(mode)) != 0) fail(replacementError());
    return error_;
}

std::error_code ReplacementFile::commit() {
    if (!error_ && ::fsync(fd_) != 0) fail(replacementError());
    if (fd_ >= 0 && ::close(fd_) != 0) fail(replacementError());
    fd_ = -1;
    if (!error_ && ::rename(copy_.c_str(), target_.c_str()) != 0) fail(replacementError());
    if (error_) return error_;   // the destructor removes the copy
    copy_.clear();
    syncFolder(target_.parent_path());
    return {};
}

}  // namespace foundation
