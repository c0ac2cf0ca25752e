/*
 * Holds one set of styles: the resource pack, its JSON lists, and up to four binary style files
 * loaded on first use. OpenPack may first install a waiting update over the pack and then reads
 * it. SetMode stores the path, dpi, mode and scale and unloads the files. Later, GetStyle and
 * GetBackgroundColour load a file through LoadedFile with those settings. ClearLevels sets the
 * file count to zero, so no file loads until SetMode runs again.
 */
#include "framework/map/style/StyleTable.h"

#include <cstring>

#include "framework/map/base/AtomicFile.h"
#include "vi/vos/vsi/posix/VFile.h"

namespace _tavin_framework {

namespace {

using _tavin_vi::CVFile;
using _tavin_vi::CVString;

// The order matches the file indexes 0 to 3.
const char* const kStyleFileNames[CStyleTable::kStyleFiles] = {"mapstyle.sty", "trafficstyle.sty",
                                                                "satellitestyle.sty", "street.sty"};

}  // namespace

int CStyleTable::OpenPack(const CVString& path, const CVString& name) {
    packDirectory_ = path;
    const CVString update = path + kResPackUpdate;
    // While a download file exists, the waiting update is removed, not installed.
    if (CVFile::IsFileExist(path + kResPackDownload)) CVFile::Remove(update);
    if (CVFile::IsFileExist(update)) {
        CResPackReader check;
        // The update must read as a pack before it replaces the installed one; if it fails to read
        // or the replace fails, it is deleted.
        if (check.Read(update) != CResPackReader::kReadOk || !ReplaceFile(update, path + name)) CVFile::Remove(update);
    }
    return pack_.Read(path + name) == CResPackReader::kReadOk ? 1 : 0;
}

int CStyleTable::OpenNewPack(const CVString& path) {
    packDirectory_ = path;
    return pack_.Read(path + kResPackUpdate) == CResPackReader::kReadOk ? 1 : 0;
}

int CStyleTable::SetMode(const CVString& path, int dpi, int modeIndex, float scale) {
    ClearLevels();
    // SetMode enables all four files again after ClearLevels has set the count to zero.
    fileCount_ = kStyleFiles;
    stylePath_ = path;
    dpi_ = dpi;
    modeIndex_ = modeIndex;
    scale_ = scale;
    return 1;
}

void CStyleTable::ClearLevels() {
    for (CStyleFile& file : files_) file.Unload();
    fileCount_ = 0;
}

CStyleFile* CStyleTable::LoadedFile(int fileIndex) {
    if (fileIndex < 0 || fileIndex >= fileCount_) return nullptr;
    CStyleFile& file = files_[fileIndex];
    if (file.IsLoaded()) return &file;
    const tagStyleFileSettings settings{fileIndex, modeIndex_, dpi_, scale_};
    // A failed load is not remembered, so the next request tries the file again.
    if (!file.Load(stylePath_ + kStyleFileNames[fileIndex], settings)) return nullptr;
    // Every successful load overwrites the header value, so it belongs to the file loaded most
    // recently.
    std::memcpy(headerValue_, file.GetHeaderValue(), sizeof headerValue_);
    return &file;
}

tagStyleRecord* CStyleTable::GetStyle(uint32_t id, int level, uint32_t kind, int fileIndex) {
    CStyleFile* file = LoadedFile(fileIndex);
    return file ? file->Find(id, level, kind) : nullptr;
}

void CStyleTable::GetBackgroundColour(int fileIndex, float rgba[4]) {
    const CStyleFile* file = LoadedFile(fileIndex);
    // A file that does not load gives four zeros.
    for (int i = 0; i < 4; ++i) rgba[i] = file ? file->GetBackground()[i] : 0.0f;
}

}  // namespace _tavin_framework
