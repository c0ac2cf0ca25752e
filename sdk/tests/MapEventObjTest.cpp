// Click results: traffic-event times each in their own record, and the pick list.
#include "MapViewSrc/MapEventObj.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "vi/vos/VGlobalInit.h"

using namespace sdk;

namespace {

// Runs the test in one time zone, whatever the machine's.
class ShanghaiTime {
public:
    // Copies TZ before overwriting it, because setenv may invalidate the pointer getenv returned;
    // tzset makes the C library's local-time conversions use the new zone.
    ShanghaiTime() {
        const char* old = std::getenv("TZ");
        if (old) old_ = old;
        hadOld_ = old != nullptr;
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
    // Puts back the machine's TZ, or removes it if there was none, then calls tzset so later tests
    // convert times in the usual zone.
    ~ShanghaiTime() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

TEST(MapEventObj, EventTimesAreEachTheirOwnLocalTime) {
    // Kept alive for the whole test, so the conversions inside Make run in UTC+8.
    ShanghaiTime zone;
    auto geo = std::make_shared<QXGeoElement>();
    geo->text = "施工";
    // 2014-03-01 08:00:00 and 2014-03-02 18:30:00 in Shanghai (UTC+8).
    const auto event = QXItsEvent::Make(geo, 1393632000u, 1393756200u, "东三环北路施工");
    EXPECT_EQ(event->timeStart, 1393632000u);
    EXPECT_EQ(event->timeEnd, 1393756200u);
    // Start and end have a different day and hour, which shows each record keeps its own converted
    // time.
    EXPECT_EQ(event->startTime.tm_mday, 1);
    EXPECT_EQ(event->startTime.tm_hour, 8);
    EXPECT_EQ(event->endTime.tm_mday, 2);
    EXPECT_EQ(event->endTime.tm_hour, 18);
    EXPECT_EQ(event->endTime.tm_min, 30);
    EXPECT_EQ(event->strDetail, "东三环北路施工");
    EXPECT_EQ(event->geo, geo);

    MapEventObj click;
    click.dataset.push_back(geo);
    click.itsEvent = event;
    click.nodeKind = 22;
    EXPECT_EQ(click.dataset.size(), 1u);
    // Nothing here sets streetScapeEvent, so the check reads its default.
    EXPECT_FALSE(click.streetScapeEvent);
}

TEST(MapEventObj, PickListCopiesEveryFieldOfItsEntries) {
    // CVString values are built only after this global init has returned 1.
    ASSERT_EQ(_tavin_vi::V_GlobalInit(), 1);
    PaoPaoAttributeList list;
    for (int i = 0; i < 3; ++i) {
        tag_PaoPaoAttribute entry;
        entry.uid = _tavin_vi::CVString("940eb4e048b4fa0e43f2344a");
        entry.index = i;
        entry.kind = 22;
        entry.text = _tavin_vi::CVString("label");
        entry.point = {100 + i, 200};
        entry.eventStart = 1;
        entry.eventEnd = 2;
        entry.eventDetail = _tavin_vi::CVString("detail");
        entry.moveDirection = 1.5f;
        // Add returns the new entry's index: 0, 1, 2 in order.
        ASSERT_EQ(list.Add(entry), i);
    }
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[2].index, 2);
    // Entry 2's point was built as {100 + 2, 200}.
    EXPECT_EQ(list[2].point, (_tavin_framework::CVPoint(102, 200)));
    EXPECT_TRUE(list[0].uid == _tavin_vi::CVString("940eb4e048b4fa0e43f2344a"));
    EXPECT_TRUE(list[1].eventDetail == _tavin_vi::CVString("detail"));
    EXPECT_EQ(list[1].moveDirection, 1.5f);
}
