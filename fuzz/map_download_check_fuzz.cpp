// The checks a finished download of the map data engine passes before it is used, on arbitrary
// files: a style file (then its take-over), the resource pack (then the resumed download that
// reads its version) and an offline city file. A refusal or a pass, never a read outside the
// file, and a passing download is where the check says it is.
//
// Input: a byte that picks the check (modulo 3: 0 style file, 1 resource pack, 2 city file),
// a byte of settings, then the file. Settings bit 0 writes the right digest into the file
// before it is checked, so the checks behind the digest are reached; for a style file bits 1-2
// pick the map, traffic or satellite style.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "PickedReader.h"
#include "ScratchFolder.h"
#include "framework/data/config/BVDCResPack.h"
#include "framework/data/config/BVDCStyleFile.h"
#include "framework/data/config/BVDCVersion.h"
#include "framework/data/mission/BVDBMission.h"
#include "framework/data/offline/BVMDCityFileCheck.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VGlobalInit.h"
#include "vi/vos/vsi/posix/VFile.h"

using namespace _tavin_framework;
using _tavin_vi::CVString;

namespace {

const std::string& folder() { return fuzzing::scratchFolder("map_download_check_fuzz"); }

// The file with the MD5 hex of its bytes from `dataStart` on written at `digestAt`, when it
// has room for both.
std::string withDigest(std::string file, size_t digestAt, size_t dataStart) {
    if (file.size() <= dataStart || file.size() < digestAt + 32) return file;
    char digest[33] = {};
    _tavin_vi::MD5().GetHexDigest(digest, reinterpret_cast<const unsigned char*>(file.data()) + dataStart,
                                  unsigned(file.size() - dataStart));
    std::memcpy(file.data() + digestAt, digest, 32);
    return file;
}

bool exists(const CVString& path) { return _tavin_vi::CVFile::IsFileExist(path); }

// Settings and file, or nothing when the input is empty.
bool split(std::string_view bytes, uint8_t& settings, std::string& file) {
    if (bytes.empty()) return false;
    settings = uint8_t(bytes[0]);
    file.assign(bytes.substr(1));
    return true;
}

void checkStyleFile(std::string_view bytes) {
    uint8_t settings = 0;
    std::string file;
    if (!split(bytes, settings, file)) return;
    CBVDCMapStyle map;
    CBVDCTrafficStyle traffic;
    CBVDCSatelliteStyle satellite;
    const struct {
        CBVDCStyleFile* file;
        const char* download;
    } styles[] = {{&map, "mapstyle.sty_svc"}, {&traffic, "trafficstyle.sty_svc"},
                  {&satellite, "satellitestyle.sty_svc"}, {&map, "mapstyle.sty_svc"}};
    const auto& picked = styles[(settings >> 1) & 3];
    CBVDCStyleFile& style = *picked.file;
    style.SetPath(CVString(folder().c_str()));
    _tavin_vi::CVFile::Remove(style.FilePath());
    fuzzing::writeScratchFile(folder() + picked.download, settings & 1 ? withDigest(file, 0, 64) : file);
    const int taken = style.TakeOver();
    // A download taken over is the current file; a refused one stays.
    if (taken != (exists(style.FilePath()) ? 1 : 0) || taken == exists(style.DownloadPath())) std::abort();
}

void checkResourcePack(std::string_view bytes) {
    uint8_t settings = 0;
    std::string file;
    if (!split(bytes, settings, file)) return;
    CBVDCResPack pack;
    pack.SetPath(CVString(folder().c_str()));
    _tavin_vi::CVFile::Remove(pack.PartialPath());
    fuzzing::writeScratchFile(folder() + "ResPack.rs_svc",
                              settings & 1 ? withDigest(file, 14, CBVDCResPack::kDataOffset) : file);
    if (pack.Verify() != 1) return;
    // A checked pack the style engine has not installed resumes from its own version.
    CBVDCVersion version;
    CBVDBMission mission;
    if (pack.MakeMission(mission, version) != 1 || exists(pack.DownloadPath())) std::abort();
}

void checkCityFile(std::string_view bytes) {
    uint8_t settings = 0;
    std::string file;
    if (!split(bytes, settings, file)) return;
    const std::string path = folder() + "city.dat";
    fuzzing::writeScratchFile(path, settings & 1 ? withDigest(file, 0, 32) : file);
    CBVMDInfo header;
    uint32_t length = 0;
    const BVMDCityFileCheck result = BVMDCheckCityFile(CVString(path.c_str()), header, length);
    if (result != BVMDCityFileCheck::kUnreadable && (length != file.size() || header.layerCount == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = _tavin_vi::V_GlobalInit() == 1;
    if (!started) return 0;
    fuzzing::runPickedReader(data, size, {checkStyleFile, checkResourcePack, checkCityFile});
    return 0;
}
