/*
 * Wraps std::filesystem and POSIX calls in file operations that report failure as an error code,
 * an empty optional or false, and never throw. Copies of a regular file and whole-file writes go
 * through ReplacementFile, which writes beside the target and replaces it only on commit. move
 * tries a rename first and falls back to copy then remove when the rename crosses file systems.
 * randomUuid supplies random names for temporary files.
 */
#include "foundation/Files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "foundation/ReplacementFile.h"

namespace foundation {
namespace fs = std::filesystem;
using Path = Files::Path;
namespace {

// Must be called right after the failing call, before anything else can overwrite errno.
std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

// Copies a regular file into a replacement of the target, with the source's permission bits.
std::error_code copyFileReplacing(const Path& from, const Path& to) {
    // O_CLOEXEC keeps the descriptor out of any program started by exec while the copy runs.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return lastError();
    ReplacementFile copy(to);
    struct stat info {};
    // The mode is copied only if fstat succeeds; the 07777 mask keeps permission, setuid, setgid
    // and sticky bits and drops the file-type bits.
    if (::fstat(in, &info) == 0) (void)copy.setMode(info.st_mode & 07777);
    static constexpr std::size_t kPiece = 256 * 1024;
    std::string piece(kPiece, '\0');
    std::error_code error;
    // Write results are not checked one by one: the loop ends on copy.error(), on a read error, or
    // at end of file when read returns 0.
    while (!error && !copy.error()) {
        const ssize_t n = ::read(in, piece.data(), piece.size());
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = lastError();
        if (n <= 0) break;
        (void)copy.write(std::string_view(piece.data(), std::size_t(n)));
    }
    ::close(in);
    // On a read error commit is skipped, so the target is not replaced by a partial copy.
    if (error) return error;
    return copy.commit();
}

}  // namespace

// Any error, such as permission denied on a parent directory, reads as false.
bool Files::exists(const Path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool Files::isDirectory(const Path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::error_code Files::createDirectories(const Path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    return error;
}

// remove_all deletes a directory with all its contents; a path that does not exist is not an
// error.
std::error_code Files::remove(const Path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    return error;
}

std::error_code Files::move(const Path& from, const Path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) ReplacementFile::removeLeftovers(to);   // of an earlier move across file systems cut short
    // Success and every failure other than a cross-device rename are returned as they are.
    if (error != std::errc::cross_device_link) return error;
    // The source is removed only once the copy has succeeded, so a failed fallback leaves the
    // source in place.
    if (auto copyError = copy(from, to)) return copyError;
    return remove(from);
}

// For example "data.db" goes to "data.db.corrupt"; aside is set even when the move fails.
std::error_code Files::setAsideDamaged(const Path& file, Path& aside) {
    aside = file;
    aside += ".corrupt";
    return move(file, aside);
}

std::error_code Files::copy(const Path& from, const Path& to) {
    std::error_code error;
    // A regular file goes through the replacement; directories and other kinds are copied
    // recursively, overwriting existing files. An error from the type check, such as a missing
    // source, is returned.
    if (fs::is_regular_file(from, error)) return copyFileReplacing(from, to);
    if (error) return error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return error;
}

// Empty on any error, for example a missing path or a directory.
std::optional<std::uint64_t> Files::size(const Path& path) {
    std::error_code error;
    const auto bytes = fs::file_size(path, error);
    if (error) return std::nullopt;
    return bytes;
}

std::vector<std::string> Files::list(const Path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // Iteration stops at the first error and keeps the names gathered so far, so a missing folder
    // gives an empty list; names are sorted before return.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::ranges::sort(names.begin(), names.end());
    return names;
}

// Empty when the file cannot be opened or the read fails badly; an existing empty file gives an
// empty string.
std::optional<std::string> Files::readFile(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The target changes only when commit runs; the write's own result is ignored here.
std::error_code Files::writeFileAtomically(const Path& path, std::string_view bytes) {
    ReplacementFile file(path);
    (void)file.write(bytes);
    return file.commit();
}

std::string Files::randomUuid() {
    uint8_t bytes[16];
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for, so it loops until all 16 are filled.
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            continue;
        }
        // Interrupted: try again. Anything else means a kernel without
        // getrandom, below what this program supports.
        if (errno != EINTR) std::abort();
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);   // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);   // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus 4
        // dashes, 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

// With suffix ".tmp" the name is 40 characters: the 36 of the UUID and the suffix.
std::string Files::temporaryName(std::string_view suffix) {
    return randomUuid() + std::string(suffix);
}

// Rejecting empty, ".", "..", and any name holding '/' or NUL means a result is always a direct
// child of folder; "a/b" or ".." gives nothing.
std::optional<Path> Files::childPath(const Path& folder, std::string_view name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return std::nullopt;
    return folder / Path(std::string(name));
}

}  // namespace foundation
