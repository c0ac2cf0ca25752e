// The dynamic value of the application: what JSON replies, user defaults and
// notification payloads carry. Stands in for the phone platform's property-list
// objects (null, boolean and other numbers, decimal numbers, texts, arrays,
// dictionaries).
//
// Every accessor is total: reading an absent member, a null or a value of another
// kind gives 0, an empty text, false or an empty container, never a crash. Replies
// from servers are untrusted, and the screens read them field by field.
#pragma once

#include "foundation/Decimal.h"
#include "foundation/BlockPool.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace foundation {

class Value;
using ValueArray = std::vector<Value, PoolAllocator<Value>>;

// A dictionary that keeps its members in insertion order, so written JSON and
// request texts are deterministic. Setting an existing key replaces its value in place.
class ValueDictionary {
public:
    using Entry = std::pair<std::string, Value>;

    ValueDictionary() = default;
    ValueDictionary(std::initializer_list<Entry> entries);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, Value value);
    // Replaces the members with those of [first, last), moved out of there, as set() would one by
    // one: a repeated key keeps its last value, in the place where the key first came.
    void assignMembers(Entry* first, Entry* last);
    bool remove(std::string_view key);
    void clear();
    void reserve(size_t n);

    size_t size() const;
    bool empty() const;
    std::vector<std::string> keys() const;
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    friend bool operator==(const ValueDictionary& a, const ValueDictionary& b);

private:
    std::vector<Entry, PoolAllocator<Entry>> entries_;
};

class Value {
public:
    enum class Kind { Null, Boolean, Integer, Decimal, Double, String, Array, Dictionary };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Value(T number) : data_(fromIntegral(number)) {}
    Value(double number) : data_(number) {}
    Value(Decimal number) : data_(number) {}
    Value(const char* text) : data_(std::string(text ? text : "")) {}
    Value(std::string text) : data_(std::move(text)) {}
    Value(std::string_view text) : data_(std::string(text)) {}
    Value(ValueArray items) : data_(std::move(items)) {}
    Value(ValueDictionary members) : data_(std::move(members)) {}

    static Value array(std::initializer_list<Value> items = {}) { return Value(ValueArray(items)); }
    static Value dictionary(std::initializer_list<ValueDictionary::Entry> members = {}) {
        return Value(ValueDictionary(members));
    }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Boolean; }
    // Integer, decimal or double; a boolean is not a number here.
    bool isNumber() const;
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Conversions as the phone platform's boolValue/intValue/doubleValue read any
    // object: numbers convert, texts are read from their leading number, anything
    // else gives false or 0. Out-of-range values saturate.
    bool boolValue() const;
    int intValue() const;
    int64_t integerValue() const;
    double doubleValue() const;
    Decimal decimalValue() const;

    // The text of a string value; empty for every other kind.
    const std::string& string() const;
    // What "%@" shows: a text as itself, numbers in plain notation, a boolean as
    // "1" or "0", null as "<null>", containers as compact JSON-like text.
    std::string description() const;

    const ValueArray& items() const;
    const ValueDictionary& members() const;
    // Mutable views; null when the value is of another kind.
    ValueArray* mutableItems();
    ValueDictionary* mutableMembers();

    // Member or element, or a null value when absent or not a container.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    const Value& operator[](size_t index) const;
    size_t size() const;  // elements or members; 0 for scalars

    // Builders: a value that is not yet a dictionary (or array) becomes an empty one first.
    Value& set(std::string key, Value value);
    Value& append(Value item);

    // Deep equality. Numbers compare by value across integer, decimal and double;
    // a boolean equals only a boolean.
    friend bool operator==(const Value& a, const Value& b);

private:
    template <std::integral T>
    static auto fromIntegral(T number) {
        using Storage = std::variant<std::monostate, bool, int64_t, Decimal, double, std::string,
                                     ValueArray, ValueDictionary>;
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            if (number > static_cast<uint64_t>(INT64_MAX))
                return Storage(*Decimal::parse(std::to_string(number)));
        }
        return Storage(static_cast<int64_t>(number));
    }

    std::variant<std::monostate, bool, int64_t, Decimal, double, std::string, ValueArray, ValueDictionary>
        data_;
};

// Defined here, where Value is complete: clang instantiates the element type's traits in
// bodies written inside the class.
inline void ValueDictionary::clear() { entries_.clear(); }
inline void ValueDictionary::reserve(size_t n) { entries_.reserve(n); }
inline size_t ValueDictionary::size() const { return entries_.size(); }
inline bool ValueDictionary::empty() const { return entries_.empty(); }

}  // namespace foundation
