/*
 * Stores the host's VPlatformInfo in a function-local static behind one mutex. Each getter copies
 * what it needs under that lock, so V_SetPlatformInfo may replace the info while other threads
 * read it. Folder getters add "/", and use "." when the host gave no folder.
 */
#include "vi/vos/vsi/posix/VPlatform.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace _tavin_vi {
namespace {

std::mutex& InfoLock() {
    static std::mutex lock;
    return lock;
}

VPlatformInfo& Info() {
    static VPlatformInfo info;
    return info;
}

// dir + "/" (+ tail); "." + "/" when the host gave no folder.
CVString Folder(CVString VPlatformInfo::*field, const char* tail) {
    std::lock_guard<std::mutex> hold(InfoLock());
    // A resourceDir of "/app" gives "/app/vozori.bundle/files/"; an empty one gives
    // "./vozori.bundle/files/".
    CVString dir = Info().*field;
    if (dir.IsEmpty()) dir = ".";
    dir += "/";
    if (tail) dir += tail;
    return dir;
}

// A zero or negative scale reads as 1.0.
float Scale(const VPlatformInfo& info) { return info.screenScale > 0 ? info.screenScale : 1.0f; }

// VERSION_ID of an os-release file (shell-style KEY=value lines, the value perhaps
// quoted); empty when the file or the key is missing.
CVString OsReleaseVersion(const char* path) {
    FILE* file = std::fopen(path, "r");
    if (!file) return CVString();
    CVString version;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        // Only lines that begin exactly with the key match, and the first match wins.
        if (std::strncmp(line, "VERSION_ID=", 11) != 0) continue;
        char* value = line + 11;
        value[std::strcspn(value, "\r\n")] = 0;
        const size_t length = std::strlen(value);
        // "VERSION_ID=\"12.4\"\n" loses its newline, then the matching quotes, leaving 12.4. A
        // value with unmatched quotes is kept as it is.
        if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
            value[length - 1] = 0;
            ++value;
        }
        version = value;
        break;
    }
    std::fclose(file);
    return version;
}

}  // namespace

void V_SetPlatformInfo(const VPlatformInfo& info) {
    std::lock_guard<std::mutex> hold(InfoLock());
    Info() = info;
}

int V_GetSystemVersion(CVString& version) {
    {
        std::lock_guard<std::mutex> hold(InfoLock());
        version = Info().systemVersion;
    }
    // Fills the version from the files only when the host gave none.
    if (version.IsEmpty()) version = OsReleaseVersion("/etc/os-release");
    if (version.IsEmpty()) version = OsReleaseVersion("/usr/lib/os-release");
    return 1;
}

int V_GetModuleFileDir(CVString& dir) {
    dir = Folder(&VPlatformInfo::resourceDir, "vozori.bundle/files/");
    return 1;
}

int V_GetDocumentDir(CVString& dir) {
    dir = Folder(&VPlatformInfo::documentDir, nullptr);
    return 1;
}

int V_GetCacheDir(CVString& dir) {
    dir = Folder(&VPlatformInfo::cacheDir, nullptr);
    return 1;
}

int V_GetScreenSize(int& width, int& height) {
    std::lock_guard<std::mutex> hold(InfoLock());
    const VPlatformInfo& info = Info();
    // 390 points at scale 3.0 gives 1170; with scale 0 it gives 390.
    width = int(info.screenWidthPt * Scale(info));
    height = int(info.screenHeightPt * Scale(info));
    return 1;
}

int V_GetScreenDensity(float& density) {
    std::lock_guard<std::mutex> hold(InfoLock());
    density = Scale(Info());
    return 1;
}

int V_SetGpsDetailInfo(const CVGpsDetailInfo&) { return 1; }

}  // namespace _tavin_vi
