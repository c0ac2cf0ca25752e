// The image resource pack of styleResPath (ResPack.rs): its download, resumed from a partial
// file, and the check of a finished one. The style engine installs a checked pack.
#pragma once

#include <cstdint>

#include "framework/data/mission/BVDBMission.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

class CBVDCVersion;

// Pack layout read here: u32 version at 2, u32 format (1) at 6, the MD5 hex of the pack data
// at 14, the data from 46.
class CBVDCResPack {
public:
    static constexpr uint32_t kFormat = 1;
    static constexpr uint32_t kDataOffset = 46;

    // 0 for an empty directory (nothing changes), else 1.
    int SetPath(const _tavin_vi::CVString& directory);
    const _tavin_vi::CVString& GetPath() const { return directory_; }
    // The download (type 14, "ResPack"): a finished download not yet installed becomes the
    // partial file again, so it resumes; it asks with the local version (0 without a
    // current pack) for the version being downloaded or else the server's.
    int MakeMission(CBVDBMission& out, const CBVDCVersion& version) const;
    // Checks the finished download: 1 when there is none or when its format and digest
    // match (it stays for the style engine). 0 for a download of 46 bytes or less, a short
    // read, or a wrong format or digest (both delete the download).
    int Verify();

    _tavin_vi::CVString FilePath() const;      // directory + "ResPack.rs"
    _tavin_vi::CVString DownloadPath() const;  // + "_svc"
    _tavin_vi::CVString PartialPath() const;   // + "_seg"

private:
    _tavin_vi::CVString directory_;
};

}  // namespace _tavin_framework
