/*
 * Builds each style file's download and installs a finished one. MakeMission picks the style URL
 * by the record's mission type. Once the download is saved under DownloadPath, TakeOver checks it
 * with DownloadPasses: first the stored digest against the MD5 hex of the payload, then the
 * payload's format number. Only a passing download replaces FilePath. The satellite record also
 * drops its data block when it gets a new directory.
 */
#include "framework/data/config/BVDCStyleFile.h"

#include <cstring>

#include "framework/data/config/BVDCRecordFile.h"
#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VBuffer.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVFile;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr uint32_t kDigestBytes = 32;
constexpr uint32_t kPayloadOffset = 64;
// The payload's format number is the u32 at payload offset 4: a shorter file has none.
constexpr uint32_t kShortestStyleFile = kPayloadOffset + 8;

// The stored digest, and whether the payload's MD5 and format number match it.
bool DownloadPasses(CVFile& file, uint32_t format) {
    const uint32_t length = file.GetLength();
    // Example: a 100-byte file has a 36-byte payload at 64-99 and its format number at file offset
    // 68. A 71-byte file is refused, since that u32 would run past the end.
    if (length < kShortestStyleFile) return false;
    char stored[kDigestBytes];
    // Each Seek is checked against the offset it moves to, and each Read against the byte count
    // asked for.
    if (file.Seek(0, 0) != 0 || file.Read(stored, kDigestBytes) != kDigestBytes) return false;
    const uint32_t payloadBytes = length - kPayloadOffset;
    _tavin_vi::CVBuffer payload;
    uint8_t* bytes = payload.GetBuffer(payloadBytes);
    if (!bytes || file.Seek(int32_t(kPayloadOffset), 0) != int32_t(kPayloadOffset) ||
        file.Read(bytes, payloadBytes) != payloadBytes)
        return false;
    char digest[kDigestBytes + 1] = {};
    _tavin_vi::MD5().GetHexDigest(digest, bytes, payloadBytes);
    // The strlen check makes sure the zero-filled buffer got a full 32-character digest before the
    // compare.
    if (std::strlen(digest) != kDigestBytes || std::memcmp(digest, stored, kDigestBytes) != 0) return false;
    return BVReadU32(bytes + 4) == format;
}

}  // namespace

int CBVDCStyleFile::SetPath(const CVString& directory) {
    if (directory.IsEmpty()) return 0;
    directory_ = directory;
    return 1;
}

CVString CBVDCStyleFile::FilePath() const { return directory_ + name_ + ".sty"; }

CVString CBVDCStyleFile::DownloadPath() const { return FilePath() + "_svc"; }

int CBVDCStyleFile::MakeMission(CBVDBMission& out) const {
    CBVDBUrlComposer composer;
    CVString url;
    const CVString noVersion;
    // Types 4 and 5 pick their own URLs; any other type, 6 included, asks for the satellite style.
    switch (missionType_) {
        case 4: composer.GetMapStyleUrl(url, noVersion); break;
        case 5: composer.GetTrafficStyleUrl(url, noVersion); break;
        default: composer.GetSatelliteStyleUrl(url, noVersion); break;
    }
    out.Reset();
    out.type = missionType_;
    out.fileName = name_;
    out.url = url;
    return 1;
}

int CBVDCStyleFile::TakeOver() {
    const CVString download = DownloadPath();
    CVFile file;
    if (!file.Open(download, _tavin_vi::kVFileRead)) return 1;
    const bool passes = DownloadPasses(file, format_);
    file.Close();
    if (!passes) return 0;  // the download stays until the next one overwrites it
    return BVDCReplaceFile(download, FilePath());
}

int CBVDCSatelliteStyle::SetPath(const CVString& directory) {
    // Checked here as well, so an empty directory leaves the data block in place.
    if (directory.IsEmpty()) return 0;
    dataBlock.Drop();
    return CBVDCStyleFile::SetPath(directory);
}

}  // namespace _tavin_framework
