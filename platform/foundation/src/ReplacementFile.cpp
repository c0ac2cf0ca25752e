#include "foundation/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "LeftoverNames.h"
#include "foundation/Files.h"

namespace foundation {
namespace {

// A cleaner that lists a fresh copy before its writer has locked it may take it; the writer then
// starts over under a new name. Each name is new, so a second loss needs a second cleaner at
// that very moment.
constexpr int kCopyAttempts = 4;

// errno as an error (named apart from Files.cpp's: the files of a target share unity batches).
std::error_code replacementError() { return std::error_code(errno, std::generic_category()); }

// Makes a finished rename durable.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Locks a copy just made. False when a cleaner holds it or has already unlinked it. A file system
// that cannot lock at all keeps the copy unlocked (and its cleaners then remove nothing).
bool lockOwnCopy(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_nlink > 0;
}

// Removes a copy whose lock can be taken: its writer died (a writer keeps the lock until the copy
// is renamed over the target or unlinked). Copy names are never used twice, so the name still
// leads to the file locked here, or to nothing once its writer renamed it.
void removeIfAbandoned(const std::filesystem::path& copy) {
    const int fd = ::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(copy.c_str());
    ::close(fd);
}

}  // namespace

// Every write of a file looks through its folder, which may hold thousands of pictures: the
// names are read in place and only a copy's is made into a path.
void ReplacementFile::removeLeftovers(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    DIR* entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!entries) return;
    const std::string name = target.filename().string();
    while (const dirent* entry = ::readdir(entries))
        if (isLeftoverName(entry->d_name, name)) removeIfAbandoned(folder / entry->d_name);
    ::closedir(entries);
}

ReplacementFile::ReplacementFile(std::filesystem::path target) : target_(std::move(target)) {
    removeLeftovers(target_);
    const std::string prefix = leftoverPrefix(target_.filename().string());
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        copy_ = target_.parent_path() / (prefix + Files::temporaryName(".tmp"));
        fd_ = ::open(copy_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = replacementError();
            break;
        }
        if (lockOwnCopy(fd_)) return;
        ::close(fd_);   // the cleaner that took it unlinks it
        fd_ = -1;
    }
    if (!error_) error_ = std::make_error_code(std::errc::resource_unavailable_try_again);
    copy_.clear();
}

// The copy goes before its lock does, so no cleaner sees it unlocked.
ReplacementFile::~ReplacementFile() {
    if (!copy_.empty()) ::unlink(copy_.c_str());
    if (fd_ >= 0) ::close(fd_);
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

// The copy stays open, and so locked, until it has its new name: closed before, it would look
// abandoned to a cleaner. Once fsync has succeeded, closing has nothing left to report.
std::error_code ReplacementFile::commit() {
    if (!error_ && ::fsync(fd_) != 0) fail(replacementError());
    if (!error_ && ::rename(copy_.c_str(), target_.c_str()) != 0) fail(replacementError());
    if (error_) return error_;   // the destructor removes the copy
    copy_.clear();
    ::close(fd_);
    fd_ = -1;
    syncFolder(target_.parent_path());
    return {};
}

}  // namespace foundation
