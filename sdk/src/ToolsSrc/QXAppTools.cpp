/*
 * Converts between the engine's geometry text and plane points, carries positions from WGS-84 or
 * the offset datum into the map's own geographic system and on to plane points, sets a file's
 * backup-exclusion attribute, and builds a Base64-plus-MD5 text. WGS-84 input runs through
 * Wgs84ToOffset and then OffsetToMap, so it takes two datum steps, while offset input takes only
 * the second. Every method is static and keeps no state of its own.
 */
#include "ToolsSrc/QXAppTools.h"

#include <sys/xattr.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "framework/map/sdkutil/Base64.h"
#include "framework/map/sdkutil/OffsetDatum.h"
#include "vi/com/util/md5/MD5.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/vbase/VCMMap.h"

namespace sdk {

using _tavin_framework::SDKCoordinate;
using _tavin_framework::SDKGeoPoint;
using _tavin_vi::CComplexPt;
using _tavin_vi::CVString;

namespace {

// Datum values are whole counts of this unit, so 120.5 degrees becomes 120.5 × 3686400 =
// 444,211,200.
constexpr double kDatumUnits = 3600.0 * 1024;  // 1/3686400 degree

// A WGS-84 position in the national offset datum, or the position itself when the
// datum refuses it. Positions outside the unsigned range the datum reads (west or south
// of 0) are refused before conversion.
SDKGeoPoint Wgs84ToOffset(double longitude, double latitude) {
    // The inputs are narrowed to float first, so a refused position comes back float-rounded, not
    // exactly as given.
    const float lon = float(longitude), lat = float(latitude);
    const double rawLon = double(lon) * kDatumUnits, rawLat = double(lat) * kDatumUnits;
    // The negated test also refuses NaN, since every comparison with NaN is false; 2^32 units,
    // about 1165 degrees, is the most a uint32_t holds.
    if (!(rawLon >= 0 && rawLon < 4294967296.0 && rawLat >= 0 && rawLat < 4294967296.0)) return {lon, lat};
    uint32_t outLon = 0, outLat = 0;
    // Any nonzero result from the engine counts as refusal, and the float input goes on
    // unconverted.
    if (_tavin_framework::Wgs84ToOffsetLL(1, uint32_t(rawLon), uint32_t(rawLat), 0, 0, 0, &outLon, &outLat) != 0)
        return {lon, lat};
    // The converted units are turned back into degrees with the same scale.
    return {outLon / kDatumUnits, outLat / kDatumUnits};
}

SDKGeoPoint OffsetToMap(SDKGeoPoint offset) {
    SDKGeoPoint map{};
    // The result of the call is not checked; map is value-initialized, so any field left unwritten
    // reads 0.
    _tavin_framework::OffsetLLToTavin09LL(offset, &map);
    return map;
}

// Guards the later cast to int, where an out-of-range double would be undefined; NaN fails both
// comparisons and is refused.
bool FitsInt(double v) { return v >= double(std::numeric_limits<int>::min()) && v <= double(std::numeric_limits<int>::max()); }

}  // namespace

bool QXAppTools::TransGeoToPoint(const CVString& geo, QXPoint* point) {
    if (!point) return false;
    CComplexPt geometry;
    // FromString must return exactly 1, and the text must hold one part with exactly one point.
    if (geometry.FromString(geo) != 1 || geometry.GetPartSize() != 1 || geometry.GetPartPtCount(0) != 1) return false;
    const _tavin_vi::_VDPoint p = geometry.GetPartPtAsDouble(0, 0);
    *point = {p.x, p.y};
    // The point is written out even when the result is false because it is (0, 0).
    return !(p.x == 0 && p.y == 0);
}

bool QXAppTools::TransPointToGeo(QXPoint point, CVString* outputGeo) {
    if (!outputGeo) return false;
    // Hundredths are truncated toward zero: x 12.345 becomes 1234, and -0.019 becomes -1.
    const double x = std::trunc(point.x * 100), y = std::trunc(point.y * 100);
    if (!FitsInt(x) || !FitsInt(y)) return false;
    const CComplexPt geometry(_tavin_vi::_VPoint{int(x), int(y)});
    return geometry.ToString(*outputGeo) > 0;
}

bool QXAppTools::TransGeoToPoints(const CVString& geo, std::vector<QXPoint>* points) {
    if (!points) return false;
    CComplexPt geometry;
    // A text with no parts returns true and appends nothing; points already in the vector are
    // kept.
    if (geometry.FromString(geo) != 1 || geometry.GetPartSize() >= 2) return false;
    for (int part = 0; part < geometry.GetPartSize(); ++part) {
        for (int i = 0; i < geometry.GetPartPtCount(part); ++i) {
            const _tavin_vi::_VDPoint p = geometry.GetPartPtAsDouble(part, i);
            points->push_back({p.x, p.y});
        }
    }
    return true;
}

QXPoint QXAppTools::CoordinateEncrypt(double longitude, double latitude, int coorType) {
    SDKGeoPoint map;
    switch (coorType) {
    case QXCoordinateMap:
        map = {longitude, latitude};
        break;
    case QXCoordinateOffset:
        map = OffsetToMap({longitude, latitude});
        break;
    case QXCoordinateWgs84:
        map = OffsetToMap(Wgs84ToOffset(longitude, latitude));
        break;
    default:
        // The plane type (1) is not accepted here and yields a default-constructed point.
        return {};
    }
    const _tavin_framework::_VDPoint plane = _tavin_framework::GeoToPlane(map.longitude, map.latitude);
    return {plane.x, plane.y};
}

SDKCoordinate QXAppTools::Tavin09LLEncrypt(double longitudeOrX, double latitudeOrY, int coorType) {
    SDKGeoPoint map;
    switch (coorType) {
    case QXCoordinateOffset:
        map = OffsetToMap({longitudeOrX, latitudeOrY});
        break;
    case QXCoordinateWgs84:
        map = OffsetToMap(Wgs84ToOffset(longitudeOrX, latitudeOrY));
        break;
    case QXCoordinatePlane:
        map = _tavin_framework::PlaneToGeo(longitudeOrX, latitudeOrY);
        break;
    default:
        return {0, 0};
    }
    // The result puts latitude first, the reverse of the SDKGeoPoint field order.
    return {map.latitude, map.longitude};
}

bool QXAppTools::addSkipBackupAttributeToItemAtURL(const std::string& path) {
    const char one = 1;
    // setxattr returns 0 on success; any failure, such as a missing file or a file system without
    // user attributes, gives false.
    return setxattr(path.c_str(), "user.com.apple.MobileBackup", &one, 1, 0) == 0;
}

bool QXAppTools::Md5AndBase64Encode(const CVString& input, CVString* output) {
    if (!output) return false;
    // The first call, with a null buffer, only measures the converted length; the second fills the
    // buffer. A length of zero or less leaves the text empty.
    const int length = _tavin_vi::CVCMMap::WideCharToMultiByte(0, input.GetBuffer(), input.GetLength(), nullptr);
    std::string text(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) _tavin_vi::CVCMMap::WideCharToMultiByte(0, input.GetBuffer(), input.GetLength(), text.data());
    char digest[33] = {};
    _tavin_vi::MD5().GetHexDigest(digest, reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
    // Only a 32-character hex digest is used; any other length is a failure.
    if (std::strlen(digest) != 32) return false;
    // Base64 needs 4 characters per 3 bytes, rounded up, plus a terminator: 10 bytes need 4 × 4 +
    // 1 = 17.
    std::string base64(4 * ((text.size() + 2) / 3) + 1, '\0');
    _tavin_framework::Base64Encode(base64.data(), text.c_str());
    // Trims to the encoded length; the 16 digest characters starting at offset 5 are then
    // appended.
    base64.resize(std::strlen(base64.c_str()));
    *output = CVString((base64 + std::string(digest + 5, 16)).c_str());
    return true;
}

std::string QXAppTools::Utf8String(const CVString& text) {
    std::string utf8(size_t(text.GetLength()) * 3 + 1, '\0');  // a UTF-16 unit takes at most 3 bytes
    _tavin_vi::CVCMMap::UnicodeToUtf8(text, utf8.data(), int(utf8.size()));
    // Trims the buffer to the converted text, dropping the unused bytes after it.
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8;
}

}  // namespace sdk
