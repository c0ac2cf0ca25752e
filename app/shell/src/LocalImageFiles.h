// Where the image view keeps its pictures: the local image folder, the cache file name of an
// address, names from outside checked to stay one plain file inside the folder, and the size of
// the picture a cache copy was made from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A cache copy holds a picture at the size a view showed it, which may be smaller than the
// picture; it carries the picture's own size in pixels (in a chunk of the program's own, which
// other readers skip), so that a larger view later knows whether the picture has more to show.
struct PictureSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
// The PNG with the picture's size after its header; the bytes unchanged when they are no PNG.
std::vector<uint8_t> withPictureSize(std::vector<uint8_t> png, PictureSize picture);
// The picture's size a copy carries; none for a copy without it (an earlier version's) or with
// it damaged.
std::optional<PictureSize> pictureSizeOf(std::span<const uint8_t> png);

}  // namespace shell::local_image_files
