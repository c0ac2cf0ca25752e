/*
 * Tests how replies from the content server are read into places, persons, resources, callout
 * records and map regions, and how search and person requests are built. Each reply is first
 * parsed by `json`, then handed to the function under test. Places are kept only when both
 * coordinates read as finite numbers within range. A region is the box around the places, with
 * longitudes taken whichever way round the globe is shorter. A separate test measures the memory
 * still held after a large reply has gone, to show that the persons taken from it do not keep it
 * alive.
 */
#include "footprint/FootprintReplies.h"
#include "footprint/FootprintRequests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <net/json/JSONTextParser.h>

#include "JsonText.h"
#include "foundation/testsupport/HeldBytes.h"

namespace footprint {
namespace {

// Each reply is paired with the number of places expected from it. Entries that are not
// dictionaries are skipped without failing the whole reply, while texts must hold nothing but one
// decimal number.
TEST(FootprintReplies, OnlyPlacesWithFiniteCoordinatesInRangeStandOnTheMap) {
    const struct {
        const char* reply;
        size_t places;
    } cases[] = {
        {R"({"resource":[{"latitude":39.9,"longitude":116.4},{"latitude":39.8,"longitude":116.3}]})", 2},
        {R"({"status":0})", 0},                                   // no array
        {R"({"resource":{"latitude":39.9}})", 0},                 // not an array
        {R"({"resource":"none"})", 0},
        {R"([1,2])", 0},                                          // not a dictionary
        {R"({"resource":[1,"x",null,[],{"latitude":39.9,"longitude":116.4}]})", 1},
        {R"({"resource":[{"latitude":"39.9","longitude":"116.4"}]})", 1},   // numbers in texts
        {R"({"resource":[{"latitude":" -39.9 ","longitude":"1e2"}]})", 1},
        {R"({"resource":[{"latitude":"+39.9","longitude":" +116.4"}]})", 1},   // a plus sign, as a float reading takes it
        {R"({"resource":[{"latitude":"+-39.9","longitude":116.4},{"latitude":"++39.9","longitude":116.4}]})", 0},
        {R"({"resource":[{"latitude":"+","longitude":116.4},{"latitude":"39.9+","longitude":116.4}]})", 0},
        {R"({"resource":[{"latitude":"NaN","longitude":116.4},{"latitude":39.9,"longitude":"inf"}]})", 0},
        {R"({"resource":[{"latitude":"north","longitude":116.4},{"latitude":"39.9abc","longitude":116.4}]})", 0},
        {R"({"resource":[{"latitude":"","longitude":116.4},{"latitude":"0x1p5","longitude":116.4}]})", 0},
        {R"({"resource":[{"latitude":"91","longitude":116.4}]})", 0},
        {R"({"resource":[{"latitude":39.9}]})", 0},
        {R"({"resource":[{"latitude":91,"longitude":116.4},{"latitude":39.9,"longitude":-181}]})", 0},
        {R"({"resource":[{"latitude":true,"longitude":116.4},{"latitude":null,"longitude":116.4}]})", 0},
        {R"({"resource":[{"latitude":-90,"longitude":180}]})", 1},
    };
    // The reply text is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(placesOf(json(c.reply)).size(), c.places) << c.reply;
    // A text reads as the number it writes.
    EXPECT_EQ(coordinateOf(json(R"({"latitude":"39.92","longitude":"116.43"})")), (PlaceCoordinate{39.92, 116.43}));
    // A leading plus sign is dropped and a minus sign is kept.
    EXPECT_EQ(coordinateOf(json(R"({"latitude":"+39.92","longitude":"-116.43"})")), (PlaceCoordinate{39.92, -116.43}));
}

TEST(FootprintReplies, PersonsResourcesAndResumeRowsKeepOnlyDictionaries) {
    // Of the five entries, 7 is not a dictionary and the entries with no id or an empty id are
    // dropped. That leaves 41 and the text id "43", giving 2.
    EXPECT_EQ(personsOf(json(R"({"resumes":[{"id":41,"name":"a"},{"name":"no id"},{"id":""},7,{"id":"43"}]})")).size(), 2u);
    EXPECT_EQ(personsOf(json(R"({"resumes":null})")).size(), 0u);
    // The text "b" among the entries is skipped, leaving 2 of 3.
    EXPECT_EQ(resourcesOf(json(R"({"info":[{"title":"a"},"b",{"title":"c"}]})")).size(), 2u);
    EXPECT_EQ(resourcesOf(json(R"({"info":"x"})")).size(), 0u);
    EXPECT_EQ(wordResumeEntriesOf(json(R"({"resource":[{"title":"a"},3]})")).size(), 1u);
}

// The persons are kept after a reply has gone (to switch between them): they hold only
// themselves, not the whole reply, whose places run to megabytes.
TEST(FootprintReplies, ThePersonsKeptFromALargeReplyHoldOnlyThemselves) {
    // The reply has two persons and 20000 places, each with its own address, so it holds far more
    // than the persons do.
    std::string text = R"({"resumes":[{"id":41,"name":"陈思远"},{"id":42,"name":"林晓华"}],"resource":[)";
    for (int i = 0; i < 20000; ++i)
        text += std::string(i ? "," : "") + R"({"latitude":"39.)" + std::to_string(i) + R"(","longitude":"116.)" +
                std::to_string(i) + R"(","ocaddr":"北京市东城区第)" + std::to_string(i) + R"(号"})";
    text += "]}";
    json(text);   // the parser's own buffers, kept for the thread's next reply, are grown first
    // The baseline is taken after the warm-up parse, so only this reply and what is taken from it
    // count.
    const int64_t before = foundation::testsupport::heldBytes();
    foundation::Value persons;
    {
        const foundation::Value reply = json(text);
        // Checks that the reply really held more than its text, so the smaller bound below shows
        // something.
        ASSERT_GT(foundation::testsupport::heldBytes() - before, int64_t(text.size())) << "a reply of some size";
        // The reply is destroyed at the closing brace, and only `persons` outlives it.
        persons = personsOf(reply);
    }
    // This would fail if the persons still shared the reply's storage.
    EXPECT_LT(foundation::testsupport::heldBytes() - before, 16 * 1024) << "bytes held by two persons";
    ASSERT_EQ(persons.size(), 2u);
    EXPECT_EQ(persons[size_t(1)]["name"].string(), "林晓华");
}

TEST(FootprintReplies, CalloutRecordKeepsEveryPresentValue) {
    // Keys are renamed: `ocaddr` becomes `place`, `imgUrl` becomes `imageUrl` and `id` becomes
    // `courseId`. Only the first `info` entry is read, so "second" is ignored.
    const foundation::Value place = json(R"({"ocaddr":"明都·明都塔","info":[{"title":"第3讲","imgUrl":"http://h/i.png",
        "resourceUrl":"http://h/r","type":3,"id":203,"octime":"2014-05-16"},{"title":"second"}]})");
    EXPECT_EQ(calloutRecord(place), json(R"({"title":"第3讲","place":"明都·明都塔","imageUrl":"http://h/i.png",
        "resourceUrl":"http://h/r","type":3,"courseId":203,"octime":"2014-05-16"})"));
    // A first resource without a title still gives its other values.
    EXPECT_EQ(calloutRecord(json(R"({"ocaddr":"x","info":[{"type":7,"id":5}]})")),
              json(R"({"place":"x","type":7,"courseId":5})"));
    // No resources, or resources that are not dictionaries: only the place.
    EXPECT_EQ(calloutRecord(json(R"({"ocaddr":"x","info":[]})")), json(R"({"place":"x"})"));
    // With no `ocaddr` and a first resource that is not a dictionary, no value is present at all.
    EXPECT_EQ(calloutRecord(json(R"({"info":["a"]})")), json("{}"));
}

TEST(FootprintReplies, RegionIsThePlacesBox) {
    // A single place gives a box of zero size centred on it.
    const PlaceRegion one = regionFitting(json(R"([{"latitude":39.9,"longitude":116.4}])"));
    EXPECT_EQ(one.center, (PlaceCoordinate{39.9, 116.4}));
    EXPECT_EQ(one.latitudeDelta, 0);
    EXPECT_EQ(one.longitudeDelta, 0);

    // Latitudes run from 39.90 to 39.94, giving a centre of 39.92 and a delta of 0.04. Longitudes
    // run from 116.38 to 116.46, giving 116.42 and 0.08. The centre is the box's middle, not the
    // mean of the places (116.4133).
    const PlaceRegion three = regionFitting(json(R"([{"latitude":39.90,"longitude":116.40},
        {"latitude":39.94,"longitude":116.38},{"latitude":39.92,"longitude":116.46}])"));
    EXPECT_NEAR(three.center.latitude, 39.92, 1e-9);
    EXPECT_NEAR(three.center.longitude, 116.42, 1e-9);
    EXPECT_NEAR(three.latitudeDelta, 0.04, 1e-9);
    EXPECT_NEAR(three.longitudeDelta, 0.08, 1e-9);

    // An empty list gives a default centre and zero deltas.
    const PlaceRegion none = regionFitting(foundation::Value::array());
    EXPECT_EQ(none.latitudeDelta, 0);
    EXPECT_EQ(none.center, (PlaceCoordinate{}));
}

// Longitudes go the shorter way round; where both ways are as long, the box is the plain one.
TEST(FootprintReplies, RegionGoesTheShorterWayRound) {
    // For 179.9 and -179.9, the plain box is 359.8 wide but the wrapped one is 0.2, centred on
    // 180. For -170 and 10, both ways are 180, so the plain box with centre -80 is kept. For 0,
    // 120 and -120, every way covers 240, so the plain box centred on 0 is kept.
    const struct {
        const char* places;
        double centre, extent;
    } cases[] = {
        {R"([{"latitude":39.9,"longitude":179.9},{"latitude":39.9,"longitude":-179.9}])", 180, 0.2},
        {R"([{"latitude":39.9,"longitude":179.9},{"latitude":39.9,"longitude":-179.7}])", -179.9, 0.4},
        {R"([{"latitude":0,"longitude":170},{"latitude":0,"longitude":-170},{"latitude":0,"longitude":175}])", 180, 20},
        {R"([{"latitude":0,"longitude":-10},{"latitude":0,"longitude":10}])", 0, 20},
        {R"([{"latitude":0,"longitude":-170},{"latitude":0,"longitude":10}])", -80, 180},
        {R"([{"latitude":0,"longitude":0},{"latitude":0,"longitude":120},{"latitude":0,"longitude":-120}])", 0, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.places);
        const PlaceRegion region = regionFitting(json(c.places));
        EXPECT_NEAR(region.center.longitude, c.centre, 1e-9);
        EXPECT_NEAR(region.longitudeDelta, c.extent, 1e-9);
    }
}

TEST(FootprintReplies, TypeTexts) {
    EXPECT_EQ(calloutTypeText(7), "类型:文章");
    EXPECT_EQ(calloutTypeText(6), "类型:电子图书");
    EXPECT_EQ(calloutTypeText(3), "类型:视频");
    EXPECT_EQ(calloutTypeText(5), "类型:知识地图");
    // Type 4 has no callout text.
    EXPECT_EQ(calloutTypeText(4), std::nullopt);
    EXPECT_EQ(listTypeName(6), "电子书");
    // An unknown type falls back to a fixed name.
    EXPECT_EQ(listTypeName(9), "未知类型");
    EXPECT_EQ(textOf(json(R"({"a":203})")["a"]), "203");
    // A number reads as its digits, while an array gives an empty text.
    EXPECT_EQ(textOf(json(R"({"a":[1]})")["a"]), "");
}

TEST(FootprintRequests, EachConditionGoesUnderItsKey) {
    const struct {
        int type;
        const char* request;
    } cases[] = {
        {kTitleCondition, R"({"columns":"4","keyword":"丝绸","octime":"","etime":"","addr":""})"},
        {kDateCondition, R"({"columns":"4","keyword":"","octime":"丝绸","etime":"","addr":""})"},
        {kPlaceCondition, R"({"columns":"4","keyword":"","octime":"","etime":"","addr":"丝绸"})"},
        {1, R"({"columns":"4","keyword":"","octime":"","etime":"","addr":"丝绸"})"},
    };
    // Type 1 gives the same request as `kPlaceCondition`, with the text under `addr`.
    for (const auto& c : cases) EXPECT_EQ(searchRequest("丝绸", c.type), json(c.request)) << c.type;
    // The first search has no `addr` key at all.
    EXPECT_EQ(firstSearchRequest(), json(R"({"columns":"4","keyword":"","octime":"","etime":""})"));
    EXPECT_EQ(personPlacesRequest(""), json(R"({"columnId":"","flag":"1"})"));
    // The page size and page number are fixed and only the column id varies.
    EXPECT_EQ(wordResumeRequest("41"), json(R"({"columnId":"41","pageSize":"40","pageNo":"1"})"));
}

}  // namespace
}  // namespace footprint
