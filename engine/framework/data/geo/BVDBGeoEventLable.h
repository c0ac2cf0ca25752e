// A traffic event label (type 10), read from one object of a traffic event reply.
#pragma once

#include "framework/data/geo/BVDBGeoObj.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {
struct VJson;
}

namespace _tavin_framework {

class CBVDBGeoMEventLable : public CBVDBGeoObj {
public:
    static constexpr int kKeyBytes = 32;
    static constexpr int kErrorNotAnEvent = 3;
    static constexpr int kErrorDigest = 102;

    CBVDBGeoMEventLable() { geoType = kBVGeoEventLable; }
    CBVDBGeoMEventLable(const CBVDBGeoMEventLable& other) : CBVDBGeoObj(other) { *this = other; }
    CBVDBGeoMEventLable& operator=(const CBVDBGeoMEventLable& other);
    ~CBVDBGeoMEventLable() override { FreePoints(); }

    // Event labels come from JSON, not from block records: 0.
    int Read(const uint8_t*, uint32_t, uint32_t) override { return 0; }
    int Rarefy(int32_t, _tavin_vi::CVBuffer&) override { return 1; }
    void CopyFrom(const CBVDBGeoObj& other) override;

    // Reads "title" and "des" (strings), "geo" ("1|x,y": kind 1, decimals rounded half away
    // from zero), "type" (a string holding a decimal number), "style", "starttime" and
    // "endtime" (numbers), then builds the key: "<eventNumber>_" and the MD5 hex of the
    // label's text form, 31 characters in all. 0; -1 with errorCode kErrorNotAnEvent for an
    // object not so made (or a "geo" kind other than 1), kErrorDigest when no digest came.
    int ReadJson(const _tavin_vi::VJson* object);

    uint32_t eventNumber = 0;  // the key prefix; the city code of the reply
    _tavin_vi::CVString title;
    _tavin_vi::CVString description;
    int32_t x = 0;
    int32_t y = 0;
    uint16_t extra = 0;
    uint16_t pointCount = 0;
    int32_t* points = nullptr;  // (x, y) pairs
    int32_t eventType = 0;
    int32_t style = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
    char key[kKeyBytes] = {};
    int errorCode = 0;

private:
    void FreePoints();
    int Fail(int code);
};

}  // namespace _tavin_framework
