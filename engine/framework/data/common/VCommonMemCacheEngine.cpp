/*
 * Keeps one record of device and application parameters behind a recursive lock and turns it into
 * the common request suffix, a parameter bundle or a signed log line. Init and the setters write
 * the record and set stale_. GetUrlParams rebuilds the four cached suffix strings only when stale_
 * is set or the plain full form is empty, then appends a fresh time outside the lock.
 * GetUrlParamsBundle and GetSignedLogString read the record directly and never use the cache.
 */
#include "framework/data/common/VCommonMemCacheEngine.h"

#include <cstdio>

#include "framework/data/common/BVDBScopedLock.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VTime.h"
#include "vi/vos/vsi/posix/VPlatform.h"

using _tavin_vi::CVBundle;
using _tavin_vi::CVCMMap;
using _tavin_vi::CVString;

namespace _tavin_framework {
namespace {

// A key that is absent, or holds no text, gives an empty string, so every part of the suffix is
// always present, possibly as "name=".
CVString Text(const CVBundle& record, const char* key) {
    const CVString* value = record.GetString(CVString(key));
    return value ? *value : CVString();
}

int Number(const CVBundle& record, const char* key) { return record.GetInt(CVString(key)); }

CVString Encoded(const CVString& text) { return CVCMMap::UrlEncode(text); }

// Formats two integers as "(a,b)", for example 1080 and 1920 give "(1080,1920)"; 32 bytes cover
// two signed 32-bit values.
CVString Pair(int a, int b) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)", a, b);
    return CVString(text);
}

// Seconds plus milliseconds as a fraction, printed with six decimals: 100 s and 250 ms give
// "100.250000".
CVString TimeText() {
    _tavin_vi::tagVTimeSecsMs now{};
    _tavin_vi::V_GetTimeSecsMs(&now);
    char text[48];
    std::snprintf(text, sizeof text, "%f", double(now.seconds) + now.milliseconds / 1000.0);
    return CVString(text);
}

// RFC 4648 with "=" padding and no line breaks.
CVString Base64(const unsigned char* bytes, size_t length) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < length ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < length ? uint32_t(bytes[i + 2]) : 0);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        // A final group of one byte ends in "==" and a group of two bytes ends in one "=".
        out += i + 1 < length ? kAlphabet[n >> 6 & 63] : '=';
        out += i + 2 < length ? kAlphabet[n & 63] : '=';
    }
    return CVString(out.c_str());
}

// Swaps letter case and moves each digit five places along "4071953862".
void Scramble(CVString& text) {
    static const char kDigits[] = "4071953862";
    for (int i = 0; i < text.GetLength(); ++i) {
        const unsigned short c = text.GetAt(i);
        if (c >= 'a' && c <= 'z') {
            text.SetAt(i, c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            text.SetAt(i, c - 'A' + 'a');
        } else if (c >= '0' && c <= '9') {
            int at = 0;
            while (kDigits[at] != c) ++at;
            text.SetAt(i, kDigits[(at + 5) % 10]);
        }
    }
}

}  // namespace

// The lock is created here, before any method can take it.
CVCommonMemCacheEngine::CVCommonMemCacheEngine() { lock_.Create(); }

uint32_t CVCommonMemCacheEngine::CreateInstance(const CVString& interfaceName, IVInterface** out) {
    return CBVDBSharedInstance<CVCommonMemCacheEngine>::Create(interfaceName, kInterfaceName, out);
}

uint32_t CVCommonMemCacheEngine::QueryInterface(const CVString& name, IVInterface** out) {
    // The reference is added before the pointer is handed out, so each successful query must be
    // balanced by one Release.
    if (!out || name.Compare(kInterfaceName) != 0) return _tavin_vi::kVComNoInterface;
    AddRef();
    *out = this;
    return _tavin_vi::kVComOk;
}

int CVCommonMemCacheEngine::AddRef() { return shared_.AddRef(); }

int CVCommonMemCacheEngine::Release() { return shared_.Release(this); }

int CVCommonMemCacheEngine::Init(const CVBundle& parameters) {
    CBVDBScopedLock hold(&lock_);
    // Emptying the plain full form forces the next GetUrlParams to rebuild, even if stale_ were
    // already clear.
    plainFull_.Empty();
    record_ = parameters;
    // Only missing values are filled from the platform; values passed in always win, and a failed
    // platform call leaves the gap as it is.
    if (!record_.GetString(CVString("os"))) {
        CVString version;
        if (_tavin_vi::V_GetSystemVersion(version)) record_.SetString(CVString("os"), version);
    }
    if (!record_.ContainsKey(CVString("im"))) record_.SetString(CVString("im"), CVString());
    // Either side below 1 replaces both; for example screen_x 1080 with screen_y 0 becomes the
    // platform's pair.
    if (Number(record_, "screen_x") < 1 || Number(record_, "screen_y") < 1) {
        int width = 0, height = 0;
        if (_tavin_vi::V_GetScreenSize(width, height)) {
            record_.SetInt(CVString("screen_x"), width);
            record_.SetInt(CVString("screen_y"), height);
        }
    }
    if (Number(record_, "dpi_x") <= 0 || Number(record_, "dpi_y") <= 0) {
        float density = 1.0f;
        if (_tavin_vi::V_GetScreenDensity(density)) {
            // The density is truncated, so 2.75 is stored as 2 in both axes.
            record_.SetInt(CVString("dpi_x"), int(density));
            record_.SetInt(CVString("dpi_y"), int(density));
        }
    }
    stale_ = 1;
    return 1;
}

// Every numeric setter lands here, so every number is kept as a double, and GetInt reads it back
// truncated.
int CVCommonMemCacheEngine::Store(const CVString& key, double value) {
    if (key.IsEmpty()) return 1;
    CBVDBScopedLock hold(&lock_);
    record_.SetDouble(key, value);
    stale_ = 1;
    return 1;
}

int CVCommonMemCacheEngine::SetInt(const CVString& key, int value) { return Store(key, value); }
int CVCommonMemCacheEngine::SetUInt(const CVString& key, unsigned int value) { return Store(key, value); }
int CVCommonMemCacheEngine::SetShort(const CVString& key, short value) { return Store(key, value); }
int CVCommonMemCacheEngine::SetFloat(const CVString& key, float value) { return Store(key, value); }
int CVCommonMemCacheEngine::SetDouble(const CVString& key, double value) { return Store(key, value); }

int CVCommonMemCacheEngine::SetString(const CVString& key, const CVString& value) {
    if (key.IsEmpty() || value.IsEmpty()) return 1;
    CBVDBScopedLock hold(&lock_);
    record_.SetString(key, value);
    stale_ = 1;
    return 1;
}

int CVCommonMemCacheEngine::GetString(const CVString& key, CVString& out) {
    if (key.IsEmpty()) return 1;
    CBVDBScopedLock hold(&lock_);
    if (const CVString* value = record_.GetString(key)) out = *value;
    return 1;
}

int CVCommonMemCacheEngine::GetInt(const CVString& key, int* out) {
    CBVDBScopedLock hold(&lock_);
    if (out) *out = record_.GetInt(key);
    return 1;
}

void CVCommonMemCacheEngine::Rebuild() {
    // Runs under the caller's lock and clears stale_ only after all four forms are rebuilt.
    const CVBundle& r = record_;
    const CVString screen = Pair(Number(r, "screen_x"), Number(r, "screen_y"));
    const CVString dpi = Pair(Number(r, "dpi_x"), Number(r, "dpi_y"));
    // The identity part of every form: raw texts, or each value percent-encoded. The
    // application id, the user id and the package name travel encoded too, so a reserved
    // character in them cannot add or cut a parameter; plain values read the same either way.
    auto part = [&](const char* name, const char* key, bool encode) {
        const CVString value = Text(r, key);
        return CVString("&") + name + "=" + (encode ? Encoded(value) : value);
    };
    auto identity = [&](bool encode) {
        return part("os", "os", encode) + part("sv", "sv", encode) + part("net", "net", encode) +
               part("resid", "resid", encode) + part("cuid", "cuid", encode) + part("channel", "channel", encode) +
               part("pcn", "pcn", encode) + part("appid", "appid", encode) + part("duid", "uid", encode);
    };
    // The plain full form puts "&ver=1" before screen and dpi; the encoded form puts it last, so
    // the two forms differ in order as well as in encoding.
    plainFull_ = part("mb", "mb", false) + identity(false) + "&ver=1" + "&screen=" + screen + "&dpi=" + dpi;
    encodedFull_ = part("mb", "mb", true) + identity(true) + "&screen=" + Encoded(screen) + "&dpi=" + Encoded(dpi) +
                   "&ver=1";
    // The brief forms carry only the identity fields: no device model, screen or dpi.
    plainBrief_ = identity(false) + "&ver=1";
    encodedBrief_ = identity(true) + "&ver=1";
    stale_ = 0;
}

int CVCommonMemCacheEngine::GetUrlParams(CVString& out, int encoded, int brief) {
    {
        CBVDBScopedLock hold(&lock_);
        // The cache is checked and read in one hold, so a concurrent setter cannot mix old and new
        // values into one result.
        if (plainFull_.IsEmpty() || stale_) Rebuild();
        out = brief ? (encoded ? encodedBrief_ : plainBrief_) : (encoded ? encodedFull_ : plainFull_);
    }
    // The time is added after the lock is released, so every call carries its own time and the
    // cached forms never contain it.
    out += "&ctm=";
    out += TimeText();
    return 1;
}

int CVCommonMemCacheEngine::GetUrlParamsBundle(CVBundle& out, int encoded, int brief) {
    CVBundle r;
    {
        CBVDBScopedLock hold(&lock_);
        // Copying the record lets the bundle be filled without holding the lock.
        r = record_;
    }
    auto put = [&](const char* key) {
        const CVString value = Text(r, key);
        out.SetString(CVString(key), encoded ? Encoded(value) : value);
    };
    if (brief) {
        out.SetString(CVString("ver"), CVString("1"));
        // The bundle's key sets differ from the string forms: brief has no pcn, appid or duid, and
        // full adds cpu, glr and glv.
        for (const char* key : {"os", "sv", "net", "resid", "channel", "cuid"}) put(key);
    } else {
        // Screen and dpi are always stored raw here, whatever encoded says.
        out.SetString(CVString("screen"), Pair(Number(r, "screen_x"), Number(r, "screen_y")));
        out.SetString(CVString("dpi"), Pair(Number(r, "dpi_x"), Number(r, "dpi_y")));
        out.SetString(CVString("ver"), CVString("1"));
        for (const char* key : {"mb", "os", "sv", "net", "cpu", "glr", "glv", "resid", "channel", "cuid"}) put(key);
    }
    out.SetString(CVString("ctm"), TimeText());
    return 1;
}

int CVCommonMemCacheEngine::GetSignedLogString(CVString& out, int withLocation, int64_t packedPoint) {
    CVString line;
    {
        CBVDBScopedLock hold(&lock_);
        line = CVString("mb:") + Encoded(Text(record_, "mb")) + "|os:" + Encoded(Text(record_, "os")) + "|sv:" +
               Encoded(Text(record_, "sv")) + "|cuid:" + Encoded(Text(record_, "cuid"));
    }
    if (withLocation) {
        // The low 32 bits give x and the high 32 bits give y: 0x0000000200000001 becomes "(1,2)",
        // and a low half of 0xFFFFFFFF becomes -1.
        const uint64_t bits = uint64_t(packedPoint);
        line += "|loc=";
        line += Encoded(Pair(int32_t(uint32_t(bits)), int32_t(uint32_t(bits >> 32))));
    }
    // The first call with no buffer only measures, and the second writes into a string of exactly
    // that size.
    const int bytes = CVCMMap::WideCharToMultiByte(0, line.GetBuffer(), line.GetLength(), nullptr);
    std::string text(size_t(bytes), '\0');
    CVCMMap::WideCharToMultiByte(0, line.GetBuffer(), line.GetLength(), text.data());
    char digest[33] = {};
    _tavin_vi::MD5().GetHexDigest(digest, reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
    // A digest that is not 32 hex characters ends the call with 0 and out untouched.
    if (std::string(digest).size() != 32) return 0;
    // The ten digest characters from index 5 to 14 are appended to the plain line before Base64,
    // so the signature travels inside the encoded text.
    text.append(digest + 5, 10);
    CVString signedText = Base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (signedText.IsEmpty()) return 1;
    Scramble(signedText);
    out = signedText;
    return 1;
}

}  // namespace _tavin_framework
