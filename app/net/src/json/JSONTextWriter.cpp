#include "net/json/JSONTextWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "codec/Utf8Scan.h"

namespace net {

namespace {

// A thread's text buffer, kept from text to text. realloc grows and trims it without zeroing
// and mostly without copying (in place, or by moving the pages of a large block).
class KeptBuffer {
public:
    KeptBuffer() = default;
    KeptBuffer(const KeptBuffer&) = delete;
    KeptBuffer& operator=(const KeptBuffer&) = delete;
    ~KeptBuffer() { std::free(data_); }

    char* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    // Keeps the first min(capacity, new capacity) bytes.
    void setCapacity(size_t capacity) {
        void* moved = std::realloc(data_, capacity);
        if (!moved) throw std::bad_alloc();
        data_ = static_cast<char*>(moved);
        capacity_ = capacity;
    }

private:
    char* data_ = nullptr;
    size_t capacity_ = 0;
};

}  // namespace

// The text being written into the calling thread's kept buffer, through a cursor. Appends check
// room and copy inline; std::string's own push_back is a call per byte.
class JSONTextWriter::Output {
public:
    explicit Output(KeptBuffer& buffer) : buffer_(buffer) {
        if (buffer_.capacity() < kFirstCapacity) buffer_.setCapacity(kFirstCapacity);
        next_ = buffer_.data();
        end_ = next_ + buffer_.capacity();
    }

    void put(char c) {
        if (next_ == end_) grow(1);
        *next_++ = c;
    }
    void append(const char* data, size_t length) {
        if (static_cast<size_t>(end_ - next_) < length) grow(length);
        std::memcpy(next_, data, length);
        next_ += length;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    // Room for at least length more bytes at the returned place; commit says how far they went.
    char* reserve(size_t length) {
        if (static_cast<size_t>(end_ - next_) < length) grow(length);
        return next_;
    }
    void commit(char* next) { next_ = next; }
    void appendRepeated(char c, size_t count) {
        if (static_cast<size_t>(end_ - next_) < count) grow(count);
        std::memset(next_, c, count);
        next_ += count;
    }
    std::string_view text() const { return {buffer_.data(), static_cast<size_t>(next_ - buffer_.data())}; }

private:
    static constexpr size_t kFirstCapacity = 256;

    void grow(size_t more) {
        const size_t used = static_cast<size_t>(next_ - buffer_.data());
        buffer_.setCapacity(std::max(buffer_.capacity() * 2, used + more));
        next_ = buffer_.data() + used;
        end_ = buffer_.data() + buffer_.capacity();
    }

    KeptBuffer& buffer_;
    char* next_;
    char* end_;
};

namespace {

using foundation::Value;
using Output = JSONTextWriter::Output;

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

// Writes the escape of c at to (at most six bytes) and returns the end.
char* writeEscaped(unsigned char c, char* to) {
    const auto two = [&](char second) {
        to[0] = '\\';
        to[1] = second;
        return to + 2;
    };
    switch (c) {
    case '"': return two('"');
    case '\\': return two('\\');
    case '\t': return two('t');
    case '\n': return two('n');
    case '\r': return two('r');
    case '\b': return two('b');
    case '\f': return two('f');
    default: {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::memcpy(to, "\\u00", 4);
        to[4] = kDigits[c >> 4];
        to[5] = kDigits[c & 0x0f];
        return to + 6;
    }
    }
}

void appendString(std::string_view text, Output& out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    // Room for the text, its quotes and a word of slack for the eight-byte stores; an escape
    // asks for more.
    constexpr size_t kSlack = 2 + 8;
    char* to = out.reserve(text.size() + kSlack);
    *to++ = '"';
    for (;;) {
        // Most texts need no escapes at all: copy eight plain bytes at a time, then byte by byte
        // up to the next escape or the end.
        for (; end - p >= 8; p += 8, to += 8) {
            const uint64_t word = loadWord(p);
            if (needsEscapeInWord(word)) break;
            std::memcpy(to, &word, sizeof word);
        }
        while (p < end && !kNeedsEscape[static_cast<unsigned char>(*p)]) *to++ = *p++;
        if (p == end) break;
        const auto c = static_cast<unsigned char>(*p++);
        out.commit(to);
        to = writeEscaped(c, out.reserve(6 + static_cast<size_t>(end - p) + kSlack));
    }
    *to++ = '"';
    out.commit(to);
}

void appendInteger(int64_t number, Output& out) {
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, number);
    out.append(text, static_cast<size_t>(end - text));
}

void appendDecimal(const foundation::Decimal& number, Output& out) {
    // Integers that fit an int64 (all but the saturated ends) take the short way.
    if (number.isInteger()) {
        const int64_t integer = number.toInt64();
        if (integer != INT64_MAX && integer != INT64_MIN) {
            appendInteger(integer, out);
            return;
        }
    }
    out.commit(number.toChars(out.reserve(foundation::Decimal::kMaxTextLength)));
}

void appendDouble(double number, Output& out) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, number);
    out.append(text, static_cast<size_t>(end - text));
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
    // Written into the calling thread's buffer, kept from text to text, and handed out as an
    // exact-size copy. The application makes a fresh writer for every request: a buffer grown
    // afresh each time would ask the allocator for ever larger blocks, which it maps fresh from
    // the system (a page fault per page touched). A very large text grows the buffer for its own
    // length, which is trimmed back afterwards, not dropped: the next large text grows from there.
    constexpr size_t kKeptBytes = 1 << 20;
    thread_local KeptBuffer buffer;
    std::optional<std::string> text;
    {
        Output out(buffer);
        if (appendValue(value, out)) text.emplace(out.text());
    }
    if (buffer.capacity() > kKeptBytes) buffer.setCapacity(kKeptBytes);
    return text;
}

bool JSONTextWriter::appendValue(const Value& value, Output& out) {
    switch (value.kind()) {
    case Value::Kind::Dictionary: return appendDictionary(value.members(), out);
    case Value::Kind::Array: return appendArray(value.items(), out);
    case Value::Kind::String: appendString(value.stringView(), out); return true;
    case Value::Kind::Boolean: out.append(value.boolValue() ? std::string_view("true") : std::string_view("false")); return true;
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
    case Value::Kind::Null: out.append("null"); return true;
    }
    return false;
}

bool JSONTextWriter::appendArray(const foundation::ValueArray& items, Output& out) {
    if (!enterNesting()) return false;
    out.put('[');
    bool first = true;
    for (const Value& item : items) {
        if (!first) out.put(',');
        first = false;
        if (humanReadable_) appendIndent(out);
        if (!appendValue(item, out)) return false;
    }
    leaveNesting();
    if (humanReadable_ && !items.empty()) appendIndent(out);
    out.put(']');
    return true;
}

bool JSONTextWriter::appendDictionary(const foundation::ValueDictionary& members, Output& out) {
    if (!enterNesting()) return false;
    bool first = true;
    const auto appendMember = [&](const foundation::ValueDictionary::Member& member) {
        if (!first) out.put(',');
        first = false;
        if (humanReadable_) appendIndent(out);
        appendString(member.key.view(), out);
        if (humanReadable_)
            out.append(" : ");
        else
            out.put(':');
        if (appendValue(member.value, out)) return true;
        addErrorWithCode(kJSONUnsupportedType, "Unsupported value for key " + std::string(member.key.view()) + " in object");
        return false;
    };

    out.put('{');
    if (sortKeys_) {
        std::vector<const foundation::ValueDictionary::Member*> sorted;
        sorted.reserve(members.size());
        for (const auto& member : members.memberList()) sorted.push_back(&member);
        std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->key.view() < b->key.view(); });
        for (const auto* member : sorted)
            if (!appendMember(*member)) return false;
    } else {
        for (const auto& member : members.memberList())
            if (!appendMember(member)) return false;
    }
    leaveNesting();
    if (humanReadable_ && !members.empty()) appendIndent(out);
    out.put('}');
    return true;
}

void JSONTextWriter::appendIndent(Output& out) const {
    out.put('\n');
    out.appendRepeated(' ', static_cast<size_t>(depth_) * 2);
}

}  // namespace net
