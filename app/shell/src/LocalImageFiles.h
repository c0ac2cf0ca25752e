// Where the image view keeps its pictures: the local image folder, the cache file name of an
// address, and names from outside checked to stay one plain file inside the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell::local_image_files {

// The Caches folder's "localhost" folder (not created here; PropertiesFileReading::localHostPath
// makes it).
std::filesystem::path folder();

// The address as a URL asks for it: what may not stand in a URL is percent-escaped, while an
// escape already there ("%20") is kept rather than escaped again.
std::string escapedAddress(std::string_view address);

// The escaped address without "/", "." and ":" (so addresses that differ only in those share a
// picture), or its SHA-256 when the file name would be too long for the file system.
std::string cacheName(std::string_view escaped);
// "localCacheImage" + name + ".png".
std::string cacheFileName(std::string_view name);

// The file of a name inside the folder; nothing for a name that could leave it or name a
// subfolder: empty, holding "/", ".." or NUL.
std::optional<std::filesystem::path> fileNamed(std::string_view name);

}  // namespace shell::local_image_files
