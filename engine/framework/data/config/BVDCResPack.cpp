/*
 * Locates the resource pack and its download, builds the download mission and checks a finished
 * download. The header holds a version at byte 2, a format at byte 6 and a 32-character digest at
 * byte 14. MakeMission turns a pending download into the partial file and asks from the local
 * version to the partial's version. Verify removes a download whose format or digest is wrong.
 * SetPath must succeed first, or every path is the bare file name.
 */
#include "framework/data/config/BVDCResPack.h"

#include <cstring>

#include "framework/data/config/BVDCDigest.h"
#include "framework/data/config/BVDCRecordFile.h"
#include "framework/data/config/BVDCVersion.h"
#include "framework/data/geo/BVDBBytes.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/vos/vsi/posix/VFile.h"

using _tavin_vi::CVFile;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

constexpr uint32_t kVersionOffset = 2;
constexpr uint32_t kFormatOffset = 6;
constexpr uint32_t kDigestOffset = 14;
constexpr uint32_t kDigestBytes = 32;

bool ReadU32At(CVFile& file, uint32_t offset, uint32_t& out) {
    uint8_t bytes[4];
    // A seek that lands elsewhere, or fewer than 4 bytes read, fails the read.
    if (file.Seek(int32_t(offset), 0) != int32_t(offset) || file.Read(bytes, 4) != 4) return false;
    out = BVReadU32(bytes);
    return true;
}

}  // namespace

int CBVDCResPack::SetPath(const CVString& directory) {
    // An empty directory is refused, and the previous one is kept.
    if (directory.IsEmpty()) return 0;
    directory_ = directory;
    return 1;
}

CVString CBVDCResPack::FilePath() const { return directory_ + "ResPack.rs"; }
CVString CBVDCResPack::DownloadPath() const { return FilePath() + "_svc"; }
CVString CBVDCResPack::PartialPath() const { return FilePath() + "_seg"; }

int CBVDCResPack::MakeMission(CBVDBMission& out, const CBVDCVersion& version) const {
    // A download the style engine has not installed yet resumes as the partial file.
    if (CVFile::IsFileExist(DownloadPath())) {
        // The old partial is removed first, so the download's bytes become the partial.
        CVFile::Remove(PartialPath());
        CVFile::Rename(DownloadPath(), PartialPath());
    }
    // Ask for the version being downloaded, so the resumed bytes belong to it.
    int64_t target = version.server.v_rsc;
    CVFile partial;
    uint32_t partialVersion = 0;
    // A partial of at least 10 bytes covers the version field at bytes 2 to 5. Example: server 7
    // with a partial header of 6 asks for 6.
    if (partial.Open(PartialPath(), _tavin_vi::kVFileRead) && partial.GetLength() >= 10 &&
        ReadU32At(partial, kVersionOffset, partialVersion))
        target = partialVersion;
    partial.Close();
    int64_t local = 0;
    CVFile current;
    // Without a current file, local stays 0 and the target returns to the server version, ignoring
    // the partial's version.
    if (current.Open(FilePath(), _tavin_vi::kVFileRead)) local = version.local.v_rsc;
    else target = version.server.v_rsc;
    current.Close();

    CBVDBUrlComposer composer;
    CVString url;
    composer.GetResourcePackUrl(url, BVDCDecimal(local), BVDCDecimal(target));
    out.Reset();
    out.type = 14;
    out.fileName = "ResPack";
    out.url = url;
    return 1;
}

int CBVDCResPack::Verify() {
    const CVString download = DownloadPath();
    CVFile file;
    // When there is no download to check, the result is success.
    if (!file.Open(download, _tavin_vi::kVFileRead)) return 1;
    if (file.GetLength() <= kDataOffset) return 0;
    uint32_t format = 0;
    if (!ReadU32At(file, kFormatOffset, format)) return 0;
    // A wrong format removes the download. A short or unreadable download stays in place and only
    // returns 0.
    if (format != kFormat) {
        file.Close();
        CVFile::Remove(download);
        return 0;
    }
    char stored[kDigestBytes];
    if (file.Seek(int32_t(kDigestOffset), 0) != int32_t(kDigestOffset) || file.Read(stored, kDigestBytes) != kDigestBytes)
        return 0;
    char digest[kDigestBytes + 1];
    // The digest of the bytes from kDataOffset must come out 32 characters long before it is
    // compared.
    if (!BVDCFileDigest(file, kDataOffset, digest) || std::strlen(digest) != kDigestBytes) return 0;
    file.Close();
    // A mismatch removes the download, while a match leaves it in place and returns 1.
    if (std::memcmp(digest, stored, kDigestBytes) != 0) {
        CVFile::Remove(download);
        return 0;
    }
    return 1;
}

}  // namespace _tavin_framework
