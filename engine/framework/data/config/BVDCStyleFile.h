// The three style files of styleResPath (mapstyle.sty, trafficstyle.sty, satellitestyle.sty):
// each record builds its download and checks a finished one (".sty_svc") before it replaces
// the current file.
#pragma once

#include <cstdint>

#include "framework/data/config/BVDCDataBlock.h"
#include "framework/data/mission/BVDBMission.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// A style file: the MD5 hex of bytes 64..end at 0, ignored bytes 32-63, and the style
// payload from 64 whose u32 at payload offset 4 (file offset 68) is the format number.
class CBVDCStyleFile {
public:
    CBVDCStyleFile(const CBVDCStyleFile&) = delete;
    CBVDCStyleFile& operator=(const CBVDCStyleFile&) = delete;
    virtual ~CBVDCStyleFile() = default;

    // 0 for an empty directory (nothing changes), else 1.
    virtual int SetPath(const _tavin_vi::CVString& directory);
    const _tavin_vi::CVString& GetPath() const { return directory_; }
    // The download without a version and with the record's format number: 1.
    int MakeMission(CBVDBMission& out) const;
    // 1 when there is no download, or when it passed its checks and replaced the current
    // file. 0 for a download under 72 bytes, a digest or format number that does not match
    // (the download stays), or a failed move.
    int TakeOver();

    _tavin_vi::CVString FilePath() const;      // directory + name + ".sty"
    _tavin_vi::CVString DownloadPath() const;  // the same + "_svc"
    uint32_t GetFormat() const { return format_; }

protected:
    CBVDCStyleFile(const char* name, uint32_t missionType, uint32_t format)
        : name_(name), missionType_(missionType), format_(format) {}

private:
    const char* const name_;
    const uint32_t missionType_;
    const uint32_t format_;
    _tavin_vi::CVString directory_;
};

class CBVDCMapStyle : public CBVDCStyleFile {
public:
    CBVDCMapStyle() : CBVDCStyleFile("mapstyle", 4, 102) {}
};

class CBVDCTrafficStyle : public CBVDCStyleFile {
public:
    CBVDCTrafficStyle() : CBVDCStyleFile("trafficstyle", 5, 103) {}
};

class CBVDCSatelliteStyle : public CBVDCStyleFile {
public:
    CBVDCSatelliteStyle() : CBVDCStyleFile("satellitestyle", 6, 102) {}
    // Drops the data block first.
    int SetPath(const _tavin_vi::CVString& directory) override;

    // The image stored for satellite tiles that arrive empty (command 111).
    CBVDCDataBlock dataBlock;
};

}  // namespace _tavin_framework
