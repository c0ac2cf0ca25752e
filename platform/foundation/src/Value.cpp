#include "foundation/Value.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace foundation {
namespace {

const Value kNull;
const std::string kEmptyText;
const ValueArray kEmptyArray;
const ValueDictionary kEmptyDictionary;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The leading integer of a text, as the platform's intValue reads it: white space,
// an optional sign, digits; anything after is ignored; saturates.
int64_t leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        if (overflow || magnitude > uint64_t(INT64_MAX) + 1) return INT64_MIN;
        return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    }
    if (overflow || magnitude > uint64_t(INT64_MAX)) return INT64_MAX;
    return static_cast<int64_t>(magnitude);
}

// The leading decimal number of a text, locale-independent.
double leadingDouble(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    double v = 0;
    const char* begin = text.data() + i;
    const auto result = std::from_chars(begin, text.data() + text.size(), v);
    if (result.ec == std::errc::result_out_of_range) {
        return (begin[0] == '-' ? -1 : 1) * std::numeric_limits<double>::infinity();
    }
    return result.ec == std::errc() ? v : 0.0;
}

int64_t saturatingFromDouble(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

std::string doubleText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, d);  // shortest round-trip form
    return std::string(buf, result.ptr);
}

void quoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

void describe(std::string& out, const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Array: {
        out += '[';
        bool first = true;
        for (const Value& item : v.items()) {
            if (!first) out += ',';
            first = false;
            if (item.isString()) quoted(out, item.string());
            else describe(out, item);
        }
        out += ']';
        return;
    }
    case Value::Kind::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.members()) {
            if (!first) out += ',';
            first = false;
            quoted(out, key);
            out += ':';
            if (member.isString()) quoted(out, member.string());
            else describe(out, member);
        }
        out += '}';
        return;
    }
    default:
        out += v.description();
    }
}

int compareNumbers(const Value& a, const Value& b) {
    using K = Value::Kind;
    if (a.kind() == K::Double || b.kind() == K::Double) {
        const double x = a.doubleValue(), y = b.doubleValue();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return compare(a.decimalValue(), b.decimalValue());
}

}  // namespace

ValueDictionary::ValueDictionary(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    for (const Entry& e : entries) set(e.first, e.second);
}

namespace {

// Keys of one dictionary often share a length; the first byte tells most of them apart without
// a call to compare the rest.
bool sameKey(const std::string& a, std::string_view b) {
    return a.size() == b.size() && (b.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), b.size()) == 0));
}

}  // namespace

const Value* ValueDictionary::find(std::string_view key) const {
    for (const Entry& e : entries_)
        if (sameKey(e.first, key)) return &e.second;
    return nullptr;
}

Value* ValueDictionary::find(std::string_view key) {
    for (Entry& e : entries_)
        if (sameKey(e.first, key)) return &e.second;
    return nullptr;
}

void ValueDictionary::set(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

void ValueDictionary::assignMembers(Entry* first, Entry* last) {
    entries_.clear();
    entries_.reserve(static_cast<size_t>(last - first));
    for (; first != last; ++first) {
        if (Value* existing = find(first->first)) {
            *existing = std::move(first->second);
            continue;
        }
        entries_.push_back(std::move(*first));
    }
}

bool ValueDictionary::remove(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<std::string> ValueDictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.push_back(e.first);
    return out;
}

// Member order does not matter for equality, as for the platform's dictionaries.
bool operator==(const ValueDictionary& a, const ValueDictionary& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (!other || !(*other == value)) return false;
    }
    return true;
}

bool Value::isNumber() const {
    const Kind k = kind();
    return k == Kind::Integer || k == Kind::Decimal || k == Kind::Double;
}

bool Value::boolValue() const {
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(data_);
    case Kind::Integer: return std::get<int64_t>(data_) != 0;
    case Kind::Decimal: return !std::get<Decimal>(data_).isZero();
    case Kind::Double: return std::get<double>(data_) != 0.0;
    case Kind::String: {
        // The platform's rule: after white space, an optional sign and zeros,
        // "Y", "y", "T", "t" or a digit 1-9 means true.
        const std::string& s = std::get<std::string>(data_);
        size_t i = 0;
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && s[i] == '0') ++i;
        if (i == s.size()) return false;
        const char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return false;
    }
}

int64_t Value::integerValue() const {
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(data_) ? 1 : 0;
    case Kind::Integer: return std::get<int64_t>(data_);
    case Kind::Decimal: return std::get<Decimal>(data_).toInt64();
    case Kind::Double: return saturatingFromDouble(std::get<double>(data_));
    case Kind::String: return leadingInteger(std::get<std::string>(data_));
    default: return 0;
    }
}

int Value::intValue() const {
    const int64_t v = integerValue();
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

double Value::doubleValue() const {
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(data_) ? 1.0 : 0.0;
    case Kind::Integer: return static_cast<double>(std::get<int64_t>(data_));
    case Kind::Decimal: return std::get<Decimal>(data_).toDouble();
    case Kind::Double: return std::get<double>(data_);
    case Kind::String: return leadingDouble(std::get<std::string>(data_));
    default: return 0.0;
    }
}

Decimal Value::decimalValue() const {
    switch (kind()) {
    case Kind::Decimal: return std::get<Decimal>(data_);
    case Kind::Double: {
        const double d = std::get<double>(data_);
        if (!std::isfinite(d)) return Decimal();
        return Decimal::parse(doubleText(d)).value_or(Decimal());
    }
    case Kind::String: {
        const std::string& s = std::get<std::string>(data_);
        if (auto d = Decimal::parse(s)) return *d;
        return Decimal::fromInt64(integerValue());
    }
    default: return Decimal::fromInt64(integerValue());
    }
}

const std::string& Value::string() const {
    if (const auto* s = std::get_if<std::string>(&data_)) return *s;
    return kEmptyText;
}

std::string Value::description() const {
    switch (kind()) {
    case Kind::Null: return "<null>";
    case Kind::Boolean: return std::get<bool>(data_) ? "1" : "0";
    case Kind::Integer: return std::to_string(std::get<int64_t>(data_));
    case Kind::Decimal: return std::get<Decimal>(data_).toString();
    case Kind::Double: return doubleText(std::get<double>(data_));
    case Kind::String: return std::get<std::string>(data_);
    case Kind::Array:
    case Kind::Dictionary: {
        std::string out;
        describe(out, *this);
        return out;
    }
    }
    return {};
}

const ValueArray& Value::items() const {
    if (const auto* a = std::get_if<ValueArray>(&data_)) return *a;
    return kEmptyArray;
}

const ValueDictionary& Value::members() const {
    if (const auto* d = std::get_if<ValueDictionary>(&data_)) return *d;
    return kEmptyDictionary;
}

ValueArray* Value::mutableItems() { return std::get_if<ValueArray>(&data_); }
ValueDictionary* Value::mutableMembers() { return std::get_if<ValueDictionary>(&data_); }

const Value& Value::operator[](std::string_view key) const {
    if (const auto* d = std::get_if<ValueDictionary>(&data_)) {
        if (const Value* v = d->find(key)) return *v;
    }
    return kNull;
}

const Value& Value::operator[](size_t index) const {
    if (const auto* a = std::get_if<ValueArray>(&data_)) {
        if (index < a->size()) return (*a)[index];
    }
    return kNull;
}

size_t Value::size() const {
    if (const auto* a = std::get_if<ValueArray>(&data_)) return a->size();
    if (const auto* d = std::get_if<ValueDictionary>(&data_)) return d->size();
    return 0;
}

Value& Value::set(std::string key, Value value) {
    if (!isDictionary()) data_ = ValueDictionary();
    std::get<ValueDictionary>(data_).set(std::move(key), std::move(value));
    return *this;
}

Value& Value::append(Value item) {
    if (!isArray()) data_ = ValueArray();
    std::get<ValueArray>(data_).push_back(std::move(item));
    return *this;
}

bool operator==(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) return compareNumbers(a, b) == 0;
    if (a.kind() != b.kind()) return false;
    return a.data_ == b.data_;
}

}  // namespace foundation
