/*
 * Turns a city's JSON event reply into an element that owns one block of event labels, and keeps
 * those elements per city in a locked store. The store's Parse builds a fresh element and has it
 * parse the reply. On success the element replaces the city's previous one and a message is
 * posted. The readers (GetElement, FindEvent, Command 402) copy out of the newest element of a
 * city while holding the same lock, so stored labels never leave the store by pointer.
 */
#include "framework/data/traffic/BVIDEventStore.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/data/common/BVDBScopedLock.h"
#include "framework/data/traffic/BVIDClock.h"
#include "framework/data/url/BVDBUrlComposer.h"
#include "vi/com/util/json/VJson.h"
#include "vi/vos/VMem.h"
#include "vi/vos/vbase/VCMMap.h"
#include "vi/vos/vsi/posix/VMsg.h"

using _tavin_vi::CVString;
using _tavin_vi::VJson;

namespace _tavin_framework {
namespace {

constexpr uint32_t kMissionType = 12;
constexpr int kDataMessage = 65289;
constexpr int kTrafficStored = 21;
constexpr int kKeyBytes = CBVDBGeoMEventLable::kKeyBytes;

// Gives null both when the member is missing and when it has another JSON type, so callers test
// one pointer.
VJson* Item(VJson* object, const char* name, unsigned type) {
    VJson* item = _tavin_vi::VJson_GetObjectItem(object, name);
    return item && item->type == type ? item : nullptr;
}

// Decimal text as a number held to the 32-bit range; false when the text is no number.
bool DecimalOf(const char* text, int64_t& out) {
    if (!text) return false;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number: "131" gives 131, while "12a" and "" are refused because end
    // does not reach the terminator.
    if (end == text || *end != 0) return false;
    // A value past the range is held to the nearest bound, so "99999999999" gives INT32_MAX.
    out = value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value;
    return true;
}

// A JSON number's integer part held to 0..2^32-1 (NaN is 0).
uint32_t TimeOf(double value) {
    // The negated test also catches NaN, which compares false; -3.5 and 0 both give 0.
    if (!(value > 0)) return 0;
    return value >= 4294967295.0 ? UINT32_MAX : uint32_t(std::floor(value));
}

// The JSON tree of a text, freed with its scope.
struct JsonTree {
    // Root is null when there is no text or the parse fails, and the destructor frees it, so every
    // early return in Parse releases the tree.
    explicit JsonTree(const char* text) : root(text ? _tavin_vi::VJson_Parse(text) : nullptr) {}
    ~JsonTree() {
        if (root) _tavin_vi::VJson_Delete(root);
    }
    VJson* root;
};

}  // namespace

// Deep copy: the copy gets its own label block, and its label pointers point into that block, so
// no memory is shared with other.
CBVIDDataEVTElement& CBVIDDataEVTElement::operator=(const CBVIDDataEVTElement& other) {
    if (this == &other) return *this;
    Clear();
    city = other.city;
    serverTime = other.serverTime;
    updateTime = other.updateTime;
    interval = other.interval;
    // Zero labels leaves block_ null and labels empty, which is a valid element.
    if (!MakeLabels(uint32_t(other.labels.GetSize()))) return *this;
    for (int i = 0; i < other.labels.GetSize(); ++i) {
        block_[i] = *other.labels[i];
        labels.Add(&block_[i]);
    }
    return *this;
}

void CBVIDDataEVTElement::Clear() {
    city = -1;
    serverTime = updateTime = interval = 0;
    labels.RemoveAll();
    _tavin_vi::VDelete(block_);
    block_ = nullptr;
}

bool CBVIDDataEVTElement::MakeLabels(uint32_t count) {
    if (count == 0) return true;
    block_ = _tavin_vi::VNewArray<CBVDBGeoMEventLable>(count, V_FILE_LINE);
    return block_ != nullptr;
}

int CBVIDDataEVTElement::Parse(const uint8_t* data, uint32_t length, uint32_t now, int& errorOut) {
    // The converter takes an int length, so lengths past INT32_MAX are refused before the cast.
    if (!data || length == 0 || length > INT32_MAX) return -1;
    int textLength = 0;
    char* text = _tavin_vi::CVCMMap::Utf8ToAnsi(reinterpret_cast<const char*>(data), int(length), &textLength);
    if (!text) {
        errorOut = kErrorText;
        return -1;
    }
    JsonTree tree(text);
    _tavin_vi::VDelete(text);
    VJson* root = tree.root && tree.root->type == _tavin_vi::VJson_Object ? tree.root : nullptr;
    VJson* result = root ? Item(root, "result", _tavin_vi::VJson_String) : nullptr;
    if (!result) {
        errorOut = kErrorReply;
        return -1;
    }
    // An unchanged reply ("1") only stamps the update time and keeps every other field.
    if (std::strcmp(result->valuestring, "1") == 0) {
        updateTime = now;
        return 1;
    }
    if (std::strcmp(result->valuestring, "0") != 0) {
        errorOut = kErrorReply;
        return -1;
    }
    // Cleared before filling, so nothing from an earlier reply survives into this one.
    Clear();
    VJson* time = Item(root, "time", _tavin_vi::VJson_Number);
    VJson* code = Item(root, "city_code", _tavin_vi::VJson_String);
    VJson* content = Item(root, "content", _tavin_vi::VJson_Array);
    int64_t cityCode = 0;
    if (!time || !code || !content || !DecimalOf(code->valuestring, cityCode)) {
        errorOut = kErrorReply;
        return -1;
    }
    serverTime = TimeOf(time->valuedouble);
    updateTime = now;
    city = int32_t(cityCode);
    const int count = _tavin_vi::VJson_GetArraySize(content);
    if (!MakeLabels(uint32_t(count))) {
        errorOut = kErrorReply;
        Clear();
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        CBVDBGeoMEventLable& label = block_[i];
        // Each label is given the city number in eventNumber before its own JSON is read.
        label.eventNumber = uint32_t(city);
        // A single bad event fails the whole reply and clears the element.
        if (label.ReadJson(_tavin_vi::VJson_GetArrayItem(content, i)) != 0) {
            errorOut = kErrorReply;
            Clear();
            return -1;
        }
        labels.Add(&label);
    }
    int64_t minutes = 0;
    // "Interval" is optional and in minutes: "5" gives 300 s, 0 or less gives 0, and huge values
    // are held to INT32_MAX/60 minutes so the product fits in 32 bits.
    if (VJson* every = Item(root, "Interval", _tavin_vi::VJson_String); every && DecimalOf(every->valuestring, minutes))
        interval = minutes <= 0 ? 0 : uint32_t(minutes > INT32_MAX / 60 ? INT32_MAX / 60 : minutes) * 60u;
    return 0;
}

const CBVDBGeoMEventLable* CBVIDDataEVTElement::FindLabel(const char key[kKeyBytes]) const {
    for (int i = 0; i < labels.GetSize(); ++i)
        if (std::memcmp(labels[i]->key, key, kKeyBytes) == 0) return labels[i];
    return nullptr;
}

int CBVIDEventStore::Init(const CVString& path, CBVDCConfig* config, int capacity) {
    if (path.IsEmpty() || !config) return 0;
    Reset();
    path_ = path;
    config_ = config;
    capacity_ = capacity;
    return 1;
}

void CBVIDEventStore::Reset() {
    path_.Empty();
    config_ = nullptr;
    capacity_ = 0;
    interval_ = kDefaultInterval;
    // Only the element list is touched under the lock.
    CBVDBScopedLock hold(&lock_);
    for (int i = 0; i < elements_.GetSize(); ++i) _tavin_vi::VDelete(elements_[i]);
    elements_.RemoveAll();
}

uint32_t CBVIDEventStore::Now() const { return (clock_ ? clock_ : &CBVIDClock::System())->Now(); }

int CBVIDEventStore::NewestOf(int32_t city) const {
    // Elements are appended, so scanning from the end finds the newest one for the city.
    for (int i = elements_.GetSize() - 1; i >= 0; --i)
        if (elements_[i]->city == city) return i;
    return -1;
}

int CBVIDEventStore::Command(int id, void* param, void* out) {
    if (id == 404) return int(interval_.load());
    if (id == 402 && param && out)
        return FindEvent(static_cast<const char*>(param), *static_cast<CBVDBGeoMEventLable*>(out));
    return 0;
}

int CBVIDEventStore::FindEvent(const char key[kKeyBytes], CBVDBGeoMEventLable& out) {
    if (!key) return 0;
    // A fixed field: its text ends at the first zero or after all 32 bytes.
    int length = 0;
    while (length < kKeyBytes && key[length]) ++length;
    // A key of 31 or 32 characters is accepted; shorter keys return 0.
    if (length < kKeyBytes - 1) return 0;
    int bar = 0;
    while (bar < length && key[bar] != '_') ++bar;
    if (bar == 0 || bar == length) return 0;
    char number[kKeyBytes + 1] = {};
    std::memcpy(number, key, size_t(bar));
    int64_t city = 0;
    // -1 is the city of a cleared element, so it never names a real city.
    if (!DecimalOf(number, city) || city == -1) return 0;
    CBVDBScopedLock hold(&lock_);
    for (int i = elements_.GetSize() - 1; i >= 0; --i) {
        // Only the newest element of the city is searched; a miss there returns 0 without looking
        // at older elements.
        if (elements_[i]->city != city) continue;
        const CBVDBGeoMEventLable* label = elements_[i]->FindLabel(key);
        if (!label) return 0;
        out = *label;
        return 1;
    }
    return 0;
}

int CBVIDEventStore::Parse(const CVString& cityText, const uint8_t* data, uint32_t length, int& errorOut) {
    if (cityText.IsEmpty() || !data) return -1;
    int32_t asked = 0;
    // The city number is built digit by digit: "131" gives 131.
    for (int i = 0; i < cityText.GetLength(); ++i) asked = asked * 10 + (cityText.GetAt(i) - '0');
    auto* element = _tavin_vi::VNew<CBVIDDataEVTElement>(V_FILE_LINE);
    if (!element) return -1;
    const uint32_t now = Now();
    const int result = element->Parse(data, length, now, errorOut);
    if (result != 0) {
        // An unchanged reply restarts the refresh time of the city's newest element, but the call
        // still returns -1 because nothing new was stored.
        if (result == 1) {
            CBVDBScopedLock hold(&lock_);
            const int newest = NewestOf(asked);
            if (newest >= 0) elements_[newest]->updateTime = now;
        }
        _tavin_vi::VDelete(element);
        return -1;
    }
    // The interval is store-wide and follows the last reply that named one.
    if (element->interval != 0) interval_ = element->interval;
    {
        CBVDBScopedLock hold(&lock_);
        // The oldest element is evicted before the new one is added, so the list holds at most
        // capacity + 1 elements.
        if (elements_.GetSize() > capacity_) {
            _tavin_vi::VDelete(elements_[0]);
            elements_.RemoveAt(0);
        }
        // Only one element per city is kept: the previous one is freed and removed before the new
        // one is appended.
        const int same = NewestOf(element->city);
        if (same >= 0) {
            _tavin_vi::VDelete(elements_[same]);
            elements_.RemoveAt(same);
        }
        elements_.Add(element);
    }
    // Posted after the lock is released.
    _tavin_vi::CVMsg::PostMessage(kDataMessage, kTrafficStored, 0, nullptr);
    return 0;
}

int CBVIDEventStore::BuildRequest(int32_t city, const CVString& timeText, CBVDBMission& mission) const {
    char name[16];
    // The city number in decimal becomes the file name, for example 131 gives "131".
    std::snprintf(name, sizeof name, "%d", int(city));
    mission.Reset();
    mission.type = kMissionType;
    mission.fileName = name;
    return CBVDBUrlComposer().GetTrafficEventsUrl(mission.url, city, timeText);
}

int CBVIDEventStore::GetElement(int32_t city, CBVIDDataEVTElement& out) {
    CBVDBScopedLock hold(&lock_);
    const int newest = NewestOf(city);
    if (newest < 0) return 0;
    // The copy is deep through operator=, so out stays valid after the store drops the element.
    out = *elements_[newest];
    return 1;
}

}  // namespace _tavin_framework
