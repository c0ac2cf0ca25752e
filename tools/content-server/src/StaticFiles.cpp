/*
 * Maps a decoded request path to a regular file under the served folder and turns that file into a
 * 200 reply whose content type follows its extension. resolveInside runs first. It refuses any
 * path with a ".." part, a NUL or a backslash, then canonicalises both root and file so that a
 * symbolic link cannot lead outside. Only after that does fileReply read the bytes. Documents with
 * one of the four template extensions get every "{base}" replaced before the reply is built.
 */
#include "StaticFiles.h"

#include <algorithm>
#include <map>

#include "stand_in/FileBytes.h"

namespace content_server {
namespace {

// Built once, on the first call, as a function-local static. Lookup is by exact extension text, so
// ".PNG" is not ".png" and falls to the octet-stream default.
const std::map<std::string, std::string>& contentTypes() {
    static const std::map<std::string, std::string> types = {
        {".xml", "application/xml; charset=utf-8"},
        {".xhtml", "application/xhtml+xml; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".m3u8", "application/vnd.apple.mpegurl"},
        {".ts", "video/mp2t"},
    };
    return types;
}

// Only these four text formats get "{base}" substitution; every other file, media included, is
// sent byte for byte.
bool isTemplate(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return extension == ".xml" || extension == ".xhtml" || extension == ".html" || extension == ".json";
}

}  // namespace

std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root, std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos || relative.find('\\') != std::string_view::npos)
        return std::nullopt;
    const std::filesystem::path wanted(relative);
    for (const auto& part : wanted)
        if (part == "..") return std::nullopt;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(root, error);
    if (error) return std::nullopt;
    const std::filesystem::path file = std::filesystem::weakly_canonical(base / wanted.relative_path(), error);
    if (error) return std::nullopt;
    // A link inside the folder must not lead out of it.
    const auto [rootEnd, fileAt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    // The base must be a prefix of the file element by element, not character by character, so a
    // root "/srv/data" does not accept "/srv/data2/x".
    if (rootEnd != base.end()) return std::nullopt;
    // weakly_canonical accepts paths that do not exist, so missing targets and directories are
    // refused here.
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return file;
}

std::string contentTypeFor(const std::filesystem::path& file) {
    const auto it = contentTypes().find(file.extension().string());
    return it == contentTypes().end() ? "application/octet-stream" : it->second;
}

std::optional<Reply> fileReply(const std::filesystem::path& file, const std::string& resourceBase) {
    std::optional<std::string> bytes = stand_in::readFileBytes(file);
    if (!bytes) return std::nullopt;
    std::string body = std::move(*bytes);
    if (isTemplate(file)) {
        for (size_t at = body.find("{base}"); at != std::string::npos; at = body.find("{base}", at + resourceBase.size()))
            body.replace(at, 6, resourceBase);
    }
    return Reply{200, contentTypeFor(file), std::move(body)};
}

}  // namespace content_server
