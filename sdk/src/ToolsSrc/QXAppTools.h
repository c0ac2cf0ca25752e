// Tools the SDK's classes share: the engine's geometry text to and from plane points,
// positions of several coordinate systems into the map's own, a file's backup-exclusion
// mark, and a digest text.
#pragma once

#include <string>
#include <vector>

#include "MapViewSrc/QXGeometry.h"
#include "framework/map/sdkutil/SDKMapGeometry.h"
#include "vi/vos/vbase/VString.h"

namespace sdk {

// Coordinate systems of CoordinateEncrypt and Tavin09LLEncrypt.
enum QXCoordinateType { QXCoordinateMap = 0, QXCoordinatePlane = 1, QXCoordinateWgs84 = 2, QXCoordinateOffset = 3 };

// Stateless; the coordinate conversions of WGS-84 use the engine's process-wide offset
// track and belong on the main thread.
class QXAppTools {
public:
    // The one point of a one-point geometry text (stored in hundredths). False when the
    // text does not parse, holds other than one part of one point, or the point is (0, 0).
    static bool TransGeoToPoint(const _tavin_vi::CVString& geo, QXPoint* point);
    // A one-point geometry text at (int(x x 100), int(y x 100)); false without an output,
    // for a point whose hundredths do not fit an int, or when nothing was written.
    static bool TransPointToGeo(QXPoint point, _tavin_vi::CVString* outputGeo);
    // Appends every point of a one-part geometry text; false for a missing output, a text
    // that does not parse or more than one part.
    static bool TransGeoToPoints(const _tavin_vi::CVString& geo, std::vector<QXPoint>* points);

    // The plane point of a position in the map's own system (0), the national offset
    // datum (3) or WGS-84 (2); (0, 0) for other types. A WGS-84 position the datum
    // refuses goes on unconverted.
    static QXPoint CoordinateEncrypt(double longitude, double latitude, int coorType);
    // A position in the map's own system from the offset datum (3), WGS-84 (2) or an
    // engine plane point (1: x, y); (0, 0) for other types.
    static _tavin_framework::SDKCoordinate Tavin09LLEncrypt(double longitudeOrX, double latitudeOrY, int coorType);

    // Marks a file as not to be backed up (the user extended attribute
    // "user.com.apple.MobileBackup" = 1). True when the attribute was set.
    static bool addSkipBackupAttributeToItemAtURL(const std::string& path);

    // The Base64 text of the input's 8-bit (code page 0) form followed by characters 5 to
    // 20 of its MD5 text. False when there is no output or no digest (an empty input).
    static bool Md5AndBase64Encode(const _tavin_vi::CVString& input, _tavin_vi::CVString* output);

    // The UTF-8 text of an engine string.
    static std::string Utf8String(const _tavin_vi::CVString& text);
};

}  // namespace sdk
