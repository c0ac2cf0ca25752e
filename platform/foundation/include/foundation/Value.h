// The dynamic value of the application: what JSON replies, user defaults and
// notification payloads carry. Stands in for the phone platform's property-list
// objects (null, boolean and other numbers, decimal numbers, texts, arrays,
// dictionaries).
//
// Every accessor is total: reading an absent member, a null or a value of another
// kind gives 0, an empty text, false or an empty container, never a crash. Replies
// from servers are untrusted, and the screens read them field by field.
//
// A value takes 16 bytes: numbers, booleans and most decimals are kept in it, a text is shared
// (see ValueText.h), an array or a dictionary is a block of its own. A reply of thousands of
// members is mostly these small records, so what it costs in memory (and in fresh pages on
// the first reply) follows from them.
#pragma once

#include "foundation/BlockPool.h"
#include "foundation/Decimal.h"
#include "foundation/ValueText.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation {

class Value;

namespace value_storage {

// The head of the block an array or a dictionary keeps its elements in: a block on the heap
// (from the block pool), or one in the ValueBlock of the document it was parsed from.
struct Head {
    uint32_t size;
    uint32_t capacity;
    ValueBlock* home;   // or null: on the heap
};

}  // namespace value_storage

// The elements of an array value, side by side in one block (a parsed array's in the block of
// its document). Reads like a std::vector of values.
class ValueArray {
public:
    using value_type = Value;
    using iterator = Value*;
    using const_iterator = const Value*;
    using size_type = size_t;

    ValueArray() = default;
    ValueArray(std::initializer_list<Value> items);
    ValueArray(const ValueArray& other);
    ValueArray(ValueArray&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    ValueArray& operator=(const ValueArray& other);
    ValueArray& operator=(ValueArray&& other) noexcept;
    ~ValueArray() { clear(); }

    size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }
    Value* data();
    const Value* data() const;
    iterator begin() { return data(); }
    iterator end();
    const_iterator begin() const { return data(); }
    const_iterator end() const;
    Value& operator[](size_t index);
    const Value& operator[](size_t index) const;
    Value& front() { return (*this)[0]; }
    const Value& front() const { return (*this)[0]; }
    Value& back() { return (*this)[size() - 1]; }
    const Value& back() const { return (*this)[size() - 1]; }

    void push_back(const Value& item);
    void push_back(Value&& item);
    void reserve(size_t n);
    void clear();
    // Replaces the elements with those of [first, last), moved out of there. They are kept in
    // home when one is given (a parser's block), else on the heap.
    void assignItems(Value* first, Value* last, ValueBlock* home = nullptr);

    friend bool operator==(const ValueArray& a, const ValueArray& b);

private:
    friend class Value;   // frees the blocks of a tree of containers

    struct Block : value_storage::Head {
        Value* items() { return reinterpret_cast<Value*>(this + 1); }
    };

    static Block* newBlock(size_t capacity, ValueBlock* home = nullptr);
    static void freeBlock(Block* block) noexcept;
    // Moves the elements to a block with room for capacity on the heap, with item (which may be
    // one of them) appended.
    void growAppending(size_t capacity, Value&& item);

    Block* block_ = nullptr;
};

// A dictionary that keeps its members in insertion order, so written JSON and
// request texts are deterministic. Setting an existing key replaces its value in place.
// Members are kept side by side in one block (a parsed dictionary's in the block of its
// document); a lookup reads the keys in turn, and a block with room for kIndexedFrom members
// or more also keeps a hash index of its keys.
class ValueDictionary {
public:
    using Entry = std::pair<std::string, Value>;
    struct Member;
    class Iterator;
    static constexpr size_t kIndexedFrom = 16;

    ValueDictionary() = default;
    ValueDictionary(std::initializer_list<Entry> entries);
    ValueDictionary(const ValueDictionary& other);
    ValueDictionary(ValueDictionary&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    ValueDictionary& operator=(const ValueDictionary& other);
    ValueDictionary& operator=(ValueDictionary&& other) noexcept;
    ~ValueDictionary() { clear(); }

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, Value value);
    // Replaces the members with those of [first, last), moved out of there, as set() would one by
    // one: a repeated key keeps its last value, in the place where the key first came. The members
    // are kept in home when one is given (a parser's block), else on the heap.
    void assignMembers(Member* first, Member* last, ValueBlock* home = nullptr);
    bool remove(std::string_view key);
    void clear();
    void reserve(size_t n);

    size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }
    std::vector<std::string> keys() const;
    // Iterating gives (key, value) pairs, the key a std::string of its own; memberList() gives
    // the keys as they are stored, for readers that only look at them.
    Iterator begin() const;
    Iterator end() const;
    std::span<const Member> memberList() const;

    friend bool operator==(const ValueDictionary& a, const ValueDictionary& b);

private:
    friend class Value;   // frees the blocks of a tree of containers

    // The members follow the block, then (with room for kIndexedFrom or more) the index: slots
    // each 0 or a member's position plus one.
    struct Block : value_storage::Head {
        Member* members() { return reinterpret_cast<Member*>(this + 1); }
        uint32_t* index();
    };

    static size_t blockBytes(size_t capacity);
    static Block* newBlock(size_t capacity, ValueBlock* home = nullptr);
    static void freeBlock(Block* block) noexcept;
    size_t position(std::string_view key) const;
    void append(ValueText key, Value value);
    void grow(size_t capacity);
    void buildIndex();
    size_t indexSlot(std::string_view key) const;
    static constexpr size_t kNotFound = SIZE_MAX;

    Block* block_ = nullptr;
};

class Value {
public:
    enum class Kind { Null, Boolean, Integer, Decimal, Double, String, Array, Dictionary };

    Value() noexcept {}
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : kind_(Kind::Boolean) { u_.boolean = b; }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Value(T number) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            if (number > static_cast<uint64_t>(INT64_MAX)) {
                setDecimal(*Decimal::parse(std::to_string(number)));
                return;
            }
        }
        kind_ = Kind::Integer;
        u_.integer = static_cast<int64_t>(number);
    }
    Value(double number) noexcept : kind_(Kind::Double) { u_.real = number; }
    Value(const Decimal& number) { setDecimal(number); }
    Value(const char* text) : Value(std::string_view(text ? text : "")) {}
    Value(const std::string& text) : Value(std::string_view(text)) {}
    Value(std::string_view text) : kind_(Kind::String) { new (&u_.text) ValueText(text); }
    explicit Value(ValueText text) noexcept : kind_(Kind::String) { new (&u_.text) ValueText(std::move(text)); }
    Value(ValueArray items) noexcept : kind_(Kind::Array) { new (&u_.items) ValueArray(std::move(items)); }
    Value(ValueDictionary members) noexcept : kind_(Kind::Dictionary) {
        new (&u_.members) ValueDictionary(std::move(members));
    }

    Value(const Value& other);
    Value(Value&& other) noexcept { takeFrom(other); }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() {
        if (holdsStorage()) destroy();
    }

    static Value array(std::initializer_list<Value> items = {}) { return Value(ValueArray(items)); }
    static Value dictionary(std::initializer_list<ValueDictionary::Entry> members = {}) {
        return Value(ValueDictionary(members));
    }

    Kind kind() const { return kind_; }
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

    // The text of a string value; empty for every other kind. A copy: readers that only look
    // at it take stringView().
    std::string string() const { return std::string(stringView()); }
    // The same text without a copy, alive as long as the value.
    std::string_view stringView() const { return isString() ? u_.text.view() : std::string_view(); }
    // What "%@" shows: a text as itself, numbers in plain notation, a boolean as
    // "1" or "0", null as "<null>", containers as compact JSON-like text.
    std::string description() const;

    const ValueArray& items() const;
    const ValueDictionary& members() const;
    // Mutable views; null when the value is of another kind.
    ValueArray* mutableItems() { return isArray() ? &u_.items : nullptr; }
    ValueDictionary* mutableMembers() { return isDictionary() ? &u_.members : nullptr; }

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
    friend class ValueArray;
    friend class ValueDictionary;

    void setDecimal(const Decimal& number);
    void setDecimalApart(const Decimal& number);
    Decimal storedDecimal() const;
    bool holdsStorage() const { return kind_ >= Kind::String || decimalApart_; }
    void destroy() noexcept;
    void destroyInto(BlockRelease& release) noexcept;
    static void freeTree(Kind kind, value_storage::Head* block) noexcept;
    void copyPlain(const Value& other) noexcept;
    void takeFrom(Value& other) noexcept;

    union Payload {
        Payload() : integer(0) {}
        ~Payload() {}
        bool boolean;
        int64_t integer;
        double real;
        uint64_t mantissa;   // a decimal whose mantissa fits 64 bits
        Decimal* decimal;    // any other decimal
        ValueText text;
        ValueArray items;
        ValueDictionary members;
    };

    Kind kind_ = Kind::Null;
    bool decimalApart_ = false;   // the decimal is in u_.decimal
    int8_t exponent_ = 0;         // of a decimal kept in u_.mantissa
    bool negative_ = false;       // of a decimal kept in u_.mantissa
    Payload u_;
};

// Inline: a parsed reply makes one for most of its numbers, and a call would take the decimal
// through memory.
inline void Value::setDecimal(const Decimal& number) {
    const std::optional<uint64_t> mantissa = number.smallMantissa();
    if (!mantissa) {
        setDecimalApart(number);
        return;
    }
    u_.mantissa = *mantissa;
    exponent_ = static_cast<int8_t>(number.exponent());
    negative_ = number.isNegative();
    kind_ = Kind::Decimal;
}

// The kind of other, and what a kind that owns nothing holds (a decimal apart: its pointer).
inline void Value::copyPlain(const Value& other) noexcept {
    kind_ = other.kind_;
    decimalApart_ = other.decimalApart_;
    exponent_ = other.exponent_;
    negative_ = other.negative_;
    switch (kind_) {
    case Kind::Boolean: u_.boolean = other.u_.boolean; break;
    case Kind::Integer: u_.integer = other.u_.integer; break;
    case Kind::Double: u_.real = other.u_.real; break;
    case Kind::Decimal:
        if (decimalApart_) u_.decimal = other.u_.decimal;
        else u_.mantissa = other.u_.mantissa;
        break;
    default: break;
    }
}

// Leaves other null.
inline void Value::takeFrom(Value& other) noexcept {
    copyPlain(other);
    switch (kind_) {
    case Kind::String:
        new (&u_.text) ValueText(std::move(other.u_.text));
        other.u_.text.~ValueText();
        break;
    case Kind::Array:
        new (&u_.items) ValueArray(std::move(other.u_.items));
        other.u_.items.~ValueArray();
        break;
    case Kind::Dictionary:
        new (&u_.members) ValueDictionary(std::move(other.u_.members));
        other.u_.members.~ValueDictionary();
        break;
    default: break;
    }
    other.kind_ = Kind::Null;
    other.decimalApart_ = false;
}

inline Value* ValueArray::data() { return block_ ? block_->items() : nullptr; }
inline const Value* ValueArray::data() const { return block_ ? block_->items() : nullptr; }
inline ValueArray::iterator ValueArray::end() { return data() + size(); }
inline ValueArray::const_iterator ValueArray::end() const { return data() + size(); }
inline Value& ValueArray::operator[](size_t index) { return data()[index]; }
inline const Value& ValueArray::operator[](size_t index) const { return data()[index]; }

struct ValueDictionary::Member {
    ValueText key;
    Value value;
};

inline uint32_t* ValueDictionary::Block::index() {
    return capacity >= kIndexedFrom ? reinterpret_cast<uint32_t*>(members() + capacity) : nullptr;
}

class ValueDictionary::Iterator {
public:
    using value_type = std::pair<std::string, const Value&>;
    using reference = value_type;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;
    struct Arrow {
        value_type pair;
        const value_type* operator->() const { return &pair; }
    };

    Iterator() = default;
    explicit Iterator(const Member* at) : at_(at) {}
    value_type operator*() const { return {std::string(at_->key.view()), at_->value}; }
    Arrow operator->() const { return {**this}; }
    Iterator& operator++() {
        ++at_;
        return *this;
    }
    Iterator operator++(int) {
        Iterator before = *this;
        ++at_;
        return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

private:
    const Member* at_ = nullptr;
};

inline std::span<const ValueDictionary::Member> ValueDictionary::memberList() const {
    if (!block_) return {};
    return {block_->members(), block_->size};
}
inline ValueDictionary::Iterator ValueDictionary::begin() const { return Iterator(memberList().data()); }
inline ValueDictionary::Iterator ValueDictionary::end() const {
    const auto list = memberList();
    return Iterator(list.data() + list.size());
}

}  // namespace foundation
