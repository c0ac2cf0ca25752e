// The engine's typed record: named booleans, numbers, texts, nested records and arrays,
// convertible to and from JSON text in code page 0.
#pragma once

#include "vi/vos/VMem.h"
#include "vi/vos/VTempl.h"
#include "vi/vos/vbase/VMapSimple.h"
#include "vi/vos/vbase/VString.h"

namespace _tavin_vi {

class CVBundle;
struct VJson;

// One stored value: a type tag and a separately allocated payload of the tagged type.
class CVBundleValue {
public:
    enum Type : unsigned int {
        kBool = 1,         // int, kept as given
        kDouble = 2,       // double, or the 64 bits of a handle
        kString = 3,       // CVString
        kBundle = 4,       // CVBundle
        kDoubleArray = 5,  // CVArray<double, double&>
        kStringArray = 6,  // CVArray<CVString, CVString&>
        kBundleArray = 7,  // CVArray<CVBundle, CVBundle&>
    };

    CVBundleValue() = default;
    CVBundleValue(const CVBundleValue&) = delete;
    CVBundleValue& operator=(const CVBundleValue&) = delete;
    virtual ~CVBundleValue();

    // A value (tag 0) holding a copy of value; the caller sets the tag. Null when
    // memory runs out.
    template <class T>
    static CVBundleValue* CreatValueTempl(const T& value);

    // A new value of the same tag and a copy of the payload; null for an unknown tag or
    // when memory runs out.
    CVBundleValue* Clone() const;

    unsigned int type = 0;
    void* payload = nullptr;
};

class CVBundle {
public:
    CVBundle() : map_(10) {}
    CVBundle(const CVBundle& other);
    CVBundle& operator=(const CVBundle& other);
    virtual ~CVBundle() { Clear(); }

    void Clear();
    bool ContainsKey(const CVString& key) const;
    void Remove(const CVString& key);

    void SetBool(const CVString& key, int value);
    void SetInt(const CVString& key, int value);
    void SetFloat(const CVString& key, float value);
    void SetDouble(const CVString& key, double value);
    void SetHandle(const CVString& key, unsigned long value);
    void SetString(const CVString& key, const CVString& value);
    void SetBundle(const CVString& key, const CVBundle& value);
    void SetBundleArray(const CVString& key, const CVArray<CVBundle, CVBundle&>& value);

    // Each getter answers only for a value of its own type; any other key gives 0 or null.
    int GetBool(const CVString& key) const;
    int GetInt(const CVString& key) const;
    float GetFloat(const CVString& key) const;
    double GetDouble(const CVString& key) const;
    unsigned long GetHandle(const CVString& key) const;
    // Pointers into the record, valid until the key is set, removed or cleared.
    const CVString* GetString(const CVString& key) const;
    const CVBundle* GetBundle(const CVString& key) const;
    const CVArray<CVBundle, CVBundle&>* GetBundleArray(const CVString& key) const;

    // Adds the members of a JSON object (later members win); 1 on success, 0 when the text
    // is not a JSON object (the record is then unchanged).
    int InitWithString(const CVString& json);
    // Compact JSON text of the record; out is unchanged when memory runs out.
    void SerializeToString(CVString& out) const;

private:
    // Stores value under key (taking it over), replacing what the key held; a null value
    // leaves the key present with no value.
    void Put(const CVString& key, CVBundleValue* value);
    void CopyFrom(const CVBundle& other);
    const CVBundleValue* Find(const CVString& key, unsigned int type) const;

    // JSON members of object added to the record; JSON node of the record (null when
    // memory runs out).
    void AddMembers(const VJson* object);
    VJson* ToJson() const;
    static CVBundleValue* ValueFromJson(const VJson* node);
    static VJson* ValueToJson(const CVBundleValue* value);

    CVMapStringToPtr map_;
};

template <class T>
CVBundleValue* CVBundleValue::CreatValueTempl(const T& value) {
    auto* result = VNew<CVBundleValue>(V_FILE_LINE);
    if (!result) return nullptr;
    T* payload = VNew<T>(V_FILE_LINE);
    if (!payload) {
        VDelete(result);
        return nullptr;
    }
    if constexpr (requires(T& t) { t.Copy(value); })
        payload->Copy(value);  // the engine's arrays copy through Copy
    else
        *payload = value;
    result->payload = payload;
    return result;
}

}  // namespace _tavin_vi
