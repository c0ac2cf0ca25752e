// The engine's handling of server text: conversions between UTF-8, code page 936 and the
// engine's UTF-16 strings; the address a redirect's Location names, read against the request's
// URL; and the network probe's reply. A conversion writes no more than it measured, and
// converting its output there and back again changes nothing; a resolved address has a
// scheme, keeps no dot segments in an http path a reference gave it and, once its empty path
// reads as "/", resolves to itself; a probe reply only ever switches ranges on or leaves them off.
//
// Input: a byte that picks the reader (modulo 3: 0 conversions, 1 a Location against a base,
// 2 a probe reply), then the bytes. Location: the base (made an "http://" address), a line
// break, the reference (UTF-8).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "PickedReader.h"
#include "vi/com/http/NetworkDetectEngine.h"
#include "vi/com/http/VHttpClient.h"
#include "vi/com/http/VHttpUrl.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vbase/VString.h"

using namespace _tavin_vi;

namespace {

std::vector<unsigned short> unitsOf(const CVString& text) {
    return std::vector<unsigned short>(text.GetBuffer(), text.GetBuffer() + text.GetLength());
}

// Bytes of code page 0 or UTF-8 to units, writing no more than measured (code page 0 measures
// the pairs it will drop too).
std::vector<unsigned short> decode(unsigned codePage, std::string_view bytes) {
    const int count = CVCMMap::MultiByteToWideChar(codePage, bytes.data(), int(bytes.size()), nullptr);
    std::vector<unsigned short> units(size_t(count) + 1);
    const int written = CVCMMap::MultiByteToWideChar(codePage, bytes.data(), int(bytes.size()), units.data());
    if (written < 0 || written > count || (codePage != 0 && written != count)) std::abort();
    units.resize(size_t(written));
    return units;
}

// Units to bytes, writing no more than measured (UTF-8 measures a terminator it does not write).
std::string encode(unsigned codePage, const std::vector<unsigned short>& units) {
    const int count = CVCMMap::WideCharToMultiByte(codePage, units.data(), int(units.size()), nullptr);
    std::string bytes(size_t(count) + 1, '\0');
    const int written = CVCMMap::WideCharToMultiByte(codePage, units.data(), int(units.size()), bytes.data());
    if (written < 0 || written > count || (codePage != 0 && written != count)) std::abort();
    bytes.resize(size_t(codePage == 0 ? written : std::max(written - 1, 0)));
    return bytes;
}

// What does not convert is dropped or replaced once; after one way there and back, the text
// converts without change.
void convert(unsigned codePage, std::string_view bytes) {
    const std::vector<unsigned short> once = decode(codePage, encode(codePage, decode(codePage, bytes)));
    if (decode(codePage, encode(codePage, once)) != once) std::abort();
}

void conversions(std::string_view bytes) {
    convert(0, bytes);
    convert(65001, bytes);
    const CVString text = CVCMMap::Utf8ToUnicode(bytes.data(), int(bytes.size()));
    const int needed = CVCMMap::UnicodeToUtf8(text, nullptr, 0);
    std::vector<char> utf8(size_t(needed > 0 ? needed : 1));
    if (needed > 0 && CVCMMap::UnicodeToUtf8(text, utf8.data(), needed) != needed) std::abort();
    int length = 0;
    char* ansi = CVCMMap::Utf8ToAnsi(bytes.data(), int(bytes.size()), &length);
    if (ansi && (length < 0 || std::strlen(ansi) > size_t(length))) std::abort();
    VDelete(ansi);
    (void)CVCMMap::UrlEncode(text);
}

// Whether the path of an absolute URL ("scheme:" and "//authority" before it, "?" or "#"
// after it) holds a "." or ".." segment.
bool hasDotSegment(const std::vector<unsigned short>& url) {
    size_t at = 0;
    while (at < url.size() && url[at] != ':') ++at;
    if (at + 2 < url.size() && url[at + 1] == '/' && url[at + 2] == '/') {
        at += 3;
        while (at < url.size() && url[at] != '/' && url[at] != '?' && url[at] != '#') ++at;
    } else {
        ++at;
    }
    std::vector<unsigned short> segment;
    for (; at <= url.size(); ++at) {
        const bool ends = at == url.size() || url[at] == '?' || url[at] == '#';
        if (ends || url[at] == '/') {
            if ((segment.size() == 1 && segment[0] == '.') ||
                (segment.size() == 2 && segment[0] == '.' && segment[1] == '.'))
                return true;
            if (ends) return false;
            segment.clear();
            continue;
        }
        segment.push_back(url[at]);
    }
    return false;
}

void location(std::string_view bytes) {
    const size_t end = bytes.find('\n');
    // The base is the URL of a request, which the client only sends to "http://" addresses.
    CVString base = CVCMMap::Utf8ToUnicode(bytes.data(), int(bytes.substr(0, end).size()));
    if (base.Find("http://") != 0) base = CVString("http://") + base;
    const std::string_view text = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    const CVString reference = CVCMMap::Utf8ToUnicode(text.data(), int(text.size()));   // up to a zero byte
    const CVString resolved = V_HttpResolveUrl(base, reference);
    if (resolved.IsEmpty()) return;
    const std::vector<unsigned short> units = unitsOf(resolved);
    // A reference without a path keeps the base's path as it is (RFC 3986 section 5.2.2); an
    // address of another scheme the client refuses, whatever its path.
    const bool givesPath = !reference.IsEmpty() && reference[0] != '?' && reference[0] != '#';
    const bool http = resolved.Left(7).CompareNoCase(CVString("http://")) == 0;
    if (resolved.Find(":") < 0 || (givesPath && http && hasDotSegment(units))) std::abort();
    // An empty path reads as "/" against it (as the request line writes it); from then on the
    // address resolves to itself.
    const CVString again = V_HttpResolveUrl(resolved, CVString());
    if (V_HttpResolveUrl(again, CVString()) != again) std::abort();
}

void probeReply(std::string_view bytes) {
    auto* engine = VNew<_tavin_framework::CNetworkDetectEngine>(V_FILE_LINE);
    if (!engine) return;
    engine->AddRef();
    const tagHttpEventInfo info{0, _tavin_framework::CNetworkDetectEngine::kRequestType, 0};
    engine->Update(nullptr, kVHttpEventComplete, const_cast<char*>(bytes.data()), int(bytes.size()), info);
    const int result = engine->GetDetectResult();
    if (result != 0 && result != 1) std::abort();
    engine->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int tables = CVCMMap::Init();
    (void)tables;
    fuzzing::runPickedReader(data, size, {conversions, location, probeReply});
    return 0;
}
