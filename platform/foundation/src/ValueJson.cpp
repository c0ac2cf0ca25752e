/*
 * Converts Values to nlohmann ordered JSON and back, so that each kind plain JSON would lose comes
 * back as the same kind. Decimals travel as their text, and NaN and the infinities travel as
 * words. A dictionary whose only key starts with '$' is wrapped so it cannot be mistaken for such
 * a tag. valueToJson walks the Value tree recursively. valueFromJson switches on the JSON type,
 * and for a one-member object it tries each tag before falling back to reading a plain dictionary.
 */
#include "ValueJson.h"

#include <cmath>
#include <limits>

namespace foundation {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDecimalTag = "$decimal";
constexpr const char* kDoubleTag = "$double";
constexpr const char* kDictionaryTag = "$dictionary";

// Any single key starting with '$' counts, not only the three tags used here: a dictionary {"$x":
// 1} is written as {"$dictionary": {"$x": 1}}.
bool looksLikeTag(const ValueDictionary& members) {
    return members.size() == 1 && members.begin()->first.starts_with('$');
}

Json doubleToJson(double number) {
    // JSON has no number form for NaN or the infinities, so these become tagged words and finite
    // doubles stay numbers.
    if (std::isnan(number)) return Json{{kDoubleTag, "nan"}};
    if (std::isinf(number)) return Json{{kDoubleTag, number > 0 ? "inf" : "-inf"}};
    return Json(number);
}

// Any text other than "inf" or "-inf", "nan" included, reads back as a quiet NaN.
double doubleFromTag(const std::string& text) {
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    return std::numeric_limits<double>::quiet_NaN();
}

Value dictionaryFromJson(const Json& json) {
    ValueDictionary members;
    members.reserve(json.size());
    // Each member is read through valueFromJson, so tagged values nested inside a dictionary are
    // decoded too.
    for (const auto& [key, member] : json.items()) members.set(key, valueFromJson(member));
    return Value(std::move(members));
}

}  // namespace

Json valueToJson(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Null: return Json(nullptr);
    case Value::Kind::Boolean: return Json(value.boolValue());
    case Value::Kind::Integer: return Json(value.integerValue());
    case Value::Kind::Decimal: return Json{{kDecimalTag, value.decimalValue().toString()}};
    case Value::Kind::Double: return doubleToJson(value.doubleValue());
    case Value::Kind::String: return Json(value.string());
    case Value::Kind::Array: {
        Json items = Json::array();
        for (const auto& item : value.items()) items.push_back(valueToJson(item));
        return items;
    }
    case Value::Kind::Dictionary: {
        Json members = Json::object();
        for (const auto& [key, member] : value.members()) members[key] = valueToJson(member);
        // The members are converted first and then wrapped, so a dictionary {"$double": "nan"}
        // holding a string is not read back as a NaN double.
        if (looksLikeTag(value.members())) return Json{{kDictionaryTag, std::move(members)}};
        return members;
    }
    }
    // Only reached for a kind the switch does not list.
    return Json(nullptr);
}

Value valueFromJson(const Json& json) {
    switch (json.type()) {
    case Json::value_t::boolean: return Value(json.get<bool>());
    case Json::value_t::number_integer: return Value(json.get<int64_t>());
    // Unsigned numbers, which may exceed the int64 range, are handed to Value as uint64.
    case Json::value_t::number_unsigned: return Value(json.get<uint64_t>());
    case Json::value_t::number_float: return Value(json.get<double>());
    case Json::value_t::string: return Value(json.get<std::string>());
    case Json::value_t::array: {
        ValueArray items;
        items.reserve(json.size());
        for (const auto& item : json) items.push_back(valueFromJson(item));
        return Value(std::move(items));
    }
    case Json::value_t::object: {
        // Only a one-member object can be a tag; a tag key with the wrong member type is read as
        // an ordinary dictionary.
        if (json.size() == 1) {
            const auto only = json.begin();
            const std::string& key = only.key();
            const Json& member = only.value();
            if (key == kDecimalTag && member.is_string()) {
                // A "$decimal" string that Decimal::parse rejects falls through and, at the end,
                // is kept as a dictionary holding that string.
                if (auto decimal = Decimal::parse(member.get<std::string>())) return Value(*decimal);
            }
            if (key == kDoubleTag && member.is_string()) return Value(doubleFromTag(member.get<std::string>()));
            // Only one level of wrapping is removed; the inner object's members are decoded
            // normally, so any tags inside them still decode.
            if (key == kDictionaryTag && member.is_object()) return dictionaryFromJson(member);
        }
        return dictionaryFromJson(json);
    }
    // JSON null and any type not listed above give a default-constructed Value.
    default: return Value();
    }
}

}  // namespace foundation
