#include "LocalImageFiles.h"

#include <crypto/Digest.h>
#include <foundation/AppFolders.h>
#include <foundation/PercentEscapes.h>

namespace shell::local_image_files {
namespace {

// The longest file name the file systems we run on take (NAME_MAX).
constexpr size_t kMaxFileNameBytes = 255;
constexpr std::string_view kPrefix = "localCacheImage";
constexpr std::string_view kSuffix = ".png";

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isEscapeAt(std::string_view text, size_t i) {
    return text[i] == '%' && text.size() - i >= 3 && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]);
}

}  // namespace

std::filesystem::path folder() { return foundation::AppFolders::shared().caches() / "localhost"; }

std::string escapedAddress(std::string_view address) {
    std::string escaped;
    size_t runStart = 0;
    for (size_t i = 0; i < address.size(); ++i) {
        if (!isEscapeAt(address, i)) continue;
        escaped += foundation::addPercentEscapes(address.substr(runStart, i - runStart), foundation::EscapeSetKind::UrlIllegal);
        escaped += address.substr(i, 3);
        runStart = i + 3;
        i += 2;
    }
    escaped += foundation::addPercentEscapes(address.substr(runStart), foundation::EscapeSetKind::UrlIllegal);
    return escaped;
}

std::string cacheName(std::string_view escaped) {
    std::string name;
    for (char c : escaped)
        if (c != '/' && c != '.' && c != ':') name.push_back(c);
    if (kPrefix.size() + name.size() + kSuffix.size() > kMaxFileNameBytes)
        return crypto::hexDigest(crypto::DigestKind::Sha256, name);
    return name;
}

std::string cacheFileName(std::string_view name) { return std::string(kPrefix) + std::string(name) + std::string(kSuffix); }

std::optional<std::filesystem::path> fileNamed(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    return folder() / std::string(name);
}

}  // namespace shell::local_image_files
