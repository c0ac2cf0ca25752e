/*
 * Tests CComplexPt, a geometry of one type (point, polyline or polygon) built from parts of
 * integer points, through its text form. FromString parses three '|'-separated fields, two bound
 * codes and a body, and ToString writes the same form back. The tests compare exact round trips,
 * rejection of malformed text, ToString's error results and how accessors handle out-of-range
 * indexes. CComplexPt3D is checked separately to show that copies and assignments own their parts.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ViTestSupport.h"
#include "vi/com/util/spatial/ComplexPt.h"

using namespace _tavin_vi;
using vitest::U16;

namespace {

// Checks that ToString's return value equals the number of UTF-16 units written, then narrows each
// unit to char, which is enough for the ASCII texts these tests expect.
std::string Text(const CComplexPt& g) {
    CVString out;
    const int length = g.ToString(out);
    std::u16string units = U16(out);
    EXPECT_EQ(length, int(units.size()));
    return std::string(units.begin(), units.end());
}

// Appends the points in order, building parts for AddPart.
void Fill(CComplexPt::Part& part, std::initializer_list<_VPoint> points) {
    for (const _VPoint& p : points) part.Add(p);
}

// The polyline (100, 200)-(103, 198) with bounds (100, 198)-(103, 200).
const char kPolyline[] = ".=kBAAAAGDAAAA;|.=nBAAAAIDAAAA;|-=kBAAAAIDAAAADAAACAAg;";

class ComplexPtTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vitest::EngineStarted()); }
};

TEST_F(ComplexPtTest, PolylineExampleBothWays) {
    CComplexPt g;
    ASSERT_EQ(g.FromString(kPolyline), 1);
    EXPECT_EQ(g.GetType(), ComplexPt_Polyline);
    ASSERT_EQ(g.GetPartSize(), 1);
    ASSERT_EQ(g.GetPartPtCount(0), 2);
    EXPECT_EQ(g.GetPartPt(0, 0).x, 100);
    EXPECT_EQ(g.GetPartPt(0, 0).y, 200);
    EXPECT_EQ(g.GetPartPt(0, 1).x, 103);
    EXPECT_EQ(g.GetPartPt(0, 1).y, 198);
    EXPECT_EQ(Text(g), kPolyline);  // the difference code of (+3, -2) is "DAAACAAg"

    // The CVString overload of FromString must parse the same text to the same geometry; an empty
    // CVString fails with 0.
    CComplexPt viaWide;
    EXPECT_EQ(viaWide.FromString(CVString(kPolyline)), 1);
    EXPECT_EQ(Text(viaWide), kPolyline);
    EXPECT_EQ(viaWide.FromString(CVString()), 0);
}

TEST_F(ComplexPtTest, PointCodes) {
    CComplexPt origin(_VPoint{0, 0});
    EXPECT_EQ(Text(origin), ".=AAAAAAAAAAAA;");
    CComplexPt minusOne(_VPoint{-1, 5});
    EXPECT_EQ(Text(minusOne), ".=/////DFAAAAA;");

    CComplexPt back;
    ASSERT_EQ(back.FromString(".=/////DFAAAAA;"), 1);
    EXPECT_EQ(back.GetType(), ComplexPt_Point);
    EXPECT_EQ(back.GetPartPt(0, 0).x, -1);
    EXPECT_EQ(back.GetPartPt(0, 0).y, 5);
    EXPECT_EQ(back.FromString(".=/////DFAAAA"), 0);  // shorter than 14 characters
}

TEST_F(ComplexPtTest, ExtremeCoordinatesAndLongMovesRoundTrip) {
    CComplexPt g;
    ASSERT_EQ(g.FromString(kPolyline), 1);
    CComplexPt::Part part;
    // Moves between INT_MIN and INT_MAX exceed any 32-bit difference, so the encoder has to switch
    // between difference and point codes inside one part and still reproduce every point.
    Fill(part, {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {0, 0}, {0x7FFFFF, -0x7FFFFF}, {0x7FFFFF + 0x800000, 0},
                {-5, 7}});
    // AddPart on the parsed polyline makes this part index 1, after the part read from kPolyline.
    ASSERT_EQ(g.AddPart(&part), 1);
    const std::string text = Text(g);
    // (0x7FFFFF, -0x7FFFFF) is a difference code; the next move of 0x800000 is a point code.
    EXPECT_NE(text.find("///f////"), std::string::npos) << text;
    CComplexPt back;
    ASSERT_EQ(back.FromString(text.c_str()), 1);
    ASSERT_EQ(back.GetPartSize(), 2);
    ASSERT_EQ(back.GetPartPtCount(1), part.GetSize());
    for (int j = 0; j < part.GetSize(); ++j) {
        EXPECT_EQ(back.GetPartPt(1, j).x, part[j].x) << j;
        EXPECT_EQ(back.GetPartPt(1, j).y, part[j].y) << j;
    }
    EXPECT_EQ(Text(back), text);
}

TEST_F(ComplexPtTest, PolygonPartsStartExactly) {
    CComplexPt g;
    // The test checks the first point of each part against its absolute value, so the second
    // part's coordinates must be read from its own point code.
    const char text[] = ".=AAAAAAAAAAAA;|.=AAAAAAAAAAAA;|*=BAAAAACAAAAADAAACAAg;=KAAAAAUAAAAA;=AAAAAAAAAAAA";
    ASSERT_EQ(g.FromString(text), 1);
    EXPECT_EQ(g.GetType(), ComplexPt_Polygon);
    ASSERT_EQ(g.GetPartSize(), 2);  // the points after the last ';' are dropped
    EXPECT_EQ(g.GetPartPt(0, 1).x, 4);
    EXPECT_EQ(g.GetPartPt(0, 1).y, 0);
    EXPECT_EQ(g.GetPartPt(1, 0).x, 10);
    EXPECT_EQ(g.GetPartPt(1, 0).y, 20);
}

TEST_F(ComplexPtTest, MalformedTextFails) {
    const char* bad[] = {
        ".=AAAAAAAAAAAA;|-=AAAAAAAAAAAA;",                                  // two fields
        ".=AAAAAAAAAAAA;|.=AAAAAAAAAAAA;|-;|x",                             // four fields
        ".=AAAAAAAAAAAA;|.=AA|-=AAAAAAAAAAAA;",                             // second bound cut short
        ".=AA|.=AAAAAAAAAAAA;|-=AAAAAAAAAAAA;",                             // first bound cut short
        ".=AAAAAAAAAAAA;|.=AAAAAAAAAAAA;|-",                                // a body without points
        ".=AAAAAAAAAAAA;|.=AAAAAAAAAAAA;|x=AAAAAAAAAAAA;",                  // unknown type
        ".=AAAAAAAAAAAA;|.=AAAAAAAAAAAA;|-=AAAAAAAAAAA",                    // point code cut short
        ".=AAAAAAAAAAAA;|.=AAAAAAAAAAAA;|-=AAAAAAAAAAAA;AAAA",              // difference cut short
        ".=AAAAAAAAAAAA;|.=AAAAAAAAAAAA;|-=AAAAAA!AAAAA;",                  // not a digit
        ".=AAAAAAAAAAA!;|.=AAAAAAAAAAAA;|-=AAAAAAAAAAAA;",                  // bad bound digit
    };
    // A fresh object for each input keeps one failed parse from leaving state that affects the
    // next.
    for (const char* text : bad) {
        CComplexPt g;
        EXPECT_EQ(g.FromString(text), 0) << text;
    }
    CComplexPt g;
    EXPECT_EQ(g.FromString(static_cast<const char*>(nullptr)), 0);
}

TEST_F(ComplexPtTest, ToStringCodes) {
    CComplexPt empty;
    CVString out;
    // ToString reports a failure with a negative result rather than text: -5 for an empty geometry
    // and -2 for a point geometry given a second part.
    EXPECT_EQ(empty.ToString(out), -5);
    CComplexPt point(_VPoint{1, 2});
    CComplexPt::Part extra;
    Fill(extra, {{3, 4}});
    point.AddPart(&extra);
    EXPECT_EQ(point.ToString(out), -2);
}

TEST_F(ComplexPtTest, AccessorsTreatBadIndexesAsOutOfRange) {
    // GetPartPtAsDouble divides each coordinate by 100, so 12345 gives 123.45 and -50 gives -0.5.
    CComplexPt g(_VPoint{12345, -50});
    const _VDPoint d = g.GetPartPtAsDouble(0, 0);
    EXPECT_DOUBLE_EQ(d.x, 123.45);
    EXPECT_DOUBLE_EQ(d.y, -0.5);
    // Negative and past-end indexes give null parts, zero counts and zero points instead of
    // failing, AddPart(nullptr) returns 0, and Clean resets the type to Empty with no parts.
    EXPECT_EQ(g.GetPart(-1), nullptr);
    EXPECT_EQ(g.GetPart(1), nullptr);
    EXPECT_EQ(g.GetPartPtCount(-1), 0);
    EXPECT_EQ(g.GetPartPt(0, 1).x, 0);
    EXPECT_EQ(g.GetPartPtAsDouble(0, -1).x, 0.0);
    EXPECT_EQ(g.AddPart(nullptr), 0);
    g.Clean();
    EXPECT_EQ(g.GetType(), ComplexPt_Empty);
    EXPECT_EQ(g.GetPartSize(), 0);
}

TEST_F(ComplexPtTest, ThreeDimensionalCopiesOwnTheirParts) {
    CComplexPt3D a;
    CComplexPt3D::Part part;
    part.Add(_VPoint3{1, 2, 3});
    ASSERT_EQ(a.AddPart(&part), 1);
    // b is copy-constructed, c is assigned and then assigned to itself; cleaning a afterwards must
    // leave both b and c with their own intact part.
    CComplexPt3D b(a);
    CComplexPt3D c;
    c = a;
    const CComplexPt3D& same = c;  // assigned to itself through another name
    c = same;
    a.Clean();
    ASSERT_EQ(b.GetPartSize(), 1);
    EXPECT_EQ((*b.GetPart(0))[0].z, 3);
    ASSERT_EQ(c.GetPartSize(), 1);
    EXPECT_EQ((*c.GetPart(0))[0].y, 2);
    EXPECT_EQ(c.GetPart(-1), nullptr);
}

}  // namespace
