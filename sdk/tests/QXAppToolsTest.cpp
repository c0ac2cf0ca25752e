// Geometry text, coordinate conversions, the backup mark and the digest text.
#include "ToolsSrc/QXAppTools.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "framework/map/sdkutil/OffsetDatum.h"
#include "vi/com/util/spatial/ComplexPt.h"
#include "vi/vos/VGlobalInit.h"

using namespace sdk;
using _tavin_vi::CVString;

namespace {

// Copies each CVString element into a char by truncation, which is only faithful for ASCII text
// such as the digest compared below.
std::string Narrow(const CVString& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) out += char(s[i]);
    return out;
}

// Builds one-point geometry text from integer coordinates through CComplexPt::ToString, so the
// parser is fed the same form it is meant to read.
CVString PointText(int x, int y) {
    CVString text;
    _tavin_vi::CComplexPt(_tavin_vi::_VPoint{x, y}).ToString(text);
    return text;
}

// A polyline (100, 200) .. (104, 204) in five points, and two one-point parts.
const char kFivePointLine[] = ".=kBAAAAIDAAAA;|.=oBAAAAMDAAAA;|-=kBAAAAIDAAAABAAABAAABAAABAAABAAABAAABAAABAAA;";
const char kTwoParts[] = ".=kBAAAAIDAAAA;|.=kBAAAAIDAAAA;|-=kBAAAAIDAAAA;=kBAAAAIDAAAA;";

class QXAppToolsTest : public ::testing::Test {
protected:
    // Every test needs V_GlobalInit to return 1 before any CVString or tool call, and an ASSERT in
    // SetUp ends the test at once if it does not.
    void SetUp() override { ASSERT_EQ(_tavin_vi::V_GlobalInit(), 1); }
};

}  // namespace

TEST_F(QXAppToolsTest, OnePointGeometryText) {
    QXPoint p;
    ASSERT_TRUE(QXAppTools::TransGeoToPoint(PointText(1234567, 89), &p));
    // The stored integers come back as hundredths: 1234567 gives 12345.67 and 89 gives 0.89.
    EXPECT_DOUBLE_EQ(p.x, 12345.67);
    EXPECT_DOUBLE_EQ(p.y, 0.89);
    EXPECT_FALSE(QXAppTools::TransGeoToPoint(PointText(0, 0), &p));
    EXPECT_FALSE(QXAppTools::TransGeoToPoint(CVString(kFivePointLine), &p));  // five points
    EXPECT_FALSE(QXAppTools::TransGeoToPoint(CVString("not a geometry"), &p));
    // A null output pointer makes the call fail instead of writing anywhere.
    EXPECT_FALSE(QXAppTools::TransGeoToPoint(PointText(1, 1), nullptr));

    CVString text;
    // Round trip: the text written here must read back to the same doubles, the negative y
    // included.
    ASSERT_TRUE(QXAppTools::TransPointToGeo({12345.67, -0.5}, &text));
    ASSERT_TRUE(QXAppTools::TransGeoToPoint(text, &p));
    EXPECT_DOUBLE_EQ(p.x, 12345.67);
    EXPECT_DOUBLE_EQ(p.y, -0.5);
    EXPECT_FALSE(QXAppTools::TransPointToGeo({1e9, 0}, &text));  // 1e11 hundredths do not fit
    EXPECT_FALSE(QXAppTools::TransPointToGeo({1, 1}, nullptr));
}

TEST_F(QXAppToolsTest, PointsOfALine) {
    std::vector<QXPoint> points;
    ASSERT_TRUE(QXAppTools::TransGeoToPoints(CVString(kFivePointLine), &points));
    ASSERT_EQ(points.size(), 5u);
    // The stored coordinates 100 and 200 also come back divided by 100.
    EXPECT_EQ(points[0], (QXPoint{1.0, 2.0}));
    EXPECT_EQ(points[4], (QXPoint{1.04, 2.04}));
    // Text with more than one part is refused, and the vector still holds the five points of the
    // earlier call, so a failed call leaves it as it was.
    EXPECT_FALSE(QXAppTools::TransGeoToPoints(CVString(kTwoParts), &points));
    EXPECT_EQ(points.size(), 5u);
    EXPECT_FALSE(QXAppTools::TransGeoToPoints(CVString(kFivePointLine), nullptr));
}

TEST_F(QXAppToolsTest, CoordinatesOfEachSystemOnThePlane) {
    const _tavin_framework::_VDPoint own = _tavin_framework::GeoToPlane(116.404, 39.915);
    // Input already in the map's own system goes straight to GeoToPlane, so both results must be
    // equal exactly.
    const QXPoint direct = QXAppTools::CoordinateEncrypt(116.404, 39.915, QXCoordinateMap);
    EXPECT_EQ(direct.x, own.x);
    EXPECT_EQ(direct.y, own.y);

    // The offset datum lies some 0.0065 degrees west of the map's own system here, and
    // WGS-84 a further 0.006 or so.
    const auto fromOffset = QXAppTools::Tavin09LLEncrypt(116.404, 39.915, QXCoordinateOffset);
    EXPECT_NEAR(fromOffset.longitude - 116.404, 0.0065, 0.001);
    const auto fromWgs = QXAppTools::Tavin09LLEncrypt(116.404, 39.915, QXCoordinateWgs84);
    EXPECT_NEAR(fromWgs.longitude - 116.404, 0.0065 + 0.0062, 0.0015);
    EXPECT_NEAR(fromWgs.latitude - 39.915, 0.006 + 0.0013, 0.0015);
    const QXPoint offsetPlane = QXAppTools::CoordinateEncrypt(116.404, 39.915, QXCoordinateOffset);
    const auto offsetOnPlane = _tavin_framework::GeoToPlane(fromOffset.longitude, fromOffset.latitude);
    // Offset input reaches the plane by first converting to the map's longitude and latitude, so x
    // matches GeoToPlane of that converted pair exactly.
    EXPECT_EQ(offsetPlane.x, offsetOnPlane.x);

    // West of the datum's area WGS-84 goes on unconverted.
    const auto london = QXAppTools::Tavin09LLEncrypt(-0.1276, 51.5072, QXCoordinateWgs84);
    EXPECT_NEAR(london.longitude + 0.1276, 0.0065, 0.001);

    // From the plane, and unknown types.
    const auto back = QXAppTools::Tavin09LLEncrypt(own.x, own.y, QXCoordinatePlane);
    // Plane input is converted back to longitude and latitude and recovers the original within
    // 1e-7 degrees.
    EXPECT_NEAR(back.longitude, 116.404, 1e-7);
    EXPECT_NEAR(back.latitude, 39.915, 1e-7);
    // Type 0 is not a known system and gives a zero result; CoordinateEncrypt likewise gives 0 for
    // plane input.
    EXPECT_EQ(QXAppTools::Tavin09LLEncrypt(1, 2, 0).latitude, 0);
    EXPECT_EQ(QXAppTools::CoordinateEncrypt(1, 2, QXCoordinatePlane).x, 0);
}

TEST_F(QXAppToolsTest, DigestTextOfAbc) {
    CVString out;
    ASSERT_TRUE(QXAppTools::Md5AndBase64Encode(CVString("abc"), &out));
    // Base64 "YWJj" and characters 5 to 20 of 900150983cd24fb0d6963f7d28e17f72.
    EXPECT_EQ(Narrow(out), "YWJj0983cd24fb0d6963");
    // Four Base64 characters followed by sixteen hex digits make 20 in all.
    EXPECT_EQ(out.GetLength(), 20);
    EXPECT_FALSE(QXAppTools::Md5AndBase64Encode(CVString(""), &out));  // no digest of nothing
    EXPECT_FALSE(QXAppTools::Md5AndBase64Encode(CVString("abc"), nullptr));
}

TEST_F(QXAppToolsTest, BackupMarkOnAFile) {
    // mkstemp replaces the XXXXXX in place, which is why the path is a writable array.
    char path[] = "sdk-backup-mark-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const bool marked = QXAppTools::addSkipBackupAttributeToItemAtURL(path);
    char value = 0;
    // Reads one byte of the attribute that the tool is expected to set to 1.
    const ssize_t size = getxattr(path, "user.com.apple.MobileBackup", &value, 1);
    // The file is removed before any assertion, so a failed check does not leave it behind.
    std::remove(path);
    // File systems without user extended attributes skip the test rather than fail it.
    if (!marked && errno == ENOTSUP) GTEST_SKIP() << "no user attributes on this file system";
    ASSERT_TRUE(marked);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(value, 1);
    // A path that does not exist yields false.
    EXPECT_FALSE(QXAppTools::addSkipBackupAttributeToItemAtURL("/nonexistent/file"));
}
