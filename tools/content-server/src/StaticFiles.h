// Resource files served from a folder: documents of the data set and the generated media.
#pragma once

#include "ReplyWriter.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace content_server {

// The regular file that a decoded request path names inside root; empty when the path has a
// ".." part, a NUL or a backslash, or leads out of root through a link, or names no file.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root, std::string_view relative);

std::string contentTypeFor(const std::filesystem::path& file);

// The file as a reply. In XML, XHTML, HTML and JSON documents every "{base}" becomes
// resourceBase, so documents can link to the server whatever its port.
std::optional<Reply> fileReply(const std::filesystem::path& file, const std::string& resourceBase);

}  // namespace content_server
