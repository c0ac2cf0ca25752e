// The configuration documents the stand-in serves: the version reply, the city directory and
// hot cities (JSON in code page 936, as the engine reads its records), the three style files
// and the resource pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "map_server/LevelGrid.h"

namespace map_server {

class CityGenerator;
struct ServerVersions;

// The town of the synthetic city in the directory.
constexpr int kTownId = 131;
constexpr const char* kTownStem = "mingdu";

// A city of the directory below the country: the town first, then made-up cities away from
// the synthetic area whose names run to odd and even byte lengths in code page 936, some
// with second bytes that are ASCII brackets, braces, "@", "|" or a backslash.
struct DirectoryCity {
    int id;
    std::u16string name;
    std::string stem;
    Rect bounds;
};
std::vector<DirectoryCity> directoryCities(const CityGenerator& city);

// {"fver":1,"dver":version,"cities":[...]}: the country with every city below it, or the
// cities alone as the hot-city list. townFileSize is the town's "s" (0 without a file).
std::string directoryDocument(const CityGenerator& city, uint32_t version, bool hotCities, size_t townFileSize);

// UTF-8 JSON: {"result":{"error":0},"content":{v_dat, v_note, v_msty, v_isty, v_ssty, v_cdx,
// v_hot, v_rsc, v_date},"extend":[{"cityid","ver","size"}...]} for the given offline files.
struct OfflineFile {
    int cityId;
    size_t size;
};
std::string versionDocument(uint32_t dataVersion, const ServerVersions& versions, const std::vector<OfflineFile>& files);

// The configuration records an application carries for the stand-in city, in the engine's
// own file forms: the directory ("DVDirectory.cfg"), the hot cities ("DVHotcity.cfg") and the
// version record ("DVVersion.cfg") of a device holding these versions, each also under its
// "_Retina" name. With the server's versions a first start knows the town before any update
// check, and the check then finds nothing to fetch.
struct RecordFile {
    std::string name;
    std::string bytes;
};
std::vector<RecordFile> bundledRecords(const CityGenerator& city, const ServerVersions& versions);

// A style file with no styles: its MD5 over bytes 64.., the format number (102 map and
// satellite, 103 traffic) at 68, one display mode with a background colour and one empty level.
std::string styleFile(uint32_t format);
// A complete resource pack (format 1, "ua" 0) with empty point, line and image lists.
std::string resourcePack(uint32_t version);

// UTF-8 text in code page 936; characters it lacks are dropped.
std::string toCodePage936(const std::string& utf8);

}  // namespace map_server
