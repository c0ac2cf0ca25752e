#include "net/json/JSONTextWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "codec/Utf8Scan.h"

namespace net {
namespace {

using foundation::Value;

// Characters written as escapes: the control characters, the quote and the backslash.
constexpr std::array<bool, 256> kNeedsEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// True when one of the eight bytes is a control byte, the quote or the backslash.
bool needsEscapeInWord(uint64_t word) {
    const uint64_t control = (word - kLowBits * 0x20) & ~word & kHighBits;
    return (control | bytesEqualTo(word, '"') | bytesEqualTo(word, '\\')) != 0;
}

void appendEscaped(char c, std::string& out) {
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: {
        static constexpr char kDigits[] = "0123456789abcdef";
        const auto code = static_cast<unsigned char>(c);
        out += "\\u00";
        out.push_back(kDigits[code >> 4]);
        out.push_back(kDigits[code & 0x0f]);
    }
    }
}

void appendString(std::string_view text, std::string& out) {
    out.push_back('"');
    const char* run = text.data();
    const char* end = run + text.size();
    for (const char* p = run; p < end; ++p) {
        // Most texts need no escapes at all: pass over eight plain bytes at a time.
        while (end - p >= 8 && !needsEscapeInWord(loadWord(p))) p += 8;
        if (p == end) break;
        if (!kNeedsEscape[static_cast<unsigned char>(*p)]) continue;
        out.append(run, static_cast<size_t>(p - run));
        appendEscaped(*p, out);
        run = p + 1;
    }
    out.append(run, static_cast<size_t>(end - run));
    out.push_back('"');
}

void appendInteger(int64_t number, std::string& out) {
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, number);
    out.append(text, end);
}

void appendDecimal(const foundation::Decimal& number, std::string& out) {
    // Integers that fit an int64 (all but the saturated ends) take the short way.
    if (number.isInteger()) {
        const int64_t integer = number.toInt64();
        if (integer != INT64_MAX && integer != INT64_MIN) {
            appendInteger(integer, out);
            return;
        }
    }
    out += number.toString();
}

void appendDouble(double number, std::string& out) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, number);
    out.append(text, end);
}

}  // namespace

std::optional<std::string> JSONTextWriter::stringWithObject(const Value& value) {
    if (value.isDictionary() || value.isArray()) return stringWithFragment(value);
    clearErrorTrace();
    addErrorWithCode(kJSONFragment, "Not valid type for JSON");
    return std::nullopt;
}

std::optional<std::string> JSONTextWriter::stringWithFragment(const Value& value) {
    clearErrorTrace();
    depth_ = 0;
    // Write into the buffer kept from earlier calls (large texts then grow their buffer once per
    // writer, not once per call) and hand out an exact-size copy.
    buffer_.clear();
    buffer_.reserve(128);
    if (!appendValue(value, buffer_)) return std::nullopt;
    return std::string(buffer_);
}

bool JSONTextWriter::appendValue(const Value& value, std::string& out) {
    switch (value.kind()) {
    case Value::Kind::Dictionary: return appendDictionary(value.members(), out);
    case Value::Kind::Array: return appendArray(value.items(), out);
    case Value::Kind::String: appendString(value.string(), out); return true;
    case Value::Kind::Boolean: out += value.boolValue() ? "true" : "false"; return true;
    case Value::Kind::Integer: appendInteger(value.integerValue(), out); return true;
    case Value::Kind::Decimal: appendDecimal(value.decimalValue(), out); return true;
    case Value::Kind::Double:
        // JSON has no spelling for infinities and NaN.
        if (!std::isfinite(value.doubleValue())) {
            addErrorWithCode(kJSONUnsupportedType, "JSON serialisation not supported for non-finite number");
            return false;
        }
        appendDouble(value.doubleValue(), out);
        return true;
    case Value::Kind::Null: out += "null"; return true;
    }
    return false;
}

bool JSONTextWriter::appendArray(const foundation::ValueArray& items, std::string& out) {
    if (!enterNesting()) return false;
    out.push_back('[');
    bool first = true;
    for (const Value& item : items) {
        if (!first) out.push_back(',');
        first = false;
        if (humanReadable_) appendIndent(out);
        if (!appendValue(item, out)) return false;
    }
    leaveNesting();
    if (humanReadable_ && !items.empty()) appendIndent(out);
    out.push_back(']');
    return true;
}

bool JSONTextWriter::appendDictionary(const foundation::ValueDictionary& members, std::string& out) {
    if (!enterNesting()) return false;
    const std::string_view separator = humanReadable_ ? " : " : ":";
    bool first = true;
    const auto appendMember = [&](const foundation::ValueDictionary::Entry& entry) {
        if (!first) out.push_back(',');
        first = false;
        if (humanReadable_) appendIndent(out);
        appendString(entry.first, out);
        out += separator;
        if (appendValue(entry.second, out)) return true;
        addErrorWithCode(kJSONUnsupportedType, "Unsupported value for key " + entry.first + " in object");
        return false;
    };

    out.push_back('{');
    if (sortKeys_) {
        std::vector<const foundation::ValueDictionary::Entry*> sorted;
        sorted.reserve(members.size());
        for (const auto& entry : members) sorted.push_back(&entry);
        std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        for (const auto* entry : sorted)
            if (!appendMember(*entry)) return false;
    } else {
        for (const auto& entry : members)
            if (!appendMember(entry)) return false;
    }
    leaveNesting();
    if (humanReadable_ && !members.empty()) appendIndent(out);
    out.push_back('}');
    return true;
}

void JSONTextWriter::appendIndent(std::string& out) const {
    out.push_back('\n');
    out.append(static_cast<size_t>(depth_) * 2, ' ');
}

}  // namespace net
