// The configuration documents of the stand-in: directory JSON in code page 936, the version
// reply, and the style files and resource pack it makes when no files are given.
#include "map_server/ConfigDocuments.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "HttpRules.h"
#include "ServerFixture.h"
#include "map_server/CityGenerator.h"

using Json = nlohmann::json;

namespace {

// The tests compare against UTF-8 literals, so the directory bytes are converted back. Each
// two-byte character becomes at most three UTF-8 bytes and each single byte one, so twice the
// input plus slack is enough room.
std::string fromCodePage936(const std::string& bytes) {
    iconv_t converter = iconv_open("UTF-8", "CP936");
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size(), outLeft = out.size();
    char* at = out.data();
    const size_t result = iconv(converter, &in, &inLeft, &at, &outLeft);
    iconv_close(converter);
    // A failed conversion is reported but the test goes on with whatever was converted.
    EXPECT_NE(result, size_t(-1)) << "not code page 936 text";
    out.resize(size_t(at - out.data()));
    return out;
}

// Reads a little-endian u32, matching the fields the documents write.
uint32_t u32At(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

}  // namespace

TEST(ConfigDocuments, TheDirectoryIsCodePage936WithNamesOfOddAndEvenLengths) {
    const map_server::CityGenerator city(1, 2);
    const std::string document = map_server::directoryDocument(city, 7, false, 12345);
    const Json parsed = Json::parse(fromCodePage936(document));
    EXPECT_EQ(parsed["fver"], 1);
    EXPECT_EQ(parsed["dver"], 7);
    ASSERT_EQ(parsed["cities"].size(), 1u);
    const Json& country = parsed["cities"][0];
    EXPECT_EQ(country["n"], "全国");
    EXPECT_EQ(country["cl"], 0);
    const auto cities = map_server::directoryCities(city);
    ASSERT_EQ(country["c"].size(), cities.size());
    bool odd = false, even = false, asciiSecondByte = false;
    for (size_t k = 0; k < cities.size(); ++k) {
        const Json& record = country["c"][k];
        EXPECT_EQ(record["i"], cities[k].id);
        EXPECT_EQ(record["cl"], 2);
        const std::string bytes = map_server::toCodePage936(record["n"].get<std::string>());
        (bytes.size() % 2 ? odd : even) = true;
        for (size_t b = 0; b + 1 < bytes.size(); ++b)
            if (uint8_t(bytes[b]) >= 0x81 && uint8_t(bytes[b + 1]) < 0x80) asciiSecondByte = true, ++b;
        // Every city lies inside the country, and none but the town meets the synthetic area.
        EXPECT_GE(record["bl"].get<int64_t>(), country["bl"].get<int64_t>());
        EXPECT_LE(record["br"].get<int64_t>(), country["br"].get<int64_t>());
        // Only the town's bounds meet the generated region, which confirms the other cities are
        // placed outside it.
        EXPECT_EQ(cities[k].bounds.intersects(city.regionBounds()), cities[k].id == map_server::kTownId);
    }
    EXPECT_TRUE(odd && even && asciiSecondByte);
    // The stamp passed in (12345) reaches the first city record, along with its "its" value and
    // stem.
    EXPECT_EQ(country["c"][0]["s"], 12345);
    EXPECT_EQ(country["c"][0]["its"], 3);
    EXPECT_EQ(country["c"][0]["p"], map_server::kTownStem);

    // With the hot flag set, the directory lists only the town.
    const Json hot = Json::parse(fromCodePage936(map_server::directoryDocument(city, 3, true, 0)));
    ASSERT_EQ(hot["cities"].size(), 1u);
    EXPECT_EQ(hot["cities"][0]["n"], "明都市");
}

TEST(ConfigDocuments, StyleFilesCarryTheirDigestAndFormat) {
    for (uint32_t format : {102u, 103u}) {
        const std::string file = map_server::styleFile(format);
        ASSERT_GT(file.size(), 72u);
        // The first 32 bytes are the digest of everything from byte 64, and the format number sits
        // at 68.
        EXPECT_EQ(file.substr(0, 32), map_server::md5Hex(file.substr(64)));
        EXPECT_EQ(u32At(file, 68), format);
        EXPECT_EQ(uint8_t(file[72]), 1);  // one mode
        // At byte 73 is the mode's offset. The mode holds a level count at +4 and, at +5, the kind
        // table's offset, which here points at the file's last byte.
        const uint32_t mode = u32At(file, 73);
        ASSERT_LT(mode + 9, file.size());
        EXPECT_EQ(uint8_t(file[mode + 4]), 1);  // one level
        EXPECT_EQ(u32At(file, mode + 5), file.size() - 1);  // the kind table: no kinds
    }
}

TEST(ConfigDocuments, TheResourcePackIsCompleteAndCarriesItsDigest) {
    const std::string pack = map_server::resourcePack(9);
    // The pack is "RS", a u32 version, a u32 1, the index length, and a 32-byte digest of
    // everything from byte 46. The JSON index follows, then the files at offsets counted from the
    // index's end.
    EXPECT_EQ(pack.substr(0, 2), "RS");
    EXPECT_EQ(u32At(pack, 2), 9u);
    EXPECT_EQ(u32At(pack, 6), 1u);
    const uint32_t indexBytes = u32At(pack, 10);
    EXPECT_EQ(pack.substr(14, 32), map_server::md5Hex(pack.substr(46)));
    const Json index = Json::parse(pack.substr(46, indexBytes));
    EXPECT_EQ(index["ua"], 0);
    for (const Json& entry : index["files"]) {
        const std::string bytes = pack.substr(46 + indexBytes + entry["p"].get<size_t>(), entry["l"].get<size_t>());
        EXPECT_TRUE(Json::parse(bytes).is_array()) << entry["n"];
    }
}

TEST(ConfigDocuments, StyleRoutesPreferTheFilesFolder) {
    // The process id in the folder name keeps parallel runs from sharing a folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("map-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "trafficstyle.sty", std::ios::binary) << "from the folder";
    map_server::MapServerOptions options;
    options.filesDir = folder.string();
    options.versions.resourcePack = 4;
    auto server = maptest::startServer(options);
    // The folder holds one file, so this route serves it as it is, while the next route falls back
    // to the generated style.
    EXPECT_EQ(maptest::get(server->port(), "/high/?qt=vFile&c=istyle&fv=103").body, "from the folder");
    EXPECT_EQ(maptest::get(server->port(), "/high/?qt=vFile&c=mstyle&fv=102").body, map_server::styleFile(102));
    const auto pack = maptest::get(server->port(), "/high/?qt=vFile&c=rsc&v=0&serv=4&fv=1", "Range: bytes=0-\r\n");
    // A request with a range header gets a 206 carrying the whole pack.
    EXPECT_EQ(pack.status, 206);  // the loader asks every download with a range
    EXPECT_EQ(pack.body, map_server::resourcePack(4));
    auto directory = maptest::get(server->port(), "/low/?qt=vFile&c=cityidx&v=0&fv=1");
    // The directory is declared gbk, matching its code page 936 bytes.
    EXPECT_EQ(directory.headers["content-type"], "application/json; charset=gbk");
    std::filesystem::remove_all(folder);
}
