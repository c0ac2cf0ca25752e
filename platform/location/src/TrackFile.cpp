/*
 * Reads a whole track file and chooses its reader by the first non-blank byte after any UTF-8 byte
 * order mark: '<' means GPX; anything else, an empty file too, is read as NMEA.
 */
#include "location/Track.h"

#include "foundation/Files.h"

namespace location {

Track readTrackFile(const std::filesystem::path& path) {
    const std::optional<std::string> text = foundation::Files::readFile(path);
    if (!text) return Track{{}, "cannot read the track file " + path.string()};
    std::string_view content = *text;
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);   // a byte order mark
    const size_t first = content.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && content[first] == '<') return parseGpxTrack(content);
    return parseNmeaTrack(content);
}

}  // namespace location
