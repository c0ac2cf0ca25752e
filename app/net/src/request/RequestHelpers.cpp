/*
 * Helpers for HTTP request handling. They parse RFC 1123 style dates with named or numeric zones,
 * check charset names against iconv, split a Content-Type into MIME type and encoding, and convert
 * body bytes to UTF-8. They also work out a cache expiry from max-age or Expires, and guess a
 * file's MIME type from its extension using /etc/mime.types. parseMimeTypeAndResponseEncoding
 * relies on encodingForCharsetName, and expiryDateFromHeaders falls back to dateFromRFC1123String.
 * The only shared state is the extension table, which is built once.
 */
#include "net/request/RequestHelpers.h"

#include "net/codec/Base64.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace net {

namespace {

// Lowers byte by byte through unsigned char, because std::tolower is undefined for negative char
// values.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Input that is all whitespace gives an empty string; " a b \r" gives "a b".
std::string trimmed(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(a, b - a + 1));
}

// The index is zero-based so it fits tm_mon directly. Matching is case-sensitive, so "jan" gives
// -1.
int monthNumber(std::string_view m) {
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (m == names[i]) return i;
    return -1;
}

// Zone names a date formatter reads after the time.
std::optional<int> zoneOffsetSeconds(std::string_view zone) {
    if (zone == "GMT" || zone == "UTC" || zone == "UT" || zone == "Z") return 0;
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') &&
        std::all_of(zone.begin() + 1, zone.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // In the numeric form ±HHMM, "-0130" gives h=1 and m=30, for -5400 seconds.
        int h = (zone[1] - '0') * 10 + (zone[2] - '0');
        int m = (zone[3] - '0') * 10 + (zone[4] - '0');
        int s = h * 3600 + m * 60;
        return zone[0] == '-' ? -s : s;
    }
    static const std::map<std::string_view, int> named = {{"EST", -5 * 3600}, {"EDT", -4 * 3600}, {"CST", -6 * 3600},
                                                          {"CDT", -5 * 3600}, {"MST", -7 * 3600}, {"MDT", -6 * 3600},
                                                          {"PST", -8 * 3600}, {"PDT", -7 * 3600}};
    if (auto it = named.find(zone); it != named.end()) return it->second;
    return std::nullopt;
}

}  // namespace

// Accepts "[Day,] dd Mon yyyy hh:mm[:ss] zone" and returns nullopt for anything else, including
// trailing tokens.
std::optional<foundation::Date> dateFromRFC1123String(std::string_view text) {
    const bool withDay = text.find(',') != std::string_view::npos;
    // Colons are counted over the whole text, and exactly two means a seconds field is present.
    const bool withSeconds = std::count(text.begin(), text.end(), ':') == 2;
    std::istringstream in{std::string(text)};
    std::string day, month, zone;
    int dd = 0, yyyy = 0, hh = 0, mm = 0, ss = 0;
    char c1 = 0, c2 = 0;
    if (withDay) {
        in >> day;
        static const char* days[] = {"Sun,", "Mon,", "Tue,", "Wed,", "Thu,", "Fri,", "Sat,"};
        // The weekday token must carry its comma and match the case exactly.
        if (std::find(std::begin(days), std::end(days), day) == std::end(days)) return std::nullopt;
    }
    if (!(in >> dd >> month >> yyyy >> hh >> c1 >> mm) || c1 != ':') return std::nullopt;
    if (withSeconds && (!(in >> c2 >> ss) || c2 != ':')) return std::nullopt;
    if (!(in >> zone)) return std::nullopt;
    std::string rest;
    // Any token after the zone rejects the whole string.
    if (in >> rest) return std::nullopt;
    const int mon = monthNumber(month);
    auto offset = zoneOffsetSeconds(zone);
    // A seconds value of 60 is allowed, for a leap second.
    if (mon < 0 || !offset || dd < 1 || dd > 31 || hh > 23 || mm > 59 || ss > 60 || yyyy < 1) return std::nullopt;
    std::tm tm{};
    tm.tm_year = yyyy - 1900;
    tm.tm_mon = mon;
    tm.tm_mday = dd;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    // timegm reads the fields as UTC. Subtracting the zone offset then gives true UTC: 10:00 +0100
    // becomes 09:00 UTC.
    const time_t t = timegm(&tm);
    return foundation::Date(static_cast<double>(t - *offset));
}

// Strips surrounding quotes, uppercases, and maps a few aliases. The name is returned only if
// iconv can convert from it to UTF-8.
std::optional<std::string> encodingForCharsetName(std::string_view charset) {
    std::string name = trimmed(charset);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name.empty()) return std::nullopt;
    std::string upper = name;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "UTF8") upper = "UTF-8";
    if (upper == "LATIN1" || upper == "ISO_8859-1") upper = "ISO-8859-1";
    // The converter is opened only to probe for support, and is closed straight away.
    iconv_t cd = iconv_open("UTF-8", upper.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    iconv_close(cd);
    return upper;
}

// With no header, both outputs are left untouched. The encoding changes only when a charset iconv
// knows is found.
void parseMimeTypeAndResponseEncoding(std::optional<std::string>& mimeType, std::string& encoding,
                                      const std::optional<std::string>& contentType) {
    if (!contentType) return;
    const std::string& ct = *contentType;
    const size_t semicolon = ct.find(';');
    if (semicolon == std::string::npos || semicolon == 0) {
        mimeType = trimmed(ct);
        return;
    }
    mimeType = trimmed(std::string_view(ct).substr(0, semicolon));
    // The search runs on a lowered copy starting at the semicolon. Lowering keeps the length, so
    // the positions also index ct.
    const std::string lower = lowered(ct);
    size_t at = lower.find("charset=", semicolon);
    // "charset=" at the very end, with nothing after it, is ignored.
    if (at == std::string::npos || at + 8 >= ct.size()) return;
    std::string_view name = std::string_view(ct).substr(at + 8);
    // The name stops at the next parameter.
    name = name.substr(0, name.find(';'));
    if (auto known = encodingForCharsetName(name)) encoding = *known;
}

// An empty encoding means ISO-8859-1. Invalid or truncated input makes iconv fail with something
// other than E2BIG, which returns nullopt.
std::optional<std::string> decodeText(ByteView bytes, const std::string& encoding) {
    const std::string from = encoding.empty() ? "ISO-8859-1" : encoding;
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // Starts at four output bytes per input byte plus slack. On E2BIG the buffer doubles, and the
    // pointer is rebuilt from the written count because resizing may move the data.
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                size_t used = static_cast<size_t>(outPtr - out.data());
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    // Shrinks to the bytes actually written.
    out.resize(static_cast<size_t>(outPtr - out.data()));
    return out;
}

// A nonzero maxAge argument wins. When it is zero, Cache-Control max-age is read, so "max-age=60"
// gives now plus 60 seconds. Otherwise Expires is parsed, and with neither header there is no
// expiry.
std::optional<foundation::Date> expiryDateFromHeaders(const HeaderMap& headers, double maxAge, foundation::Date now) {
    if (maxAge == 0) {
        if (auto it = headers.find("Cache-Control"); it != headers.end()) {
            const std::string cc = lowered(it->second);
            if (size_t at = cc.find("max-age"); at != std::string::npos) {
                size_t eq = cc.find('=', at);
                if (eq != std::string::npos) {
                    // If nothing follows '=', start is npos and the loop never runs; the start
                    // check below then skips it.
                    size_t start = cc.find_first_not_of(' ', eq + 1);
                    size_t end = start;
                    while (end < cc.size() && (std::isdigit(static_cast<unsigned char>(cc[end])) || cc[end] == '.')) ++end;
                    // A server's digits: "." alone or an endless number reads as no age, never as an exception.
                    double age = 0;
                    if (start != std::string::npos && end > start &&
                        std::from_chars(cc.data() + start, cc.data() + end, age).ec == std::errc())
                        maxAge = age;
                }
            }
        }
    }
    if (maxAge != 0) return now.addingSeconds(maxAge);
    if (auto it = headers.find("Expires"); it != headers.end()) return dateFromRFC1123String(it->second);
    return std::nullopt;
}

std::optional<std::string> mimeTypeForFileAtPath(const std::string& path) {
    std::error_code ec;
    // A missing path gives nullopt, and filesystem errors go into ec rather than throwing.
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    static std::once_flag once;
    static std::map<std::string, std::string> byExtension;
    // call_once builds the table once, even with concurrent callers. Each line lists a type
    // followed by its extensions. emplace keeps the first type seen for a repeated extension, and
    // later edits to the file are never seen.
    std::call_once(once, [] {
        std::ifstream in("/etc/mime.types");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string type, ext;
            fields >> type;
            while (fields >> ext) byExtension.emplace(lowered(ext), type);
        }
    });
    std::string ext = std::filesystem::path(path).extension().string();
    // The leading dot is dropped, so "a.TXT" looks up "txt". No extension, or an unknown one,
    // gives application/octet-stream.
    if (!ext.empty()) ext.erase(0, 1);
    auto it = byExtension.find(lowered(ext));
    return it == byExtension.end() ? std::string("application/octet-stream") : it->second;
}

std::string base64forData(ByteView data) { return base64EncodedStringWithSeparateLines(data, false); }

}  // namespace net
