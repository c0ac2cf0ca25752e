// Traffic events (accidents, road works and the like): fetched per city as a JSON reply,
// kept per city, refreshed when the server's interval has passed, and handed out as event
// labels.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/data/geo/BVDBGeoEventLable.h"
#include "framework/data/mission/BVDBMission.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vsi/posix/VThread.h"

namespace _tavin_framework {

class CBVDCConfig;
class CBVIDClock;

// The events of one city, from one reply:
//   {"result":"0","time":N,"city_code":"131","content":[event...],"Interval":"5"}
// "result" "1" means nothing changed, "-1" an error; "Interval" is in minutes.
class CBVIDDataEVTElement {
public:
    static constexpr int kErrorText = 102;
    static constexpr int kErrorReply = 3;

    CBVIDDataEVTElement() = default;
    CBVIDDataEVTElement(const CBVIDDataEVTElement& other) { *this = other; }
    CBVIDDataEVTElement& operator=(const CBVIDDataEVTElement& other);
    virtual ~CBVIDDataEVTElement() { Clear(); }

    void Clear();
    // A UTF-8 reply: 0 stored, 1 unchanged (only the update time moves), -1 with errorOut
    // 102 (text) or 3 (structure, "-1", a bad event; the element cleared).
    int Parse(const uint8_t* data, uint32_t length, uint32_t now, int& errorOut);
    // The first label whose 32-byte key equals the 32-byte field, or null.
    const CBVDBGeoMEventLable* FindLabel(const char key[CBVDBGeoMEventLable::kKeyBytes]) const;

    int32_t city = -1;
    uint32_t serverTime = 0;
    uint32_t updateTime = 0;
    uint32_t interval = 0;  // seconds; 0 when the reply named none
    _tavin_vi::CVArray<CBVDBGeoMEventLable*> labels;

private:
    bool MakeLabels(uint32_t count);

    CBVDBGeoMEventLable* block_ = nullptr;  // counted block of every label
};

// The elements of at most capacity + 1 cities, oldest first, under one lock: replies are
// stored on the socket worker, read on the data thread.
class CBVIDEventStore {
public:
    static constexpr uint32_t kDefaultInterval = 300;

    CBVIDEventStore() { lock_.Create(); }
    ~CBVIDEventStore() { Reset(); }
    CBVIDEventStore(const CBVIDEventStore&) = delete;
    CBVIDEventStore& operator=(const CBVIDEventStore&) = delete;

    // 0 for an empty path or a null configuration; else Reset and keep them: 1.
    int Init(const _tavin_vi::CVString& path, CBVDCConfig* config, int capacity);
    // Everything dropped; the interval back to 300 s.
    void Reset();
    void SetClock(const CBVIDClock* clock) { clock_ = clock; }

    // 404 the refresh interval; 402 FindEvent (param: the 32-byte key field, out: a
    // CBVDBGeoMEventLable that receives a copy); other ids 0.
    int Command(int id, void* param, void* out);
    // The label of the key in the newest element of the key's city (the decimal number
    // before its first '_'), copied into out: 1, or 0 for a key shorter than 31 characters,
    // without a city number, or not found.
    int FindEvent(const char key[CBVDBGeoMEventLable::kKeyBytes], CBVDBGeoMEventLable& out);
    // A reply of the city named by cityText: 0 stored (65289 / 21 posted), -1 otherwise (an
    // unchanged reply restarts the interval of the city's element).
    int Parse(const _tavin_vi::CVString& cityText, const uint8_t* data, uint32_t length, int& errorOut);
    // The request for a city (mission type 12, its number as the file name): the composer's
    // result.
    int BuildRequest(int32_t city, const _tavin_vi::CVString& timeText, CBVDBMission& mission) const;
    // A copy of the city's newest element: 1, or 0 when there is none.
    int GetElement(int32_t city, CBVIDDataEVTElement& out);
    uint32_t GetInterval() const { return interval_.load(); }

private:
    uint32_t Now() const;
    // Index of the newest element of the city, -1 when none. Under the lock.
    int NewestOf(int32_t city) const;

    _tavin_vi::CVString path_;
    CBVDCConfig* config_ = nullptr;
    int capacity_ = 0;
    std::atomic<uint32_t> interval_{kDefaultInterval};
    const CBVIDClock* clock_ = nullptr;
    mutable _tavin_vi::CVMutex lock_;
    _tavin_vi::CVArray<CBVIDDataEVTElement*> elements_;
};

}  // namespace _tavin_framework
