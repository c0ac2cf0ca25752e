/*
 * Tests the shared cache of common request parameters. It is created through CreateInstance or the
 * component registry and filled by Init from a bundle of start values. It is then changed with the
 * setters and read back either as a URL suffix in four forms or as a scrambled, signed log line.
 * Params holds one reference for the length of a test, and the tests expect the instance to start
 * empty once its last reference is released. Suffix cuts off the trailing time, so that suffixes
 * can be compared as exact strings.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "DataTestSupport.h"
#include "framework/data/common/VCommonMemCacheEngine.h"
#include "vi/vos/VComServer.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/vos/vsi/posix/VPlatform.h"

using _tavin_framework::CVCommonMemCacheEngine;
using _tavin_framework::IVCommonMemCacheInterface;
using _tavin_framework::IVInterface;
using _tavin_vi::CVBundle;
using _tavin_vi::CVString;
using datatest::Narrow;

namespace {

// The one instance, held for a test and released at its end.
class Params {
public:
    Params() {
        EXPECT_TRUE(datatest::EngineStarted());
        IVInterface* out = nullptr;
        // Creation must return 0 for the engine's own interface name; test 153 shows other names
        // and a null out pointer are refused.
        EXPECT_EQ(CVCommonMemCacheEngine::CreateInstance(CVString(CVCommonMemCacheEngine::kInterfaceName), &out), 0u);
        cache_ = static_cast<CVCommonMemCacheEngine*>(out);
    }
    // Drops the reference taken in the constructor; when it is the last, the next creation starts
    // from an empty cache.
    ~Params() { cache_->Release(); }
    CVCommonMemCacheEngine* operator->() { return cache_; }

private:
    CVCommonMemCacheEngine* cache_ = nullptr;
};

// The engine manager's start values.
CVBundle StartValues() {
    CVBundle b;
    auto text = [&](const char* k, const char* v) { b.SetString(CVString(k), CVString(v)); };
    text("sv", "2.5.0");
    text("resid", "02");
    text("channel", "store");
    // The comma in this value is what makes the encoded suffixes show %2C.
    text("mb", "iPhone7,2");
    text("os", "iphone8.1");
    text("pcn", "org.miravel.app");
    text("cuid", "3F2A-77");
    text("net", "1");
    text("appid", "-1");
    b.SetInt(CVString("screen_x"), 640);
    b.SetInt(CVString("screen_y"), 1136);
    b.SetInt(CVString("dpi_x"), 326);
    b.SetInt(CVString("dpi_y"), 326);
    return b;
}

// The suffix without its time, which must be "&ctm=" and a "%f" number.
std::string WithoutTime(const CVString& suffix) {
    const std::string text = Narrow(suffix);
    // rfind takes the last "&ctm=", so a value containing that text earlier does not cut the
    // suffix short.
    const size_t at = text.rfind("&ctm=");
    EXPECT_NE(at, std::string::npos);
    const std::string time = text.substr(at + 5);
    const size_t dot = time.find('.');
    // Example: "12.500000" has its dot at 2 and size 9, so 9 - 2 = 7 passes; an empty integer part
    // or a seventh decimal fails.
    EXPECT_TRUE(dot != std::string::npos && dot > 0 && time.size() - dot == 7 &&
                time.find_first_not_of("0123456789.") == std::string::npos)
        << text;  // "%f": whole seconds, a point and six decimals
    return text.substr(0, at);
}

std::string Suffix(Params& p, int encoded, int brief) {
    CVString out;
    // GetUrlParams returns 1 on success; the second and third arguments select the encoded form
    // and the brief form.
    EXPECT_EQ(p->GetUrlParams(out, encoded, brief), 1);
    return WithoutTime(out);
}

}  // namespace

TEST(CommonMemCache, BuildsTheFourSuffixForms) {
    Params params;
    params->Init(StartValues());
    // In the encoded full form, screen and dpi come before ver, with their parentheses and comma
    // written as %28, %2C and %29.
    EXPECT_EQ(Suffix(params, 1, 0),
              "&mb=iPhone7%2C2&os=iphone8.1&sv=2.5.0&net=1&resid=02&cuid=3F2A-77&channel=store&pcn=org.miravel.app"
              "&appid=-1&duid=&screen=%28640%2C1136%29&dpi=%28326%2C326%29&ver=1");
    // The plain full form puts ver before screen and dpi and leaves mb's comma raw.
    EXPECT_EQ(Suffix(params, 0, 0),
              "&mb=iPhone7,2&os=iphone8.1&sv=2.5.0&net=1&resid=02&cuid=3F2A-77&channel=store&pcn=org.miravel.app"
              "&appid=-1&duid=&ver=1&screen=(640,1136)&dpi=(326,326)");
    // The brief forms drop mb, screen and dpi; with no reserved characters left, encoded and plain
    // brief suffixes are equal.
    EXPECT_EQ(Suffix(params, 0, 1),
              "&os=iphone8.1&sv=2.5.0&net=1&resid=02&cuid=3F2A-77&channel=store&pcn=org.miravel.app&appid=-1&duid="
              "&ver=1");
    EXPECT_EQ(Suffix(params, 1, 1),
              "&os=iphone8.1&sv=2.5.0&net=1&resid=02&cuid=3F2A-77&channel=store&pcn=org.miravel.app&appid=-1&duid="
              "&ver=1");
}

TEST(CommonMemCache, ReservedCharactersInIdsCannotAddParameters) {
    Params params;
    params->Init(StartValues());
    // The value set under uid is written out as duid.
    params->SetString(CVString("uid"), CVString("u1&net=9"));
    params->SetString(CVString("appid"), CVString("a b"));
    const std::string encoded = Suffix(params, 1, 0);
    EXPECT_NE(encoded.find("&appid=a%20b&duid=u1%26net%3D9&"), std::string::npos) << encoded;
    // The encoded '&' and '=' keep the uid value inside duid instead of starting a second net
    // parameter.
    EXPECT_EQ(encoded.find("&net=9"), std::string::npos);
    // The plain forms are raw by definition.
    EXPECT_NE(Suffix(params, 0, 1).find("&duid=u1&net=9&ver=1"), std::string::npos);
}

TEST(CommonMemCache, SettersIgnoreEmptyKeysAndValuesAndMarkTheCacheStale) {
    Params params;
    params->Init(StartValues());
    const std::string before = Suffix(params, 1, 0);
    // A second call with no change in between returns the same suffix.
    EXPECT_EQ(Suffix(params, 1, 0), before);  // cached: only the time differs
    // An empty value and an empty key are both ignored, so the suffix stays as before.
    params->SetString(CVString("net"), CVString(""));
    params->SetInt(CVString(""), 5);
    EXPECT_EQ(Suffix(params, 1, 0), before);
    params->SetString(CVString("net"), CVString("2"));
    EXPECT_NE(Suffix(params, 1, 0).find("&net=2&"), std::string::npos);
    // Changing an integer key also invalidates the cached suffix, so the next plain suffix shows
    // the new screen width.
    params->SetInt(CVString("screen_x"), 750);
    EXPECT_NE(Suffix(params, 0, 0).find("&screen=(750,1136)"), std::string::npos);

    CVString text("kept");
    // A missing key leaves the caller's string unchanged, while GetInt on a missing key writes 0.
    params->GetString(CVString("absent"), text);
    EXPECT_EQ(Narrow(text), "kept");
    int number = -1;
    params->GetInt(CVString("dpi_x"), &number);
    EXPECT_EQ(number, 326);
    params->GetInt(CVString("absent"), &number);
    EXPECT_EQ(number, 0);
}

TEST(CommonMemCache, InitFillsScreenAndDensityFromThePlatform) {
    _tavin_vi::VPlatformInfo info;
    info.screenWidthPt = 320;
    info.screenHeightPt = 568;
    info.screenScale = 2.0f;
    _tavin_vi::V_SetPlatformInfo(info);
    Params params;
    CVBundle values = StartValues();
    // With screen_x absent and dpi_x zero, Init takes these values from the platform: 320 points
    // times scale 2.0 gives 640.
    values.Remove(CVString("screen_x"));
    values.SetInt(CVString("dpi_x"), 0);
    params->Init(values);
    int w = 0, h = 0, dpi = 0;
    params->GetInt(CVString("screen_x"), &w);
    params->GetInt(CVString("screen_y"), &h);
    params->GetInt(CVString("dpi_y"), &dpi);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 1136);
    EXPECT_EQ(dpi, 2);  // the integer part of the screen scale, into both keys
    CVString im("unset");
    params->GetString(CVString("im"), im);
    // Init leaves im empty instead of absent, so the caller's "unset" is overwritten.
    EXPECT_EQ(Narrow(im), "");
}

TEST(CommonMemCache, OneSharedInstanceThatStartsEmptyAfterTheLastRelease) {
    ASSERT_TRUE(datatest::EngineStarted());
    IVInterface* first = nullptr;
    IVInterface* second = nullptr;
    const CVString name(CVCommonMemCacheEngine::kInterfaceName);
    ASSERT_EQ(CVCommonMemCacheEngine::CreateInstance(name, &first), 0u);
    ASSERT_EQ(CVCommonMemCacheEngine::CreateInstance(name, &second), 0u);
    // Both creations hand out the same object, and each adds a reference.
    EXPECT_EQ(first, second);
    EXPECT_EQ(CVCommonMemCacheEngine::CreateInstance(CVString("other"), &second), 0x80004001u);
    EXPECT_EQ(CVCommonMemCacheEngine::CreateInstance(name, nullptr), 0x80004001u);
    auto* cache = static_cast<IVCommonMemCacheInterface*>(first);
    cache->SetString(CVString("mb"), CVString("x"));
    // Release returns the count left: 1 after the first, 0 after the second, which ends the
    // instance and loses the mb value.
    EXPECT_EQ(first->Release(), 1);
    EXPECT_EQ(first->Release(), 0);
    Params fresh;
    CVString out("unchanged");
    fresh->GetString(CVString("mb"), out);
    EXPECT_EQ(Narrow(out), "unchanged");

    // Through the registry, as the engine creates it.
    ASSERT_TRUE(datatest::CommonParamsRegistered());
    IVInterface* viaRegistry = nullptr;
    // The registry path uses the component name together with the same interface name.
    ASSERT_EQ(_tavin_vi::CVComServer::CreateInstance(CVString(CVCommonMemCacheEngine::kComponentName), name,
                                                     &viaRegistry),
              0u);
    viaRegistry->Release();
}

TEST(CommonMemCache, SignedLogLineIsScrambledBase64OfLineAndDigest) {
    Params params;
    params->Init(StartValues());
    CVString out;
    // The high 32 bits hold 4825000 and the low 32 bits 12958000; the expected line lists the low
    // half first: loc=(12958000,4825000).
    ASSERT_EQ(params->GetSignedLogString(out, 1, int64_t(uint64_t(4825000) << 32 | 12958000u)), 1);
    // Undo the scramble, then the Base64: the line and ten digest characters come back.
    std::string text = Narrow(out);
    const std::string digits = "4071953862";
    // Swaps letter case and moves each digit within the digits string, undoing the scramble before
    // Base64 decoding.
    for (char& c : text) {
        if (std::islower(static_cast<unsigned char>(c)))
            c = char(std::toupper(static_cast<unsigned char>(c)));
        else if (std::isupper(static_cast<unsigned char>(c)))
            c = char(std::tolower(static_cast<unsigned char>(c)));
        else if (std::isdigit(static_cast<unsigned char>(c)))
            c = digits[(digits.find(c) + 5) % 10];  // five places on is its own inverse
    }
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string decoded;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = bits << 6 | uint32_t(alphabet.find(c));
        // Each character adds 6 bits; once 8 or more are held, the top byte is emitted. Example:
        // after two characters 12 bits are held, one byte comes out and 4 bits remain.
        if ((count += 6) >= 8) decoded += char(bits >> (count -= 8) & 0xFF);
    }
    const std::string line = "mb:iPhone7%2C2|os:iphone8.1|sv:2.5.0|cuid:3F2A-77|loc=%2812958000%2C4825000%29";
    ASSERT_EQ(decoded.size(), line.size() + 10);
    EXPECT_EQ(decoded.substr(0, line.size()), line);
    char digest[33] = {};
    _tavin_vi::MD5().GetHexDigest(digest, reinterpret_cast<const unsigned char*>(line.data()), unsigned(line.size()));
    // The ten characters after the line are the hex MD5 digest of the line, from character 5
    // through 14.
    EXPECT_EQ(decoded.substr(line.size()), std::string(digest + 5, 10));
}
