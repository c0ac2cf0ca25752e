#include "foundation/Files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace foundation {
namespace fs = std::filesystem;
using Path = Files::Path;
namespace {

std::error_code lastError() {
    return std::error_code(errno, std::generic_category());
}

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Makes a finished rename durable.
void syncFolder(const Path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string leftoverPrefix(std::string_view targetName) {
    return "." + std::string(targetName) + ".";
}

}  // namespace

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

std::error_code Files::remove(const Path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    return error;
}

std::error_code Files::move(const Path& from, const Path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error != std::errc::cross_device_link) return error;
    if (auto copyError = copy(from, to)) return copyError;
    return remove(from);
}

std::error_code Files::setAsideDamaged(const Path& file, Path& aside) {
    aside = file;
    aside += ".corrupt";
    return move(file, aside);
}

std::error_code Files::copy(const Path& from, const Path& to) {
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return error;
}

std::optional<std::uint64_t> Files::size(const Path& path) {
    std::error_code error;
    const auto bytes = fs::file_size(path, error);
    if (error) return std::nullopt;
    return bytes;
}

std::vector<std::string> Files::list(const Path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::ranges::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> Files::readFile(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::error_code Files::writeFileAtomically(const Path& path, std::string_view bytes) {
    const Path folder = path.parent_path();
    const Path temporary = folder / (leftoverPrefix(path.filename().string()) + temporaryName(".tmp"));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return lastError();
    std::error_code error = writeAll(fd, bytes);
    if (!error && ::fsync(fd) != 0) error = lastError();
    if (::close(fd) != 0 && !error) error = lastError();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = lastError();
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(folder);
    return {};
}

bool Files::isAtomicWriteLeftover(std::string_view fileName, std::string_view targetName) {
    return fileName.starts_with(leftoverPrefix(targetName)) && fileName.ends_with(".tmp");
}

std::string Files::randomUuid() {
    uint8_t bytes[16];
    std::size_t filled = 0;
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
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

std::string Files::temporaryName(std::string_view suffix) {
    return randomUuid() + std::string(suffix);
}

std::optional<Path> Files::childPath(const Path& folder, std::string_view name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return std::nullopt;
    return folder / Path(std::string(name));
}

}  // namespace foundation
