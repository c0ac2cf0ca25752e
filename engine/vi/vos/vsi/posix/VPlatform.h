// Well-known folders, system version, screen and location entry of the engine. The host
// hands in what the phone platform would report (V_SetPlatformInfo); the engine reads it.
#pragma once

#include <cstdint>

#include "vi/vos/vbase/VString.h"
#include "vi/vos/vbase/VTime.h"

namespace _tavin_vi {

// What the host knows about its folders and screen. Folders are UTF-16 paths without a
// trailing "/"; an empty one falls back to the current directory.
struct VPlatformInfo {
    CVString resourceDir;   // the application's resource folder
    CVString documentDir;   // the user's Documents folder
    CVString cacheDir;      // the user's Caches folder
    float screenWidthPt = 0;
    float screenHeightPt = 0;
    float screenScale = 0;  // 0: the screen reports none (read as 1.0)
    CVString systemVersion; // the operating system's version, e.g. "12"; empty: not known
};

// Set once by the host during start-up, before engine threads read it.
void V_SetPlatformInfo(const VPlatformInfo& info);

// The operating system's version (it goes into the "os=" of every request): the host's,
// else VERSION_ID of /etc/os-release (or /usr/lib/os-release), else empty. Never the
// kernel's release.
int V_GetSystemVersion(CVString& version);
// The engine resource root: resource folder + "/vozori.bundle/files/".
int V_GetModuleFileDir(CVString& dir);
int V_GetDocumentDir(CVString& dir);
int V_GetCacheDir(CVString& dir);
// Bounds in points times the scale, truncated.
int V_GetScreenSize(int& width, int& height);
int V_GetScreenDensity(float& density);

// One location fix.
struct CVGpsDetailInfo {
    int32_t kind;
    float values[6];
    uint16_t counts[2];
    tagVTime time;
    double precision;
    int32_t state;
};
// The location service hands each fix here; the engine keeps no location observers,
// so the fix is accepted and dropped.
int V_SetGpsDetailInfo(const CVGpsDetailInfo& info);

}  // namespace _tavin_vi
