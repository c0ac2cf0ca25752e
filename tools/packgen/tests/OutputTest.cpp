// The city's pack and style files as the build writes them, read back through the engine:
// the digests the data engine checks, every record the description asks for, the images
// the records and the map control name, and the engine manager installing them.
#if __has_include("framework/map/style/VStyle.h")

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "framework/data/config/BVDCConfig.h"
#include "framework/map/appman/AppMan.h"
#include "framework/map/style/VStyle.h"
#include "packgen/Generator.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vsi/posix/VPlatform.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as an empty vector, so the comparisons against it fail
// instead of throwing.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Digests with the engine's own MD5 rather than the generator's md5Hex, so the check matches what
// the engine computes. The array has room for 32 hex characters and a terminator.
std::string EngineMd5(const uint8_t* bytes, size_t size) {
    char hex[33] = {};
    _tavin_vi::MD5().GetHexDigest(hex, bytes, unsigned(size));
    return hex;
}

// Narrows each character to one byte, which is enough to compare the ASCII image names used here.
std::string Text(const CVString& text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) out += char(text.GetAt(i));
    return out;
}

// Passes folders to the engine with a trailing slash.
CVString Folder(const fs::path& path) { return CVString((path.string() + "/").c_str()); }

const fs::path kPackDir = PACKGEN_PACK_DIR;

// Regenerates from the city description named by PACKGEN_CITY_STYLE and requires each of the four
// generated files to match, byte for byte, the one in the pack folder.
TEST(Output, TheBuildWritesWhatTheDescriptionMakes) {
    std::ifstream in(PACKGEN_CITY_STYLE);
    packgen::Description description;
    std::vector<packgen::GeneratedFile> files;
    std::string error;
    ASSERT_TRUE(packgen::parseDescription(std::string(std::istreambuf_iterator<char>(in), {}), description, error))
        << error;
    ASSERT_TRUE(packgen::generate(description, files, error)) << error;
    ASSERT_EQ(files.size(), 4u);
    for (const packgen::GeneratedFile& file : files) EXPECT_EQ(ReadFile(kPackDir / file.name), file.bytes) << file.name;
}

// The pack must start with "RS", hold 1 at byte 6, and carry at bytes 14 to 45 the 32-character
// digest of everything from byte 46. That digested payload may be at most 1 MiB. Each style file
// carries the digest of everything after its 64-byte head in its first 32 bytes, and its format as
// a little-endian word at bytes 68 to 71, right after the header word.
TEST(Output, CarriesTheDigestsAndFormatsTheDataEngineChecks) {
    ASSERT_EQ(_tavin_vi::V_GlobalInit(), 1);
    const Bytes pack = ReadFile(kPackDir / "ResPack.rs");
    ASSERT_GT(pack.size(), 46u);
    EXPECT_EQ(std::string(pack.begin(), pack.begin() + 2), "RS");
    EXPECT_EQ(pack[6], 1);  // the family (format) downloads must have
    EXPECT_LE(pack.size() - 46, 1048576u);  // digested whole
    EXPECT_EQ(std::string(pack.begin() + 14, pack.begin() + 46), EngineMd5(pack.data() + 46, pack.size() - 46));
    struct Style { const char* name; uint32_t format; };
    const Style styles[] = {{"mapstyle.sty", 102}, {"trafficstyle.sty", 103}, {"satellitestyle.sty", 102}};
    for (const Style& s : styles) {
        SCOPED_TRACE(s.name);
        const Bytes style = ReadFile(kPackDir / s.name);
        // More than 73 bytes guarantees the format word and the mode count byte at 72 are present.
        ASSERT_GT(style.size(), 73u);
        EXPECT_EQ(std::string(style.begin(), style.begin() + 32), EngineMd5(style.data() + 64, style.size() - 64));
        EXPECT_EQ(uint32_t(style[68] | style[69] << 8 | style[70] << 16 | uint32_t(style[71]) << 24), s.format);
    }
}

// The style engine over the build's pack folder, as the map control opens it.
class CityStyle : public testing::Test {
protected:
    // The engine needs these calls in this order: open the pack, load the styles, then set the
    // mode.
    void SetUp() override {
        ASSERT_EQ(_tavin_vi::V_GlobalInit(), 1);
        IVInterface* component = nullptr;
        ASSERT_EQ(CVStyle::CreateInstance(CVString(CVStyle::kInterfaceName), &component), 0u);
        style = static_cast<CVStyle*>(component);
        ASSERT_EQ(style->OpenPack(Folder(kPackDir), CVString("ResPack.rs")), 1);
        ASSERT_EQ(style->LoadStyles(), 1);
        ASSERT_EQ(style->SetMode(Folder(kPackDir), 160, 0, 1.0f), 1);
    }
    void TearDown() override { style->Release(); }
    CVStyle* style = nullptr;
};

// Each case names a record by kind, id, level and style file; a negative size means no record may
// be found. File 3 names a style file absent from the pack folder, so it too finds nothing.
TEST_F(CityStyle, GetStyleFindsTheDescribedRecords) {
    struct Case {
        uint32_t kind, id;
        int level, file;
        uint32_t colour, second;  // line: colour, casing; region: colour; building: wall, roof;
                                  // text: text, halo; point and icon: 0, value
        int size;                 // line: width; text: size; building: min height
        const char* name;         // image names
    };
    const Case cases[] = {
        {kStyleKindLine, 1001, 9, 0, 0xFF4AA0E8, 0, 1, ""},
        {kStyleKindLine, 1001, 12, 0, 0xFF5AB8F8, 0xFF308AD0, 4, ""},
        {kStyleKindLine, 1001, 16, 0, 0xFF5AB8F8, 0xFF308AD0, 8, ""},
        {kStyleKindLine, 1004, 15, 0, 0xFFC4D0D8, 0, 1, ""},
        {kStyleKindLine, 1102, 12, 0, 0xFF9A9A9A, 0, 3, ""},
        {kStyleKindIcon, 1102, 12, 0, 0, 0xFFFFFFFF, 0, "MapRes/ties.png"},
        {kStyleKindRegion, 2002, 4, 0, 0xFFEBCDA8, 0, 0, ""},
        {kStyleKindRegion, 2001, 9, 0, 0, 0, -1, ""},
        {kStyleKindBuilding, 3001, 18, 0, 0xFFD4DEE6, 0xFFE4ECF2, 0, ""},
        {kStyleKindText, 4002, 13, 0, 0xFF2A4A5A, 0xFFFFFFFF, 12, ""},
        {kStyleKindPoint, 4001, 10, 0, 0, 0x0F051206, 0, "MapRes/shield.png"},  // insets 6, 18, 5, 15
        {kStyleKindPoint, 5001, 16, 0, 0, 0, 0, "MapRes/bank.png"},
        {kStyleKindText, 5020, 5, 0, 0xFF303030, 0xFFFFFFFF, 16, ""},
        {kStyleKindText, 5020, 14, 0, 0, 0, -1, ""},
        {kStyleKindLine, 12, 15, 1, 0xFF3C45E8, 0xFFFFFFFF, 6, ""},
        {kStyleKindLine, 12, 9, 1, 0, 0, -1, ""},
        {kStyleKindText, 4002, 14, 2, 0xFFFFFFFF, 0xFF202020, 12, ""},
        {kStyleKindPoint, 5002, 15, 2, 0, 0, 0, "SatelliteRes/hospital.png"},
        {kStyleKindLine, 1001, 12, 3, 0, 0, -1, ""},  // no street.sty in the pack folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " id " << c.id << " level " << c.level << " file "
                                        << c.file);
        tagStyleRecord* record = style->GetStyle(c.id, c.level, c.kind, c.file);
        if (c.size < 0) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->kind, c.kind);
        // StyleRecordAs yields null for any other record type, so only the branch matching the
        // record's kind runs. A line must be flagged as cased exactly when its case expects a
        // casing colour.
        if (auto* line = StyleRecordAs<LineStyle>(record)) {
            EXPECT_EQ(line->colour, c.colour);
            EXPECT_EQ(line->casingColour, c.second);
            EXPECT_EQ(line->width, c.size);
            EXPECT_EQ((line->flags & LineStyle::kCased) != 0, c.second != 0);
        } else if (auto* region = StyleRecordAs<RegionStyle>(record)) {
            EXPECT_EQ(region->colour, c.colour);
        } else if (auto* building = StyleRecordAs<BuildingStyle>(record)) {
            EXPECT_EQ(building->wallColour, c.colour);
            EXPECT_EQ(building->roofColour, c.second);
            EXPECT_EQ(building->minHeight, c.size);
        } else if (auto* text = StyleRecordAs<TextStyle>(record)) {
            EXPECT_EQ(text->textColour, c.colour);
            EXPECT_EQ(text->haloColour, c.second);
            EXPECT_EQ(text->size, uint32_t(c.size));
        } else if (auto* image = StyleRecordAs<tagImageRes>(record)) {
            EXPECT_EQ(Text(image->name), c.name);
            EXPECT_EQ(image->value, c.second);
            // Each image record's name must also resolve to an image the pack holds.
            EXPECT_EQ(style->GetImage(*image), 1);
        }
    }
    // Looks the shield up again to check its stretch data and its sizes beyond what the table
    // covers.
    auto* shield = StyleRecordAs<tagImageRes>(style->GetStyle(4001, 10, kStyleKindPoint, 0));
    ASSERT_NE(shield, nullptr);
    EXPECT_TRUE(shield->stretchable);
    EXPECT_EQ(shield->StretchInset(1), 18);
    EXPECT_EQ(shield->width, 24u);
    EXPECT_EQ(shield->texHeight, 32u);
}

// Sweeps style files 0 to 2, ids below 7000 and levels 1 to 20, and checks that the pack holds
// every image a point or icon record names and every texture a line names.
TEST_F(CityStyle, EveryImageARecordNamesIsInThePack) {
    int images = 0;
    for (int file = 0; file < 3; ++file)
        for (uint32_t id = 0; id < 7000; ++id)
            for (int level = 1; level <= 20; ++level) {
                for (const uint32_t kind : {kStyleKindPoint, kStyleKindIcon}) {
                    auto* image = StyleRecordAs<tagImageRes>(style->GetStyle(id, level, kind, file));
                    if (!image) continue;
                    ++images;
                    EXPECT_EQ(style->GetImage(*image), 1) << Text(image->name);
                }
                auto* line = StyleRecordAs<LineStyle>(style->GetStyle(id, level, kStyleKindLine, file));
                if (line && !line->textureName.IsEmpty()) {
                    // A line's texture is looked up through an image record made from its name
                    // alone.
                    tagImageRes texture(line->textureName);
                    EXPECT_EQ(style->GetImage(texture), 1) << Text(line->textureName);
                }
            }
    // The count includes the same record met at several levels.
    EXPECT_GT(images, 100);  // the loop met the places and decorations
}

TEST_F(CityStyle, HoldsTheFrameTexturesTheEmptyTilesAndTheSdkLists) {
    for (const char* name : {"background_grid.png", "road.png", "roadhat.png", "roadhalo.png", "roadhalohat.png"}) {
        tagImageRes image{CVString(name)};
        EXPECT_EQ(style->GetImage(image), 1) << name;
        // A width already a power of two needs no texture padding, so the image and texture widths
        // agree.
        EXPECT_EQ(image.width, image.texWidth) << name;  // drawn in powers of two
    }
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(style->GetEmptyHeatMapImage(&bytes, &length), 1);
    // Byte 1 of a PNG signature is 'P'. The engine allocates these bytes, and they are freed
    // through CVMem.
    EXPECT_EQ(bytes[1], 'P');
    _tavin_vi::CVMem::Deallocate(bytes);
    ASSERT_EQ(style->GetSatelliteEmptyImage(&bytes, &length), 1);
    EXPECT_EQ(bytes[0], 0xFF);  // a JPEG
    EXPECT_EQ(bytes[1], 0xD8);
    _tavin_vi::CVMem::Deallocate(bytes);

    tagImageRes* location = style->GetPointImage(1);
    ASSERT_NE(location, nullptr);
    ASSERT_EQ(style->GetImage(*location), 1);
    EXPECT_EQ(location->width, 32u);
    ASSERT_NE(style->GetLineStyle(60), nullptr);
    // Opacity 0.8 gives alpha 204, that is 0xCC, above the colour's blue, green and red bytes;
    // read back, that colour is #3385FF.
    EXPECT_EQ(style->GetLineStyle(60)->colour, 0xCCFF8533u);  // opacity 0.8
    EXPECT_EQ(style->GetLineStyle(61)->dashstyle, 1u);

    float rgba[4];
    // The background of mode 0 comes back as floats from 0 to 1.
    style->GetBackgroundColour(0, rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0xF5 / 255.0f);
    EXPECT_FLOAT_EQ(rgba[2], 0xF0 / 255.0f);
}

// Installs into a temporary documents folder named by process id, cleared before and after. The
// resource folder is set two levels above the pack folder. InitResourcePaths must report the
// engine's resource version and copy each of the four files unchanged into cfg/a. The copy must
// then open and load like the original.
TEST(Output, TheEngineManagerInstallsItAsTheBundledPack) {
    ASSERT_EQ(_tavin_vi::V_GlobalInit(), 1);
    const fs::path documents = fs::temp_directory_path() / ("packgen-install-" + std::to_string(::getpid()));
    fs::remove_all(documents);
    fs::create_directories(documents);
    _tavin_vi::VPlatformInfo info;
    info.resourceDir = CVString(kPackDir.parent_path().parent_path().c_str());  // holds vozori.bundle/files
    info.documentDir = CVString(documents.c_str());
    _tavin_vi::V_SetPlatformInfo(info);
    int version = 0;
    CAppMan::GetInstance()->InitResourcePaths(version);
    EXPECT_EQ(version, CAppMan::kResourceVersion);
    for (const char* name : {"ResPack.rs", "mapstyle.sty", "trafficstyle.sty", "satellitestyle.sty"})
        EXPECT_EQ(ReadFile(documents / "cfg/a" / name), ReadFile(kPackDir / name)) << name;

    IVInterface* component = nullptr;
    ASSERT_EQ(CVStyle::CreateInstance(CVString(CVStyle::kInterfaceName), &component), 0u);
    auto* installed = static_cast<CVStyle*>(component);
    EXPECT_EQ(installed->OpenPack(Folder(documents / "cfg/a"), CVString("ResPack.rs")), 1);
    EXPECT_EQ(installed->LoadStyles(), 1);
    EXPECT_EQ(installed->SetMode(Folder(documents / "cfg/a"), 160, 0, 1.0f), 1);
    EXPECT_NE(installed->GetStyle(1001, 12, kStyleKindLine, 0), nullptr);
    installed->Release();
    fs::remove_all(documents);
}

#if PACKGEN_CITY_RECORDS
// A first start without the map server: the engine manager installs the city's records with
// the pack (at either screen scale), and the data engine's configuration then knows the town,
// where it has satellite imagery and traffic, and the cities offered offline, before any
// update check; its versions are those the server announces, so the check fetches nothing.
TEST(Output, AFirstStartWithoutTheServerKnowsTheTown) {
    ASSERT_EQ(_tavin_vi::V_GlobalInit(), 1);
    const fs::path documents = fs::temp_directory_path() / ("packgen-first-start-" + std::to_string(::getpid()));
    // Runs once for each screen scale, 1 with folder "l" and 2 with folder "h", each time from an
    // emptied documents folder and a fresh CAppMan.
    for (const auto& [scale, folder] : {std::pair{1.0f, "l"}, std::pair{2.0f, "h"}}) {
        SCOPED_TRACE(folder);
        fs::remove_all(documents);
        fs::create_directories(documents);
        _tavin_vi::VPlatformInfo info;
        info.resourceDir = CVString(kPackDir.parent_path().parent_path().c_str());
        info.documentDir = CVString(documents.c_str());
        _tavin_vi::V_SetPlatformInfo(info);
        CAppMan installer;
        tagAppManHostInfo host;
        host.sdkScreenScale = scale;
        installer.SetHostInfo(host);
        int version = 0;
        installer.InitResourcePaths(version);

        CBVDCConfig config;
        // The configuration reads the scale's folder, the shared cfg/a folder and the vmp and tmp
        // folders under the documents folder.
        ASSERT_EQ(config.Init(Folder(documents / "cfg" / folder), Folder(documents / "cfg/a"), Folder(documents / "vmp"),
                              Folder(documents / "tmp")),
                  1);
        _tavin_vi::CVArray<CBVDCDirectoryRecord> found;
        config.directory.Search(CVString("mingdu"), found);
        ASSERT_EQ(found.GetSize(), 1);
        EXPECT_EQ(found[0].id, 131);
        CBVDCDirectoryRecord country;
        ASSERT_TRUE(config.directory.FindById(1, country));
        EXPECT_EQ(country.children.GetSize(), 16);
        // A rectangle 1000 units wide around the town's centre, checked for satellite imagery at
        // level 16 and traffic at level 14.
        const _tavin_vi::CVRect centre(12959744 - 500, 4825088 + 500, 12959744 + 500, 4825088 - 500);
        EXPECT_EQ(config.directory.HasSatellite(16, &centre), 1);
        EXPECT_EQ(config.directory.HasTraffic(14, &centre), 1);
        _tavin_vi::CVArray<CBVDCDirectoryRecord> hot;
        config.hotcity.GetRecords(hot);
        ASSERT_EQ(hot.GetSize(), 1);
        EXPECT_EQ(hot[0].id, 131);
        const auto& held = config.version.local;
        // Every locally held version must be 1.
        for (const int32_t v : {held.d, held.note, held.c, held.h, held.maps, held.itss, held.doms, held.v_rsc})
            EXPECT_EQ(v, 1);
    }
    fs::remove_all(documents);
}
#endif

}  // namespace

#endif
