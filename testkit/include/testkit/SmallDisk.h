// A small file system of a test's own, to fill up: what a full disk does to a writer is seen
// on a real one (the writer's own write, fsync or close fails with ENOSPC where it would on a
// device), not through a stand-in that fails on cue.
//
// It is a tmpfs mounted in a mount namespace of the calling thread: nothing outside sees it,
// and it goes when the program ends, however it ends. The thread that makes it and the threads
// it starts afterwards see it; threads started before do not, so a test makes it before it
// starts what writes there. Mounting needs root (CI runs as root) or, in a program that has no
// other thread yet, a user namespace; where neither is allowed, ready() is false and whyNot()
// says why, for the test to skip that case and say so. A thread that was running before (a
// worker the program keeps, such as a request thread) is shown the disk by showToThisThread(),
// called on that thread.
//
// Header-only and below every module, so the engine's tests use it as the platform's do.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace testkit {

class SmallDisk {
public:
    // A file system of size bytes (2 MB unless said otherwise).
    explicit SmallDisk(size_t size = size_t(2) << 20) {
        char pattern[] = "/tmp/small-disk-XXXXXX";
        if (!mkdtemp(pattern)) {
            whyNot_ = std::string("no folder for the mount: ") + std::strerror(errno);
            return;
        }
        path_ = pattern;
        if (!enterOwnMountNamespace()) return;
        const std::string options = "size=" + std::to_string(size) + ",mode=0777";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            whyNot_ = std::string("mounting a tmpfs is not allowed here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        namespace_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    }
    ~SmallDisk() {
        release();
        if (namespace_ >= 0) ::close(namespace_);
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ready() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    // The mount point, without a trailing "/".
    const std::string& path() const { return path_; }

    // Bytes a writer can still take.
    size_t freeBytes() const {
        struct statvfs info{};
        return ::statvfs(path_.c_str(), &info) == 0 ? size_t(info.f_bavail) * info.f_frsize : 0;
    }

    // Takes all the room but about leave bytes (whole pages) with a file of its own, so that the
    // writers' next writes fail with ENOSPC. false when the room could not be taken.
    bool fill(size_t leave = 0) {
        release();
        filler_ = ::open((path_ + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (filler_ < 0) return false;
        static const char kZeros[64 * 1024] = {};
        off_t taken = 0;
        for (size_t chunk = sizeof kZeros; chunk > 0;) {
            const ssize_t n = ::write(filler_, kZeros, chunk);
            if (n > 0) {
                taken += n;
            } else if (n < 0 && errno == ENOSPC) {
                chunk /= 2;  // the last pages take smaller writes
            } else if (n < 0 && errno != EINTR) {
                return false;
            }
        }
        const off_t keep = taken > off_t(leave) ? taken - off_t(leave) : 0;
        return ::ftruncate(filler_, keep) == 0;
    }

    // Called on a thread started before the disk was made: that thread sees the disk from now
    // on (it leaves the file-system context it shared with the threads of its process and joins
    // the disk's mount namespace, which outlives the disk harmlessly). Needs root; the reason
    // when it cannot, empty when it did.
    std::string showToThisThread() const {
        if (!mounted_ || namespace_ < 0) return "the disk is not mounted";
        if (::unshare(CLONE_FS) != 0 || ::setns(namespace_, CLONE_NEWNS) != 0)
            return std::string("this thread cannot join the disk's mount namespace: ") + std::strerror(errno);
        return {};
    }

    // Gives the room back.
    void release() {
        if (filler_ < 0) return;
        ::close(filler_);
        filler_ = -1;
        ::unlink((path_ + "/.filler").c_str());
    }

private:
    // The mount must reach no one else: a namespace of this thread's own whose mounts do not
    // propagate back.
    bool enterOwnMountNamespace() {
        if (::unshare(CLONE_NEWNS) != 0 && !enterUserNamespace()) return false;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            whyNot_ = std::string("cannot make the mounts private: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Without root: a user namespace (refused to a program that already runs threads).
    bool enterUserNamespace() {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            whyNot_ = std::string("no mount namespace of the test's own: ") + std::strerror(errno);
            return false;
        }
        const bool mapped = writeText("/proc/self/setgroups", "deny") &&
                            writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                            writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        if (!mapped) whyNot_ = "cannot map the user into its namespace";
        return mapped;
    }

    static bool writeText(const char* path, const std::string& text) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        return ok;
    }

    std::string path_;
    std::string whyNot_;
    bool mounted_ = false;
    int namespace_ = -1;   // the mount namespace the disk was made in
    int filler_ = -1;
};

}  // namespace testkit
