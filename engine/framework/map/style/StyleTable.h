// One complete set of styles: the resource pack with its JSON style lists and images, and
// the binary style files of the style folder, read on first use. The style engine holds a
// current table and, during a reload, a loaded one.
#pragma once

#include <cstdint>

#include "framework/map/style/ResPackReader.h"
#include "framework/map/style/StyleFile.h"
#include "framework/map/style/StyleLists.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_framework {

// File names of the pack beside the installed one: a verified download, and an update
// merged and ready to be installed.
constexpr const char* kResPackName = "ResPack.rs";
constexpr const char* kResPackDownload = "ResPack.rs_svc";
constexpr const char* kResPackUpdate = "ResPack.rs_new";

// Not thread-safe: the style engine's lock guards every call.
class CStyleTable {
public:
    static constexpr int kStyleFiles = 4;  // "mapstyle.sty", "trafficstyle.sty", "satellitestyle.sty", "street.sty"

    CStyleTable() = default;
    CStyleTable(const CStyleTable&) = delete;
    CStyleTable& operator=(const CStyleTable&) = delete;

    // Installs a waiting update (path + "ResPack.rs_new", unless a download is still to be
    // merged into it) over path + name when it reads as a pack, in one rename; one that
    // does not read is removed. Then reads path + name. 1 when it read. path ends with its
    // separator.
    int OpenPack(const _tavin_vi::CVString& path, const _tavin_vi::CVString& name);
    // Reads path + "ResPack.rs_new" as the pack without installing it. 1 when it read.
    int OpenNewPack(const _tavin_vi::CVString& path);

    int LoadStyles() { return lists_.Load(pack_); }
    void FreeStyles() { lists_.Free(); }
    tagImageRes* GetPointImage(int position) { return lists_.GetPointImage(position); }
    const tagLineStyle* GetLineStyle(uint32_t id) const { return lists_.GetLineStyle(id); }

    // Drops the style files read so far; the files of path are read again on demand for
    // these settings. 1.
    int SetMode(const _tavin_vi::CVString& path, int dpi, int modeIndex, float scale);
    // Drops the style files read so far; no file is read until the next SetMode.
    void ClearLevels();
    tagStyleRecord* GetStyle(uint32_t id, int level, uint32_t kind, int fileIndex);
    // The style file's background (zeros for other indexes or a file that does not read).
    void GetBackgroundColour(int fileIndex, float rgba[4]);
    // The last header value read from a style file (bytes 64-71).
    const uint8_t* GetHeaderValue() const { return headerValue_; }

    const CResPackReader& GetPack() const { return pack_; }

private:
    // The file, loaded when it is not; null for an index outside the file count or a file
    // that does not read (tried again next time).
    CStyleFile* LoadedFile(int fileIndex);

    CResPackReader pack_;
    CStyleLists lists_;
    CStyleFile files_[kStyleFiles];
    int fileCount_ = 0;
    _tavin_vi::CVString packDirectory_;
    _tavin_vi::CVString stylePath_;
    int dpi_ = 0;
    int modeIndex_ = 0;
    float scale_ = 1.0f;
    uint8_t headerValue_[8] = {};
};

}  // namespace _tavin_framework
