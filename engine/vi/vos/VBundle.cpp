// Values, setters, getters and copies of the typed record.
#include "vi/vos/VBundle.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace _tavin_vi {

namespace {

using DoubleArray = CVArray<double, double&>;
using StringArray = CVArray<CVString, CVString&>;
using BundleArray = CVArray<CVBundle, CVBundle&>;

// A null from a failed allocation is passed through, so Put receives null and frees nothing.
CVBundleValue* Tagged(CVBundleValue* value, unsigned int type) {
    if (value) value->type = type;
    return value;
}

// Tag-2 payloads are read as raw 8 bytes: they hold a double or the bits of a handle.
unsigned long RawBits(const CVBundleValue* value) {
    // The memcpy reads the 8 bytes whether SetDouble stored a double or SetHandle stored an
    // unsigned long. A null payload reads as 0.
    unsigned long bits = 0;
    if (value->payload) std::memcpy(&bits, value->payload, sizeof(bits));
    return bits;
}

double RawDouble(const CVBundleValue* value) {
    double number = 0;
    if (value->payload) std::memcpy(&number, value->payload, sizeof(number));
    return number;
}

}  // namespace

// The payload is deleted through the type its tag names. An unknown tag leaves the payload alone.
CVBundleValue::~CVBundleValue() {
    switch (type) {
        case kBool: VDelete(static_cast<int*>(payload)); break;
        case kDouble: VDelete(static_cast<unsigned long*>(payload)); break;
        case kString: VDelete(static_cast<CVString*>(payload)); break;
        case kBundle: VDelete(static_cast<CVBundle*>(payload)); break;
        case kDoubleArray: VDelete(static_cast<DoubleArray*>(payload)); break;
        case kStringArray: VDelete(static_cast<StringArray*>(payload)); break;
        case kBundleArray: VDelete(static_cast<BundleArray*>(payload)); break;
        default: break;
    }
}

// A kDouble clone copies the raw bits, so both doubles and handle bits come through unchanged.
CVBundleValue* CVBundleValue::Clone() const {
    switch (type) {
        case kBool: return Tagged(CreatValueTempl(*static_cast<const int*>(payload)), type);
        case kDouble: return Tagged(CreatValueTempl(RawBits(this)), type);
        case kString: return Tagged(CreatValueTempl(*static_cast<const CVString*>(payload)), type);
        case kBundle: return Tagged(CreatValueTempl(*static_cast<const CVBundle*>(payload)), type);
        case kDoubleArray: return Tagged(CreatValueTempl(*static_cast<const DoubleArray*>(payload)), type);
        case kStringArray: return Tagged(CreatValueTempl(*static_cast<const StringArray*>(payload)), type);
        case kBundleArray: return Tagged(CreatValueTempl(*static_cast<const BundleArray*>(payload)), type);
        default: return nullptr;
    }
}

CVBundle::CVBundle(const CVBundle& other) : map_(10) { CopyFrom(other); }

// The self-check is needed because Clear would delete the very values that are about to be copied.
CVBundle& CVBundle::operator=(const CVBundle& other) {
    if (this == &other) return *this;
    Clear();
    CopyFrom(other);
    return *this;
}

// Each value is cloned, so the two records never share payloads. Keys that hold no value in the
// source are skipped.
void CVBundle::CopyFrom(const CVBundle& other) {
    void* position = other.map_.GetStartPosition();
    while (position) {
        CVString key;
        void* value = nullptr;
        other.map_.GetNextAssoc(position, key, value);
        if (value) Put(key, static_cast<const CVBundleValue*>(value)->Clone());
    }
}

// The map holds raw pointers, so each value is deleted before RemoveAll drops the entries.
void CVBundle::Clear() {
    void* position = map_.GetStartPosition();
    while (position) {
        CVString key;
        void* value = nullptr;
        map_.GetNextAssoc(position, key, value);
        VDelete(static_cast<CVBundleValue*>(value));
    }
    map_.RemoveAll();
}

bool CVBundle::ContainsKey(const CVString& key) const {
    void* value = nullptr;
    // Gives true even for a key left with a null value.
    return map_.Lookup(key.GetBuffer(), value);
}

void CVBundle::Remove(const CVString& key) {
    void* value = nullptr;
    // The old value is deleted before its key is removed, and an absent key is a no-op.
    if (!map_.Lookup(key.GetBuffer(), value)) return;
    VDelete(static_cast<CVBundleValue*>(value));
    map_.RemoveKey(key.GetBuffer());
}

// Put always takes ownership. With an empty key or no slot, the value is deleted. A null value
// leaves the key present with nothing stored.
void CVBundle::Put(const CVString& key, CVBundleValue* value) {
    Remove(key);
    void** slot = key.IsEmpty() ? nullptr : map_.Slot(key.GetBuffer());
    if (!slot) {
        VDelete(value);
        return;
    }
    *slot = value;
}

void CVBundle::SetBool(const CVString& key, int value) {
    Put(key, Tagged(CVBundleValue::CreatValueTempl(value), CVBundleValue::kBool));
}
// Ints and floats are stored as doubles under kDouble, so SetInt(k, 7) then GetDouble(k) gives
// 7.0, while GetBool(k) gives 0.
void CVBundle::SetInt(const CVString& key, int value) { SetDouble(key, double(value)); }
void CVBundle::SetFloat(const CVString& key, float value) { SetDouble(key, double(value)); }
void CVBundle::SetDouble(const CVString& key, double value) {
    Put(key, Tagged(CVBundleValue::CreatValueTempl(value), CVBundleValue::kDouble));
}
// Handles share the kDouble tag, so GetDouble on a handle reinterprets its bits, and GetHandle on
// a double gives the double's bit pattern.
void CVBundle::SetHandle(const CVString& key, unsigned long value) {
    Put(key, Tagged(CVBundleValue::CreatValueTempl(value), CVBundleValue::kDouble));
}
void CVBundle::SetString(const CVString& key, const CVString& value) {
    Put(key, Tagged(CVBundleValue::CreatValueTempl(value), CVBundleValue::kString));
}
void CVBundle::SetBundle(const CVString& key, const CVBundle& value) {
    Put(key, Tagged(CVBundleValue::CreatValueTempl(value), CVBundleValue::kBundle));
}
void CVBundle::SetBundleArray(const CVString& key, const CVArray<CVBundle, CVBundle&>& value) {
    Put(key, Tagged(CVBundleValue::CreatValueTempl(value), CVBundleValue::kBundleArray));
}

// A missing key, a null value, another tag or a null payload all give null, which the getters turn
// into 0 or null.
const CVBundleValue* CVBundle::Find(const CVString& key, unsigned int type) const {
    void* found = nullptr;
    if (!map_.Lookup(key.GetBuffer(), found) || !found) return nullptr;
    const auto* value = static_cast<const CVBundleValue*>(found);
    return value->type == type && value->payload ? value : nullptr;
}

int CVBundle::GetBool(const CVString& key) const {
    const CVBundleValue* value = Find(key, CVBundleValue::kBool);
    return value ? *static_cast<const int*>(value->payload) : 0;
}

// NaN gives 0 and out-of-range values clamp, so 3e9 gives INT32_MAX. The rest truncate toward
// zero, so -2.5 gives -2.
int CVBundle::GetInt(const CVString& key) const {
    const double number = GetDouble(key);
    if (std::isnan(number)) return 0;
    if (number >= 2147483647.0) return INT32_MAX;
    if (number <= -2147483648.0) return INT32_MIN;
    return int(number);
}

float CVBundle::GetFloat(const CVString& key) const {
    const double number = GetDouble(key);
    // Doubles beyond the float range become infinities instead of being converted, so 1e39 gives
    // INFINITY.
    if (number > FLT_MAX) return INFINITY;
    if (number < -FLT_MAX) return -INFINITY;
    return float(number);
}

double CVBundle::GetDouble(const CVString& key) const {
    const CVBundleValue* value = Find(key, CVBundleValue::kDouble);
    return value ? RawDouble(value) : 0.0;
}

unsigned long CVBundle::GetHandle(const CVString& key) const {
    const CVBundleValue* value = Find(key, CVBundleValue::kDouble);
    return value ? RawBits(value) : 0;
}

// The pointer refers to the stored payload itself, not to a copy.
const CVString* CVBundle::GetString(const CVString& key) const {
    const CVBundleValue* value = Find(key, CVBundleValue::kString);
    return value ? static_cast<const CVString*>(value->payload) : nullptr;
}

const CVBundle* CVBundle::GetBundle(const CVString& key) const {
    const CVBundleValue* value = Find(key, CVBundleValue::kBundle);
    return value ? static_cast<const CVBundle*>(value->payload) : nullptr;
}

const CVArray<CVBundle, CVBundle&>* CVBundle::GetBundleArray(const CVString& key) const {
    const CVBundleValue* value = Find(key, CVBundleValue::kBundleArray);
    return value ? static_cast<const BundleArray*>(value->payload) : nullptr;
}

}  // namespace _tavin_vi
