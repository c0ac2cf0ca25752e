// A new copy of a file written beside it and renamed over it only once whole: a write that
// fails (a full disk, a crash) leaves the old file as it was.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace foundation {

// The copy is ".<target name>.<uuid>.tmp" in the target's folder, made private (0600) and
// locked (flock) until it is renamed or removed. The first failure sticks: later writes do
// nothing and commit() returns it. A copy never committed is removed when the object goes. One
// thread at a time.
class ReplacementFile {
public:
    // Removes the copies of earlier writers of the target that died midway, then makes its own.
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // The first failure so far (the copy could not be made, a write failed).
    std::error_code error() const { return error_; }

    std::error_code write(std::string_view bytes);
    // The copy's permission bits (a moved file keeps its own).
    std::error_code setMode(unsigned mode);
    // Flushes the copy to the disk, renames it over the target and flushes the folder; on a
    // failure the copy is removed and the target is untouched.
    [[nodiscard]] std::error_code commit();

    // Removes the copies beside `target` whose writers are gone (killed midway): a copy still
    // locked belongs to a writer at work, in this process or another, and stays. Where the file
    // system cannot lock, nothing is removed.
    static void removeLeftovers(const std::filesystem::path& target);

private:
    void fail(std::error_code error);

    std::filesystem::path target_;
    std::filesystem::path copy_;
    int fd_ = -1;
    std::error_code error_;
};

}  // namespace foundation
